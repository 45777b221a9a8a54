// Cost of one inline value and one script call: in a sandbox process (what the program does)
// against the same engines on a thread of this process (the earlier design), measured in the same
// run. Prints microseconds per call (sequential calls, each awaited) and the ratio process / thread,
// plus the first call of each, which includes starting the process or thread and its engines.
//
//   quillmar_sandbox_bench [--calls N]

#include "testing/DynamicValueWorker.h"
#include "testing/ScriptRunner.h"
#include "testing/sandbox/DynamicValueEngine.h"
#include "testing/sandbox/ScriptEngine.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace quillmar;
using namespace quillmar::testing;

namespace {

// Blocks the caller until the coroutine has finished, while a local event loop keeps delivering
// the events the task waits for. body writes to result and loop by reference, so both are declared
// before it.
template <typename T>
T await(QCoro::Task<T>&& task) {
    std::optional<T> result;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        result.emplace(co_await std::move(task));
        loop.quit();
    };
    QCoro::Task<> running = body();
    // A task that never suspended has already filled result and called quit() on a loop that was
    // not running, which has no effect. Entering exec() then would wait forever.
    if (!result) loop.exec();
    return std::move(*result);
}

// The engines on a thread of their own; each call hops there and back as queued calls.
class ThreadEngines {
public:
    // m_receiver is moved before the thread starts, so a functor queued to it runs in m_thread's
    // event loop and not in the caller's.
    ThreadEngines() {
        m_receiver.moveToThread(&m_thread);
        m_thread.start();
    }
    ~ThreadEngines() {
        // The engines are destroyed on the thread that used them, the script engine first because
        // it was built from *m_inline. This needs the thread's event loop, so it comes before
        // quit(); wait() then lets the thread end before m_receiver and m_thread are destroyed.
        call([this] {
            m_script.reset();
            m_inline.reset();
        });
        m_thread.quit();
        m_thread.wait();
    }

    // Runs work on m_thread and returns when it is done, so work may capture the caller's locals
    // by reference.
    void call(const std::function<void()>& work) {
        QEventLoop loop;
        QObject home;
        QMetaObject::invokeMethod(
            &m_receiver,
            [&] {
                work();
                // home belongs to the calling thread, so this quit() stays queued until
                // loop.exec() handles events there. Work that ends before exec() begins therefore
                // can't lose its wake-up.
                QMetaObject::invokeMethod(&home, [&loop] { loop.quit(); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        loop.exec();
    }

    std::string expand(const std::string& text, const model::ExpansionSnapshot& snapshot) {
        std::string result;
        call([&] {
            if (!m_inline) m_inline = std::make_unique<DynamicValueEngine>();
            result = m_inline->expandBatch({text}, snapshot, model::Language::En).front().text;
        });
        return result;
    }

    std::string script(const ScriptRequest& request) {
        std::string result;
        call([&] {
            if (!m_inline) m_inline = std::make_unique<DynamicValueEngine>();
            // main() calls expand() first, so the first script timing adds only this ScriptEngine;
            // m_inline exists by then.
            if (!m_script) m_script = std::make_unique<ScriptEngine>(*m_inline);
            // A run without a result becomes an empty string, which check() rejects.
            result = m_script->run(request, model::Language::En).result.value_or("");
        });
        return result;
    }

private:
    QThread m_thread;
    QObject m_receiver;
    std::unique_ptr<DynamicValueEngine> m_inline;  // used on m_thread only
    std::unique_ptr<ScriptEngine> m_script;
};

// The mean over times calls, so times must be at least 1.
double microseconds(const std::function<void()>& work, int times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i) work();
    const std::chrono::duration<double, std::micro> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / times;
}

// Ends the program with status 2 at the first wrong answer, so no ratio is printed for calls that
// failed instead of doing the work.
void check(const std::string& got, const char* expected) {
    if (got != expected) {
        std::fprintf(stderr, "unexpected result %s (expected %s)\n", got.c_str(), expected);
        std::exit(2);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    int calls = 500;
    // A trailing --calls without a value is ignored. Zero or a non-number becomes 1, which keeps
    // the division in microseconds() defined.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--calls") calls = std::max(1, std::atoi(argv[++i]));
    }
    model::ExpansionSnapshot snapshot;
    snapshot.scopes.Project = {{"host", "example.org"}};
    const std::string inlineText = "${=1+1}";
    ScriptRequest script;
    script.code = "log.info('x'); testCase.setPropertyValue('n', 1); return 2";
    script.snapshot = snapshot;

    ThreadEngines thread;
    DynamicValueWorker inlineWorker;
    ScriptRunner scriptRunner;

    // The four first calls come before the repeated ones, since start-up can be measured only once
    // per run.
    const double threadInlineFirst = microseconds([&] { check(thread.expand(inlineText, snapshot), "2"); }, 1);
    const double threadScriptFirst = microseconds([&] { check(thread.script(script), "2"); }, 1);
    const double processInlineFirst = microseconds(
        [&] { check(await(inlineWorker.runBatch({inlineText}, snapshot))->front().text, "2"); }, 1);
    const double processScriptFirst =
        microseconds([&] { check(await(scriptRunner.runScript(script)).result.value_or(""), "2"); }, 1);

    const double threadInline = microseconds([&] { check(thread.expand(inlineText, snapshot), "2"); }, calls);
    const double processInline = microseconds(
        [&] { check(await(inlineWorker.runBatch({inlineText}, snapshot))->front().text, "2"); }, calls);
    const double threadScript = microseconds([&] { check(thread.script(script), "2"); }, calls);
    const double processScript =
        microseconds([&] { check(await(scriptRunner.runScript(script)).result.value_or(""), "2"); }, calls);

    std::printf("%-22s %12s %12s %8s\n", "per call (µs)", "thread", "process", "ratio");
    // A ratio above 1 means the process costs more: 150 against 50 microseconds prints 3.00.
    std::printf("%-22s %12.1f %12.1f %8.2f\n", "inline value", threadInline, processInline, processInline / threadInline);
    std::printf("%-22s %12.1f %12.1f %8.2f\n", "script", threadScript, processScript, processScript / threadScript);
    std::printf("%-22s %12.1f %12.1f %8.2f\n", "first inline value", threadInlineFirst, processInlineFirst,
                processInlineFirst / threadInlineFirst);
    std::printf("%-22s %12.1f %12.1f %8.2f\n", "first script", threadScriptFirst, processScriptFirst,
                processScriptFirst / threadScriptFirst);
    return 0;
}
