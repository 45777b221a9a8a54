/*
 * Checks the load test feature on two levels. The geometry tests call the chart's scale, label and
 * layout functions with fixed numbers and need no window. The view tests open a project in the
 * real main window, create a load test through the tree's context menu, set it up in its view and
 * run it against the local server. The run reports through the tests store, and the tests wait on
 * that store first and then give the view a moment before reading its widgets.
 */
#include "ui/load/LoadChart.h"
#include "ui/load/LoadTestView.h"
#include "ui/shell/MainWindow.h"

#include "model/ProjectFile.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"
#include "support/UiStores.h"
#include "testing/ScriptRunner.h"
#include "testing/TestsStore.h"
#include "ui/shell/ProjectTree.h"
#include "ui/shell/ProjectTreeModel.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {

using loadchart::Mode;
using testing::LoadSecond;

// The expected maxima are 1, 2, 2.5 or 5 times a power of ten, taking the smallest that is not
// below the value: 2.1 gives 2.5, 3 gives 5 and 1001 gives 2000. A value already on such a step
// stays. Nothing goes below 1, so an empty chart still has a scale to divide by.
TEST(LoadChartGeometry, roundsTheScaleUpToANiceMaximum) {
    const std::pair<double, double> cases[] = {{0, 1},     {0.4, 1},   {1, 1},     {1.2, 2},    {2, 2},
                                               {2.1, 2.5}, {3, 5},     {5, 5},     {7, 10},     {10, 10},
                                               {11, 20},   {24, 25},   {26, 50},   {99, 100},   {1000, 1000},
                                               {1001, 2000}, {2400, 2500}};
    for (const auto& [value, nice] : cases) {
        SCOPED_TRACE(value);
        EXPECT_DOUBLE_EQ(loadchart::niceMax(value), nice);
    }
}

TEST(LoadChartGeometry, labelsAxesAndSeconds) {
    EXPECT_EQ(loadchart::axisLabel(0, Mode::Runs), QStringLiteral("0"));
    // Run counts keep at most one decimal and drop it when it is zero, so 1.26 becomes 1.3 and 25
    // stays 25. Averages are rounded to whole milliseconds: 12.5 becomes 13 ms.
    EXPECT_EQ(loadchart::axisLabel(1.26, Mode::Runs), QStringLiteral("1.3"));
    EXPECT_EQ(loadchart::axisLabel(0.5, Mode::Runs), QStringLiteral("0.5"));
    EXPECT_EQ(loadchart::axisLabel(25, Mode::Runs), QStringLiteral("25"));
    EXPECT_EQ(loadchart::axisLabel(12.5, Mode::Avg), QStringLiteral("13 ms"));
    EXPECT_EQ(loadchart::axisLabel(250, Mode::Avg), QStringLiteral("250 ms"));
    // The results fit one label for each eighth of the seconds, rounded up: 8 seconds label each
    // one, 9 label every second one, and 61 / 8 = 7.6 gives a step of 8. Zero seconds must still
    // give 1, as a step of 0 would never advance.
    EXPECT_EQ(loadchart::labelStep(0), 1);
    EXPECT_EQ(loadchart::labelStep(8), 1);
    EXPECT_EQ(loadchart::labelStep(9), 2);
    EXPECT_EQ(loadchart::labelStep(61), 8);
}

