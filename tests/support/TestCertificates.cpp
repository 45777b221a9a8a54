#include "TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace quillmar::test {
namespace {

bool openssl(const QStringList& args, const std::string& directory) {
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(directory));
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), args);
    return process.waitForFinished(30'000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

}  // namespace

TestCertificates makeTestCertificates(const std::string& directory, const std::string& subjectAltName) {
    const QString ecKey = QStringLiteral("ec");
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    TestCertificates result;
    QFile extensions(QString::fromStdString(directory + "/san.cnf"));
    if (!extensions.open(QIODevice::WriteOnly)) return result;
    extensions.write(QByteArray::fromStdString("subjectAltName=" + subjectAltName + "\n"));
    extensions.close();
    result.caFile = directory + "/ca.pem";
    result.certFile = directory + "/server.pem";
    result.keyFile = directory + "/server.key";
    result.ok =
        openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), ecKey,
                 QStringLiteral("-pkeyopt"), curve, QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=Quillmar Test CA")},
                directory) &&
        openssl({QStringLiteral("req"), QStringLiteral("-newkey"), ecKey, QStringLiteral("-pkeyopt"), curve,
                 QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
                 QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=localhost")},
                directory) &&
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                 QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                 QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                 QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
                 QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("san.cnf")},
                directory);
    return result;
}

}  // namespace quillmar::test
