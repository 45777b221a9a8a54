/*
 * Opens a generated project in the real main window, runs its load test against the local server
 * and saves pictures of three states: running, finished and with the pointer over a chart. Each
 * state goes through grabAll(), which changes the theme and language of the whole application, so
 * the test puts both back at the end. The project is written to a file and opened from there, and
 * the load test must be selected before its view can be pictured. Timing matters for the first
 * state, which has to be caught before the run reaches its limit.
 */
#include "ui/common/Theme.h"
#include "ui/load/LoadChart.h"
#include "ui/load/LoadTestView.h"
#include "ui/shell/MainWindow.h"

#include "model/ProjectFile.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"
#include "support/UiStores.h"
#include "testing/ScriptRunner.h"
#include "testing/TestsStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Not a test: pictures of the window showing a load test, once while it runs and once finished
// with failed runs in its chart, in the light and the dark look, in English and German. The runs
// go to the loopback test server. Runs only when QUILLMAR_SNAPSHOT_DIR names a folder:
//   QUILLMAR_SNAPSHOT_DIR=/tmp/quillmar-snapshots build/dev/tests/ui/quillmar_ui_tests
//   --gtest_filter='LoadTestSnapshots.*'
namespace quillmar::ui {
namespace {

// The step and the request inside it share one id and name. The single assertion accepts status
// 200 alone, so any other answer makes the step fail.
model::TestStep restStep(const std::string& id, const std::string& name, const std::string& url) {
    model::TestStep step;
    step.id = id;
    step.name = name;
    step.type = model::StepType::RestRequest;
    step.method = model::HttpMethod::Get;
    model::RestRequest request;
    request.id = id;
    request.name = name;
    request.endpoint = url;
    step.request = request;
    model::Assertion status;
    status.type = model::AssertionType::HttpStatus;
    status.name = "Status";
    status.codes = "200";
    step.assertions = {status};
    return step;
}

// A checkout case: a quick and a slower request and a script that fails about one run in four.
model::Project loadProject(const test::TestHttpServer& server) {
    model::Project project = model::newProject("Shop");
    model::TestCase testCase;
    testCase.id = "case-checkout";
    testCase.name = "Checkout";
    testCase.abortOnError = false;
    model::TestStep check;
    check.id = "step-stock";
    check.name = "Check stock";
    check.type = model::StepType::Script;
    check.script = "if (Math.random() < 0.25) throw new Error('out of stock');";
    testCase.steps = {restStep("step-cart", "GET Cart", server.url("/delay/40")), check,
                      restStep("step-order", "POST Order", server.url("/delay/120"))};
    // Eight users start over two seconds, and the run ends after five, with a pause of 100 ms
    // between a user's runs. The moment of the first pictures below depends on these values.
    model::LoadTest load;
    load.id = "load-checkout";
    load.name = "Checkout under load";
    load.threads = 8;
    load.limitType = model::LimitType::Time;
    load.limit = 5;
    load.rampUpSec = 2;
    load.delayMs = 100;
    testCase.loadTests = {load};
    // The suite is filled by position, so a change in the order of its fields has to be followed
    // here.
    project.testSuites.push_back({"suite-shop", "Shop", false, {}, {testCase}});
    return project;
}

// Saves four files for each call, one for each pair of look and language, for example
// load-running-dark-de.png. The loops end on dark and German and leave the application that way,
// so the caller has to reset both.
void grabAll(MainWindow& window, const QString& folder, const QString& name) {
    auto& catalogue = model::MessageCatalogue::instance();
    for (const bool dark : {false, true}) {
        Theme::apply(*qApp, dark ? Theme::Mode::Dark : Theme::Mode::Light);
        for (const model::Language language : {model::Language::En, model::Language::De}) {
            catalogue.setCurrentLanguage(language);
            // Lets the window take in the new theme and language before it is grabbed; otherwise
            // the picture could still show the old texts.
            QCoreApplication::processEvents();
            const QString file = QStringLiteral("%1-%2-%3.png")
                                     .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                          language == model::Language::De ? QStringLiteral("de") : QStringLiteral("en"));
            window.grab().save(QDir(folder).filePath(file));
        }
    }
}

TEST(LoadTestSnapshots, grabARunningAndAFinishedLoadTest) {
    const QString folder = qEnvironmentVariable("QUILLMAR_SNAPSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLMAR_SNAPSHOT_DIR is not set";
    QDir().mkpath(folder);
    // Taken before the first theme change, as afterwards the original palette could no longer be
    // read back.
    const QPalette saved = QApplication::palette();
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    test::UiStores stores;
    testing::ScriptRunner scripts;
    // The store gets pointers to the script runner and the SOAP store, and the window gets one to
    // this store. Declared in this order, the window is destroyed first and the things it uses
    // after it.
    testing::TestsStore tests(*stores.workspace, testing::standardRunDeps(*stores.bridge, stores.soap.get(), &scripts));
    WindowServices services = stores.services();
    services.tests = &tests;
    MainWindow window(services);
    window.resize(1320, 1010);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("shop.quillmar.yaml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(model::writeProject(loadProject(server))));
    file.close();
    auto opened = test::await(stores.workspace->openProject(path.toStdString()));
    ASSERT_TRUE(opened && *opened);
    // Unfolds the suite and the case so that the load test's row can be seen in the tree.
    // Selecting it then brings up the view that the next line looks for.
    for (const char* id : {"suite-shop", "case-checkout"}) stores.workspace->toggle(id, true);
    stores.workspace->select("load-checkout");
    ASSERT_NE(window.findChild<LoadTestView*>(), nullptr);

    tests.runLoad("load-checkout");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const testing::LoadStats* stats = tests.loadStats("load-checkout");
            // 2600 ms lies after the two seconds of ramp-up and well before the limit of five, so
            // all users are due to have started and the grabs happen while the run goes on. The
            // stats are null until there is a run to report.
            return stats && stats->elapsedMs >= 2600;
        },
        10000));
    grabAll(window, folder, QStringLiteral("load-running"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tests.running(); }, 20000));
    // A short pause for the view to show the final numbers, which may reach it after the store has
    // stopped running.
    QTest::qWait(50);
    grabAll(window, folder, QStringLiteral("load-done"));
    // Pointing at a second of the runs chart: highlighted, with its caption.
    if (auto* chart = window.findChild<LoadChart*>(QStringLiteral("chart:runs"))) {
        QWidget* canvas = chart->findChild<QWidget*>(QStringLiteral("chartCanvas"));
        const QPointF at(canvas->width() * 0.45, 60);
        // The event is made by hand and sent straight to the canvas, so no real pointer has to
        // move. It needs the place both in the canvas and on the screen.
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
    }
    grabAll(window, folder, QStringLiteral("load-hover"));

    Theme::apply(*qApp, Theme::Mode::Light);
    // Set after the theme, so that the saved palette has the last word.
    QApplication::setPalette(saved);
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
}

}  // namespace
}  // namespace quillmar::ui
