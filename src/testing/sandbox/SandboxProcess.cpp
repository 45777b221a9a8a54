/*
 * Starts the helper process on demand, passes it JSON lines and turns its output and its end into
 * signals. send() starts a process when none is current; readAnswers() handles its output, and
 * finish(), kill() or the startup timer ends its use through drop(). The generation number tells
 * successive processes apart, so late events can be matched to the right one.
 */
#include "SandboxProcess.h"

#include "SandboxProtocol.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace quillmar::testing {

SandboxProcess::SandboxProcess(QObject* parent) : QObject(parent) {}

SandboxProcess::~SandboxProcess() {
    // Killed processes go at once; reaping them here keeps none running past this object.
    for (QProcess* process : findChildren<QProcess*>()) {
        // The children include processes that drop() has let go but that are not yet deleted. Each
        // gets at most one second to end.
        process->kill();
        process->waitForFinished(1000);
    }
}

QString SandboxProcess::executablePath() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/quillmar-sandbox");
    if (QFileInfo(beside).isExecutable()) return beside;
    const QString installed = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/" QUILLMAR_SANDBOX_INSTALLED_DIR "/quillmar-sandbox");
    // Resolves symbolic links and any ".." in the installed folder's path.
    if (QFileInfo(installed).isExecutable()) return QFileInfo(installed).canonicalFilePath();
#ifdef QUILLMAR_SANDBOX_BUILD_PATH
    return QStringLiteral(QUILLMAR_SANDBOX_BUILD_PATH);
#else
    return beside;
#endif
}

std::uint64_t SandboxProcess::send(const nlohmann::json& request) {
    if (!m_process) start();
    const std::string line = sandbox::encodeLine(request);
    m_process->write(line.data(), static_cast<qint64>(line.size()));
    // Callers can compare this number with the one in ended() to learn which requests were lost.
    return m_generation;
}

void SandboxProcess::start() {
    ++m_generation;
    m_process = new QProcess(this);
    m_process->setProgram(executablePath());
    // Its own diagnostics (and sanitizer reports) go where ours go; the answers come on stdout.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The machine's environment stays out (scripts get what the snapshot gives them), except what
    // decides the local time zone, the locale and sanitizer settings.
    const QProcessEnvironment inherited = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QUILLMAR_SANDBOX"), QStringLiteral("1"));
    for (const char* name : {"TZ", "LANG", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const QString key = QString::fromLatin1(name);
        // A variable that is unset here stays unset there, rather than becoming empty.
        if (inherited.contains(key)) environment.insert(key, inherited.value(key));
    }
    m_process->setProcessEnvironment(environment);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &SandboxProcess::readAnswers);
    connect(m_process, &QProcess::finished, this, [this] { finish({}); });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A crash also raises finished, which is connected above. A failed start does not, so it
        // is handled here.
        if (error == QProcess::FailedToStart) finish(m_process->errorString());
    });
    m_ready = false;
    m_process->start(QIODevice::ReadWrite);
    const std::uint64_t generation = m_generation;
    // The timer is never cancelled, so it checks the generation. If process 1 is killed after 5 s
    // and process 2 starts, the timer of process 1 still fires at 20 s, sees 2 instead of 1 and
    // does nothing.
    QTimer::singleShot(startupLimitMs, this, [this, generation] {
        if (m_process == nullptr || m_generation != generation || m_ready) return;
        m_process->kill();
        drop();
        Q_EMIT ended(generation, QStringLiteral("no answer after %1 s").arg(startupLimitMs / 1000));
    });
}

void SandboxProcess::readAnswers() {
    // An incomplete line stays buffered until the rest arrives. m_process is tested on each turn
    // because a slot connected to these signals may call kill().
    while (m_process && m_process->canReadLine()) {
        const QByteArray line = m_process->readLine();
        // Parsing without exceptions gives a discarded value for bad input, which the object check
        // then skips.
        nlohmann::json answer = nlohmann::json::parse(line.constBegin(), line.constEnd(), nullptr, false);
        if (!answer.is_object()) continue;
        if (answer.contains("ready")) {
            m_ready = true;
            Q_EMIT ready();
        } else {
            Q_EMIT answered(answer);
        }
    }
}

void SandboxProcess::finish(const QString& why) {
    if (!m_process) return;
    readAnswers();  // answers written just before the end still count
    if (!m_process) return;
    const std::uint64_t generation = m_generation;
    // Dropped before the signal goes out, so a slot that sends a new request starts a new process.
    // The generation is copied first because that start would raise it.
    drop();
    Q_EMIT ended(generation, why);
}

void SandboxProcess::kill() {
    if (!m_process) return;
    m_process->kill();
    // Cuts the connections before the process reports its end, which is why no ended signal
    // follows.
    drop();
}

// Needs a current process. It may run inside a signal of that same process, so deletion is
// deferred with deleteLater.
void SandboxProcess::drop() {
    QProcess* process = std::exchange(m_process, nullptr);
    disconnect(process, nullptr, this, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
    } else {
        // Killed: reaped once it is gone, without waiting here.
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
}

}  // namespace quillmar::testing
