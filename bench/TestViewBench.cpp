// The test case view with a case of 1,000 steps on the offscreen platform: the time until the
// opened case is painted (goal: under 200 ms) against a plain list of as many rows as the
// reference, and the longest gap of the event loop while the 1,000 fast steps run and report
// their results into the shown view (goal: under 50 ms) against the same run with no view shown.
//
//   quillmar_test_view_bench

#include "model/HeadlessDialogs.h"
#include "host/NativeHost.h"
#include "mock/Mocks.h"
#include "testing/ScriptRunner.h"
#include "model/Collections.h"
#include "model/SettingsStore.h"
#include "model/ViewStore.h"
#include "soap/SoapWorkspace.h"
#include "testing/TestsStore.h"
#include "ui/shell/WindowServices.h"
#include "ui/tests/TestCaseView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QListWidget>
#include <QTimer>
#include <QCoroTask>

#include <algorithm>
#include <iostream>
#include <cstdio>
#include <memory>

using namespace quillmar;

namespace {

constexpr int kSteps = 1000;


// Paints the widget now and returns the milliseconds since the timer started.
double paintedAfter(QWidget& widget, const QElapsedTimer& timer) {
    widget.show();
    widget.repaint();
    QApplication::processEvents();
    (void)widget.grab();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Runs the case and measures the longest gap between ticks of a 1 ms timer meanwhile and for
// 300 ms after it ended (the views gather a run's reports and show them shortly after).
double longestGap(testing::TestsStore& tests, const std::string& caseId) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start();
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await tests.runCase(caseId);
        done = true;
    };
    QCoro::Task<> running = run();
    while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 300) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticker.stop();
    return static_cast<double>(longest) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto host = host::NativeHost::create();
    if (!host) {
        std::fprintf(stderr, "no host: %s\n", host.error().c_str());
        return 1;
    }
    model::HostBridge bridge(**host);
    model::HeadlessDialogs dialogs(&std::cerr);  // nothing may ask during a measurement
    model::NoFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    model::Workspace workspace(bridge, dialogs, fileDialogs, settings);
    soap::SoapWorkspace soap(workspace, bridge);
    model::Collections collections(workspace);
    model::ViewStore view(workspace, settings);
    testing::ScriptRunner scripts;
    mock::Mocks mocks(workspace, bridge, dialogs, scripts.function());
    testing::TestsStore tests(workspace, testing::standardRunDeps(bridge, &soap, nullptr));
    ui::WindowServices services{workspace, soap, collections, view, dialogs, bridge, settings, mocks, {}, {}};
    services.tests = &tests;

    const std::string projectId = workspace.newProject();
    const auto suiteId = tests.addSuite(projectId);
    const std::string caseId = workspace.entry(projectId)->project.testSuites.at(0).testCases.at(0).id;
    workspace.edit(caseId, [](const model::EditableNode& node) {
        node.testCase->steps.reserve(kSteps);
        for (int i = 0; i < kSteps; ++i) {
            model::TestStep step;
            step.id = "step-" + std::to_string(i);
            step.name = "Properties " + std::to_string(i + 1);
            step.type = model::StepType::Properties;
            step.properties = {{"n", std::to_string(i)}};
            node.testCase->steps.push_back(std::move(step));
        }
    });

    // Reference: a plain list widget with as many text rows.
    QElapsedTimer timer;
    timer.start();
    QListWidget plain;
    plain.resize(900, 900);
    for (int i = 0; i < kSteps; ++i) plain.addItem(QStringLiteral("Properties %1").arg(i + 1));
    const double plainMs = paintedAfter(plain, timer);

    timer.restart();
    ui::TestCaseView caseView(services);
    caseView.resize(900, 900);
    caseView.showNode(caseId);
    const double openMs = paintedAfter(caseView, timer);
    std::printf("open a case of %d steps: %.1f ms (goal < 200 ms); plain list of as many rows: %.1f ms; ratio %.2f\n",
                kSteps, openMs, plainMs, openMs / std::max(plainMs, 0.001));

    caseView.hide();
    const double bareGap = longestGap(tests, caseId);
    caseView.show();
    const double shownGap = longestGap(tests, caseId);
    const auto result = tests.caseResult(caseId);
    std::printf("run of %d fast steps with the view shown: longest event-loop gap %.1f ms (goal < 50 ms); "
                "without a view: %.1f ms; ratio %.2f; case %s in %lld ms\n",
                kSteps, shownGap, bareGap, shownGap / std::max(bareGap, 0.001),
                result ? std::string(testing::runStatusName(result->status)).c_str() : "?",
                result ? static_cast<long long>(result->timeMs) : 0LL);
    return 0;
}