TEST(LoadChartGeometry, placesSlotsBarsAndTheHoveredSecond) {
    // Each point holds the second, its runs, the failed ones among them and the average time. The
    // four cover a mixed second, one without failures, one without runs and one where all failed.
    const std::vector<LoadSecond> points{{0, 8, 3, 100}, {1, 4, 0, 50}, {2, 0, 0, 0}, {3, 2, 2, 400}};
    // Unknown width: 600; the plot is 600 - 58 - 8 wide and 120 high.
    const loadchart::Layout unknown(std::nullopt, points, Mode::Runs);
    EXPECT_DOUBLE_EQ(unknown.width(), 600);
    EXPECT_EQ(unknown.plot(), QRectF(58, 10, 534, 120));
    // A width of 120 is raised to 200, so a very narrow chart keeps room for its plot.
    EXPECT_DOUBLE_EQ(loadchart::Layout(120.0, points, Mode::Runs).width(), 200);

    const loadchart::Layout layout(458.0, points, Mode::Runs);  // plot 392 wide: slots of 98
    // The busiest second has 8 runs, which the scale rounds up to 10. In a plot 120 high each run
    // is thus 12 units.
    EXPECT_DOUBLE_EQ(layout.maximum(), 10);
    EXPECT_DOUBLE_EQ(layout.slotWidth(), 98);
    EXPECT_DOUBLE_EQ(layout.slotCentre(1), 58 + 98 * 1.5);
    const loadchart::Bar mixed = layout.bar(points[0], 0);
    // Three failures make 36 units, standing on the base line at 130. The bar is 96 wide in a slot
    // of 98, one unit free on either side.
    EXPECT_EQ(mixed.failed, QRectF(58 + 1, 130 - 36, 96, 36)) << "3 of 10 at 120 units";
    EXPECT_DOUBLE_EQ(mixed.passed.bottom(), mixed.failed.top() - 2) << "a gap between the parts";
    // Eight runs reach up 96 units, to 34. The failed part ends at 94 and the gap at 92, so the
    // passed part is 58 high instead of 60: the gap is taken from it and not added to the total.
    EXPECT_DOUBLE_EQ(mixed.passed.top(), 130 - 96) << "the bar's top stays on the scale";
    const loadchart::Bar passedOnly = layout.bar(points[1], 1);
    EXPECT_TRUE(passedOnly.failed.isEmpty());
    // Without failures there is no gap, and the passed part stands on the base line itself.
    EXPECT_DOUBLE_EQ(passedOnly.passed.bottom(), 130);
    EXPECT_TRUE(layout.bar(points[2], 2).passed.isEmpty());
    EXPECT_TRUE(layout.bar(points[3], 3).passed.isEmpty());
    EXPECT_FALSE(layout.bar(points[3], 3).failed.isEmpty());

    // The plot spans 58 to 450. A position left or right of it belongs to no slot, and the left
    // edge already counts as slot 0. The third position is 401, which is 343 into the plot and so
    // in slot 3.
    EXPECT_EQ(layout.slotAt(57, points.size()), std::nullopt);
    EXPECT_EQ(layout.slotAt(58, points.size()), 0u);
    EXPECT_EQ(layout.slotAt(58 + 98 * 3.5, points.size()), 3u);
    EXPECT_EQ(layout.slotAt(451, points.size()), std::nullopt);
    // The same points on the average scale: the highest value is 400 ms, rounded up to 500.
    EXPECT_DOUBLE_EQ(loadchart::Layout(458.0, points, Mode::Avg).maximum(), 500);
}

// A case of two REST steps against the loopback server, the second failing its assertion, and
// a load test of it; the real window on the real stores with a tests store beside them.
class LoadTestViewTest : public ::testing::Test {
protected:
    // The store must exist before the window, which receives it through the services. The project
    // is opened last, so the window is already listening when it arrives.
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        ASSERT_TRUE(server.running());
        tests = std::make_unique<testing::TestsStore>(
            *stores.workspace, testing::standardRunDeps(*stores.bridge, stores.soap.get(), &scripts));
        WindowServices services = stores.services();
        services.tests = tests.get();
        window = std::make_unique<MainWindow>(services);
        window->show();

        model::Project project = model::newProject("Shop");
        model::TestCase testCase;
        testCase.id = "case";
        testCase.name = "Checkout";
        testCase.abortOnError = false;
        // Both steps expect status 200. The second is answered with 500, so each complete run has
        // one passed and one failed step and counts as failed.
        testCase.steps = {restStep("Ok", "/status/200"), restStep("Broken", "/status/500")};
        project.testSuites.push_back({"suite", "Suite", false, {}, {testCase}});
        const QString path = directory.filePath(QStringLiteral("shop.quillmar.yaml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(model::writeProject(project)));
        file.close();
        auto opened = test::await(stores.workspace->openProject(path.toStdString()));
        ASSERT_TRUE(opened && *opened);
    }
    // The window is destroyed while the store it points to is still alive, and before the language
    // changes, so it takes no part in that change.
    void TearDown() override {
        window.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }

    model::TestStep restStep(const std::string& name, const std::string& path) const {
        model::TestStep step;
        step.id = name;
        step.name = name;
        step.type = model::StepType::RestRequest;
        step.method = model::HttpMethod::Get;
        model::RestRequest request;
        request.id = name;
        request.name = name;
        request.endpoint = server.url(path);
        step.request = request;
        model::Assertion status;
        status.type = model::AssertionType::HttpStatus;
        status.name = "Status";
        status.codes = "200";
        step.assertions = {status};
        return step;
    }

    // Makes a load test of the case through the case's context menu; its id.
    std::string newLoadTestFromMenu() {
        // Emitting the signal stands in for a right click on the row. The menu has to be up when
        // this returns, since it is looked for at once.
        Q_EMIT window->tree().contextMenuRequested("case", QPoint(10, 10));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(menu, nullptr);
        if (!menu) return {};
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("New load test")) {
                EXPECT_TRUE(action->isEnabled());
                action->trigger();
            }
        }
        menu->close();
        const auto& selected = stores.workspace->selectedId();
        // The new load test is expected to become the selected node, so the selection gives its
        // id. An empty string means there was no menu or no selection.
        return selected ? *selected : std::string();
    }

    // Looked up afresh on each call, because the view first appears when a load test is selected.
    // It is null until then.
    LoadTestView* view() const { return window->findChild<LoadTestView*>(); }
    // Returns null both without a view and without a widget of that name. The tests assert the
    // view first and then dereference the result directly.
    template <typename T>
    T* part(const char* name) const {
        return view() ? view()->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    QString text(const char* name) const {
        auto* label = part<QLabel>(name);
        return label ? label->text() : QString();
    }
    const testing::LoadStats* stats(const std::string& id) const { return tests->loadStats(id); }
    // Asks both the stats of this load test and the store as a whole, so a test goes on only when
    // the status has settled and nothing is running any more.
    bool finished(const std::string& id) const {
        return stats(id) && stats(id)->status != testing::LoadStatus::Running && !tests->running();
    }

    QTemporaryDir directory;
    test::TestHttpServer server;
    test::UiStores stores;
    testing::ScriptRunner scripts;
    // The store comes after the stores and the script runner it uses, and the window after the
    // store, so destruction in reverse order takes the user before the used.
    std::unique_ptr<testing::TestsStore> tests;
    std::unique_ptr<MainWindow> window;
};

TEST_F(LoadTestViewTest, aCountLimitedRunShowsItsFailuresInTilesTableAndCharts) {
    const std::string id = newLoadTestFromMenu();
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(stores.workspace->node(id)->kind, model::NodeKind::LoadTest);
    ASSERT_NE(view(), nullptr) << "the load test's node opens its view";
    EXPECT_TRUE(view()->isVisible());
    EXPECT_EQ(part<QLineEdit>("loadName")->text(), QStringLiteral("Load test"));
    EXPECT_TRUE(part<QLabel>("loadNoRun")->isVisible());
    EXPECT_FALSE(part<QWidget>("loadStats")->isVisible());
    EXPECT_EQ(text("loadSub"), QStringLiteral("Runs “Checkout” with several virtual users at once. Each run works "
                                              "on a copy, the project stays unchanged."));

    // Settings go into the record: 2 users, 6 runs, 600 ms between a user's runs (so the run
    // lasts more than a second and the charts appear).
    part<QSpinBox>("loadUsers")->setValue(2);
    part<QComboBox>("loadLimitType")->setCurrentIndex(1);
    part<QSpinBox>("loadLimit")->setValue(6);
    // With the six runs shared out evenly each user has three, and two pauses between them: 2 x
    // 600 = 1200 ms at the least.
    part<QSpinBox>("loadDelay")->setValue(600);
    // A reference to the record in the workspace, so the checks below read what the widgets wrote
    // there.
    const model::LoadTest& record = *stores.workspace->node(id)->loadTest;
    EXPECT_EQ(record.threads, 2);
    EXPECT_EQ(record.limitType, model::LimitType::Count);
    EXPECT_EQ(record.limit, 6);
    EXPECT_EQ(record.delayMs, 600);
    // A copy, to be compared after the run with the case in the workspace.
    const model::TestCase caseBefore = *stores.workspace->node("case")->testCase;

    // Mod+Enter starts it.
    window->activateWindow();
    // Qt matches shortcuts against the active window, so the key press would be lost if the window
    // had not become active yet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(tests->running());
    EXPECT_EQ(part<QPushButton>("loadStart")->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(part<QSpinBox>("loadUsers")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(id); }, 20000));
    // The store is finished at this point, but the view may still have its last update to handle.
    QTest::qWait(20);

    EXPECT_EQ(stats(id)->status, testing::LoadStatus::Done);
    EXPECT_EQ(part<QPushButton>("loadStart")->text(), QStringLiteral("Start"));
    EXPECT_TRUE(part<QSpinBox>("loadUsers")->isEnabled());
    EXPECT_FALSE(part<QLabel>("loadNoRun")->isVisible());
    EXPECT_TRUE(part<QWidget>("loadStats")->isVisible());
    EXPECT_EQ(part<QProgressBar>("loadProgress")->value(), 1000);
    EXPECT_EQ(text("tile:runs"), QStringLiteral("6"));
    EXPECT_EQ(text("tile:failed"), QStringLiteral("6"));
    EXPECT_EQ(text("caption:failed"), QStringLiteral("failed (100.0 %)"));
    // The mark sits on the tile around the number, which is the label's parent.
    EXPECT_TRUE(part<QLabel>("tile:failed")->parentWidget()->property("bad").toBool());
    EXPECT_EQ(text("caption:elapsed"), QStringLiteral("done"));
    EXPECT_TRUE(text("tile:elapsed").endsWith(QStringLiteral(" s")));
    EXPECT_TRUE(text("tile:avg").endsWith(QStringLiteral(" ms")));

    auto* table = part<QTableWidget>("loadSteps");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(7)->text(), QStringLiteral("Errors"));
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Ok"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("6"));
    EXPECT_EQ(table->item(0, 7)->text(), QStringLiteral("0"));
    // The user role carries the bad mark of the cell: false for the step with no errors, true for
    // the failing one below.
    EXPECT_FALSE(table->item(0, 7)->data(Qt::UserRole).toBool());
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("Broken"));
    EXPECT_EQ(table->item(1, 7)->text(), QStringLiteral("6"));
    EXPECT_TRUE(table->item(1, 7)->data(Qt::UserRole).toBool()) << "the errors cell is marked bad";

    auto* runs = part<LoadChart>("chart:runs");
    // More than one second must be on the timeline, or the charts would not be shown and the
    // checks after this would tell nothing.
    ASSERT_GT(stats(id)->timeline.size(), 1u);
    ASSERT_TRUE(runs->isVisible());
    EXPECT_TRUE(part<LoadChart>("chart:avg")->isVisible());
    std::int64_t failed = 0;
    for (const LoadSecond& second : runs->points()) failed += second.errors;
    EXPECT_EQ(failed, 6) << "every failed run is in the chart";

    // Pointing at the first second names it in the caption.
    QWidget* canvas = runs->findChild<QWidget*>(QStringLiteral("chartCanvas"));
    ASSERT_NE(canvas, nullptr);
    // The plot starts at 58, so x = 60 is two units into the first slot. That is index 0 in
    // hovered(), while the caption counts from one and says Second 1.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), canvas->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    ASSERT_EQ(runs->hovered(), 0u);
    const LoadSecond& first = runs->points().front();
    EXPECT_EQ(runs->captionText(), QStringLiteral("Second 1: %1 runs, %2 failed").arg(first.runs).arg(first.errors));

    EXPECT_EQ(*stores.workspace->node("case")->testCase, caseBefore) << "the run leaves the case as it was";
}

TEST_F(LoadTestViewTest, cancelStopsTheRunAndWithoutStepsThereIsNothingToStart) {
    const std::string id = newLoadTestFromMenu();
    ASSERT_NE(view(), nullptr);
    part<QSpinBox>("loadUsers")->setValue(3);
    // Ten minutes are far beyond the waits in this test, so the run can end only through the
    // cancel.
    part<QSpinBox>("loadLimit")->setValue(600);  // seconds
    auto* start = part<QPushButton>("loadStart");
    ASSERT_TRUE(start->isEnabled());
    QTest::mouseClick(start, Qt::LeftButton);
    // Cancelling before the first run is through would leave no numbers to show, so one is waited
    // for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stats(id) && stats(id)->runs > 0; }, 10000));
    EXPECT_TRUE(text("caption:elapsed").startsWith(QStringLiteral("· "))) << text("caption:elapsed").toStdString();
    EXPECT_EQ(part<QProgressBar>("loadProgress")->property("status").toString(), QStringLiteral("running"));
    // The tree marks the running load test and offers to cancel it from its row.
    {
        window->tree().reveal(id);
        ProjectTreeModel& rows = window->tree().treeModel();
        const int row = rows.rowOf(id);
        ASSERT_GE(row, 0);
        // The role holds the status plus one. That keeps a real status apart from the 0 that
        // toInt() gives when there is no value. The mark may follow the run with a delay, hence
        // the wait.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return rows.data(rows.index(row), ProjectTreeModel::StatusRole).toInt() ==
                   static_cast<int>(model::NodeStatus::Running) + 1;
        }, 2000));
        const auto actions = window->tree().rowActions(id);
        EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [](const auto& a) { return a.name == "testCancel"; }));
    }
    // The same button starts and cancels. Runs in progress need a moment to stop, so the end is
    // waited for and not expected at once.
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished(id); }, 10000));
    QTest::qWait(20);
    EXPECT_EQ(stats(id)->status, testing::LoadStatus::Cancelled);
    EXPECT_EQ(text("caption:elapsed"), QStringLiteral("cancelled"));
    EXPECT_EQ(part<QProgressBar>("loadProgress")->property("status").toString(), QStringLiteral("cancelled"));
    EXPECT_EQ(start->text(), QStringLiteral("Start"));

    // A case without steps has nothing to run.
    ASSERT_TRUE(stores.workspace->edit("case", [](const model::EditableNode& node) { node.testCase->steps.clear(); }));
    // The edit goes through the workspace, and the button must follow without any wait, although
    // the load test itself was not touched.
    EXPECT_FALSE(start->isEnabled());
    // Calls the shortcut's handler directly. The disabled button does not stand in its way, so the
    // view has to refuse the start by itself.
    view()->sendShortcut();
    EXPECT_FALSE(tests->running());
}

}  // namespace
}  // namespace quillmar::ui
