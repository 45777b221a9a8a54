/*
 * Shows one test case as a page for editing it, running it and following the run. showNode() sets
 * the case id, refresh() copies the case from the workspace into the widgets, and refreshResult()
 * adds what the tests store holds about its run. Edits go the other way, from widget signals into
 * the workspace or the store, and projectChanged calls refresh() while the view is visible. Step
 * rows are painted by a delegate and have no child widgets, so actionRect() gives painting, clicks
 * and tooltips the same geometry. Results that arrive during a run pass through a short timer
 * before they are shown.
 */
#include "ui/tests/TestCaseView.h"

#include "ui/common/Icons.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "ui/project/PropertyTable.h"
#include "ui/tests/RequestPicker.h"
#include "ui/tests/TestLook.h"
#include "model/Messages.h"
#include "model/StepOrder.h"
#include "testing/TestsStore.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillmar::ui {

namespace tests {

namespace {

// StepDelegate::sizeHint() and FullHeightList::sizeHint() must use the same height: the list has
// no scroll bars, so a difference would cut off rows or leave a gap below them.
constexpr int kRowHeight = 30;
constexpr int kActionWidth = 24;

// The kinds the add bar and the menus offer besides requests, in menu order.
constexpr model::StepType kAddKinds[] = {model::StepType::Transfer, model::StepType::Properties,
                                         model::StepType::Delay, model::StepType::Goto, model::StepType::Script};

struct RowAction {
    const char* name;
    const char* icon;   // an icon name, or null for a glyph
    const char* glyph;
};

// The order is the order on the row from left to right, and the position is the action number that
// actionRect(), actionEnabled() and the loops in paint() and eventFilter() use. The names are
// compared as text in actionEnabled(), actionTip() and stepAction(), so a rename has to reach all
// of them. "toggle" has neither icon nor glyph because paint() chooses its glyph from the state of
// the row.
constexpr RowAction kRowActions[] = {
    {"insertAfter", "add", nullptr}, {"moveUp", nullptr, "↑"}, {"moveDown", nullptr, "↓"},
    {"toggle", nullptr, nullptr},    {"run", "run", nullptr},  {"remove", "remove", nullptr},
};
constexpr int kActionCount = static_cast<int>(std::size(kRowActions));

// Buttons are counted back from the right edge, which keeps them in place whatever the row's
// width. For a row 600 wide at x 0, right() is 599: action 0 starts at 599 - 6 * 24 - 4 = 451 and
// action 5 at 571. In a row 30 high the box of 24 sits 3 below the top.
QRect actionRect(const QRect& row, int action) {
    const int left = row.right() - (kActionCount - action) * kActionWidth - 4;
    return {left, row.top() + (row.height() - kActionWidth) / 2, kActionWidth, kActionWidth};
}

}  // namespace

// The steps of the shown case with the results of its last (or running) run. Rows are copies of
// what a row shows, so that painting never walks the project.
class StepListModel : public QAbstractListModel {
public:
    // setSteps() compares these fields one by one. A new field has to join that comparison, or a
    // change in it alone would not reach the list.
    struct Row {
        std::string id;
        std::string name;
        model::StepType type = model::StepType::Delay;
        bool disabled = false;
    };

    using QAbstractListModel::QAbstractListModel;

    // A list has no children, so a valid parent gives 0.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    // Only the name and the id are offered as roles; the delegate reads the other fields through
    // row() and resultOf().
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Row& row = m_rows[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) return qs(row.name);
        if (role == Qt::UserRole) return qs(row.id);
        return {};
    }
    // Replaces the rows when the steps differ; true when they did.
    bool setSteps(const std::string& caseId, const std::vector<model::TestStep>& steps) {
        std::vector<Row> rows;
        rows.reserve(steps.size());
        for (const model::TestStep& step : steps) rows.push_back({step.id, step.name, step.type, step.disabled});
        // The case id is part of the comparison because two cases without steps have equal rows.
        // The sizes are compared before std::equal, which reads as many elements from m_rows as
        // rows has.
        const bool same = caseId == m_caseId && rows.size() == m_rows.size() &&
                          std::equal(rows.begin(), rows.end(), m_rows.begin(), [](const Row& a, const Row& b) {
                              return a.id == b.id && a.name == b.name && a.type == b.type && a.disabled == b.disabled;
                          });
        // A model reset makes the view drop its selection and lay out again, so it is avoided when
        // an edit elsewhere in the project leaves the steps as they were.
        if (same) return false;
        beginResetModel();
        m_caseId = caseId;
        m_rows = std::move(rows);
        endResetModel();
        return true;
    }
    void setResult(std::shared_ptr<const testing::TestCaseResult> result, bool running) {
        m_result = std::move(result);
        m_running = running;
        // Results are not part of data(), so the whole range is reported as changed to get it
        // repainted. With no rows there is no valid first or last index to report.
        if (!m_rows.empty()) Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    }

    // The index is not checked; callers pass a row below rowCount(). The reference holds only
    // until setSteps() replaces the rows, so copy what has to outlive an edit.
    const Row& row(int index) const { return m_rows[static_cast<std::size_t>(index)]; }
    // The step's result in the shown case result (the result lists one per step in step order).
    const testing::TestStepResult* resultOf(int index) const {
        if (!m_result) return nullptr;
        const auto i = static_cast<std::size_t>(index);
        // The same position is tried first, which fits as long as the steps have not moved since
        // the run. After a move the ids differ and the loop below searches by id; a step added
        // after the run is not found and gets null. The returned pointer points into m_result and
        // must not be kept beyond the next setResult().
        if (i < m_result->steps.size() && m_result->steps[i].stepId == m_rows[i].id) return &m_result->steps[i];
        for (const auto& step : m_result->steps) {
            if (step.stepId == m_rows[i].id) return &step;
        }
        return nullptr;
    }
    bool running() const { return m_running; }
    // paint() uses this to dim a button and eventFilter() to ignore a click on it, so both agree.
    // With three rows, moveUp is off for row 0 and moveDown for row 2, since 2 + 1 < 3 is false.
    // "run" depends on the flag given to setResult(), which refreshResult() sets for a run of any
    // case, not only the shown one.
    bool actionEnabled(int index, int action) const {
        const std::string name = kRowActions[action].name;
        if (name == "moveUp") return index > 0;
        if (name == "moveDown") return index + 1 < rowCount();
        if (name == "run") return !m_running;
        return true;
    }

private:
    std::string m_caseId;
    std::vector<Row> m_rows;
    // Shared ownership keeps the result alive for the pointers that resultOf() hands to the
    // painter, even if the store moves on to another result.
    std::shared_ptr<const testing::TestCaseResult> m_result;
    bool m_running = false;
};

namespace {

// Paints a step row: number, status, kind icon, name, kind label, duration and the row actions.
class StepDelegate : public QStyledItemDelegate {
public:
    StepDelegate(StepListModel& model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return {option.rect.width(), kRowHeight};
    }

    // Fixed columns run from the left (number, status, icon) and the buttons, then the kind label
    // with the duration, are placed from the right; the name gets what remains. In a row 600 wide
    // at x 0 the name starts at 6 + 36 + 22 + 24 = 88 and the label ends at 451 - 8 = 443. A label
    // 100 wide leaves 443 - 100 - 12 - 88 = 243 for the name.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const StepListModel::Row& row = m_model.row(index.row());
        const testing::TestStepResult* result = m_model.resultOf(index.row());
        const QPalette& palette = option.palette;
        painter->save();
        if (option.state & QStyle::State_MouseOver) {
            QColor hover = palette.color(QPalette::Highlight);
            hover.setAlpha(28);
            painter->fillRect(option.rect, hover);
        }
        if (row.disabled) painter->setOpacity(0.5);
        QRect rect = option.rect.adjusted(6, 0, -6, 0);
        const QFontMetrics metrics(option.font);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->drawText(QRect(rect.left(), rect.top(), 28, rect.height()), Qt::AlignVCenter | Qt::AlignRight,
                          QString::number(index.row() + 1));
        int x = rect.left() + 36;
        // A pending step is drawn like a step without any result.
        const std::optional<testing::RunStatus> status =
            result && result->status != testing::RunStatus::Pending ? std::optional(result->status) : std::nullopt;
        painter->drawPixmap(x, rect.top() + (rect.height() - 14) / 2, statusPixmap(status, palette, 14));
        x += 22;
        icons::icon(stepIconName(row.type)).paint(painter, QRect(x, rect.top() + (rect.height() - 16) / 2, 16, 16));
        x += 24;
        const int actionsLeft = actionRect(option.rect, 0).left() - 8;
        QString right = stepLabel(row.type);
        if (result && result->timeMs > 0) right += QStringLiteral("   ") + durationText(result->timeMs);
        const int rightWidth = metrics.horizontalAdvance(right);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        painter->drawText(QRect(actionsLeft - rightWidth, rect.top(), rightWidth, rect.height()),
                          Qt::AlignVCenter | Qt::AlignRight, right);
        painter->setPen(palette.color(QPalette::Text));
        // In a narrow row the difference can go below zero; it is held at 0 so that neither the
        // rectangle nor the eliding gets a negative width.
        const int nameWidth = std::max(0, actionsLeft - rightWidth - 12 - x);
        painter->drawText(QRect(x, rect.top(), nameWidth, rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          metrics.elidedText(qs(row.name), Qt::ElideRight, nameWidth));
        // The dimming of a disabled step ends here: its buttons must look usable, since one of
        // them enables the step again.
        painter->setOpacity(1.0);
        for (int action = 0; action < kActionCount; ++action) {
            const QRect box = actionRect(option.rect, action);
            painter->setOpacity(m_model.actionEnabled(index.row(), action) ? 0.85 : 0.25);
            const RowAction& spec = kRowActions[action];
            const QRect iconBox = box.adjusted(5, 5, -5, -5);
            // The glyph shows what a click will do, not the present state: a check mark on a
            // disabled step, the barred circle on an enabled one.
            if (std::string_view(spec.name) == "toggle") {
                painter->setPen(palette.color(QPalette::Text));
                painter->drawText(box, Qt::AlignCenter, row.disabled ? QStringLiteral("✓") : QStringLiteral("⊘"));
            } else if (spec.icon) {
                icons::icon(spec.icon).paint(painter, iconBox);
            } else {
                painter->setPen(palette.color(QPalette::Text));
                painter->drawText(box, Qt::AlignCenter, QString::fromUtf8(spec.glyph));
            }
        }
        painter->restore();
    }

private:
    StepListModel& m_model;
};

// A name that matches none of the comparisons gets the text for removing, so a new action needs
// its own line here.
QString actionTip(const StepListModel::Row& row, const std::string& name) {
    if (name == "insertAfter") return ui::tr("case.insertAfter");
    if (name == "moveUp") return ui::tr("common.moveUp");
    if (name == "moveDown") return ui::tr("common.moveDown");
    if (name == "toggle") return ui::tr(row.disabled ? "common.enable" : "common.disable");
    if (name == "run") return ui::tr("step.run");
    return ui::tr("common.remove");
}

}  // namespace

}  // namespace tests

namespace {

using tests::StepListModel;

// A list of known height inside the scrolling page: it shows all its rows, the page scrolls.
class FullHeightList : public QListView {
public:
    using QListView::QListView;
    // The height follows the row count, so updateGeometry() has to be called when the count
    // changes, as refresh() does. Four rows with a frame of 1 give 4 * 30 + 2 = 122.
    QSize sizeHint() const override {
        const int rows = model() ? model()->rowCount() : 0;
        return {QListView::sizeHint().width(), rows * tests::kRowHeight + 2 * frameWidth()};
    }
    // Returning the full height here as well keeps the layout from squeezing the list, which could
    // not scroll to the hidden rows.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace

// Builds the page from top to bottom, then connects the workspace and the store. Texts are left
// empty and set by retranslate(), which touches the widgets without null checks and therefore has
// to run after all of them exist.
TestCaseView::TestCaseView(WindowServices services, QWidget* parent) : QWidget(parent), m_services(services) {
    QVBoxLayout* column = view::scrollingPage(this);
    const tests::TitleAndRun header = tests::titleAndRunHeader(*this, m_services.workspace, m_caseId, QStringLiteral("case"));
    m_name = header.name;
    m_run = header.run;
    QObject::connect(m_run, &QPushButton::clicked, this, [this] { send(); });
    column->addLayout(header.layout);

    auto* options = new QHBoxLayout;
    m_abortOnError = new QCheckBox(this);
    m_abortOnError->setObjectName(QStringLiteral("caseAbortOnError"));
    QObject::connect(m_abortOnError, &QCheckBox::toggled, this,
                     [this](bool on) { editCase([on](model::TestCase& c) { c.abortOnError = on; }); });
    options->addWidget(m_abortOnError);
    m_enabled = new QCheckBox(this);
    m_enabled->setObjectName(QStringLiteral("caseEnabled"));
    // The box says "enabled" while the model stores disabled, so the value is inverted here and
    // again in refresh().
    QObject::connect(m_enabled, &QCheckBox::toggled, this,
                     [this](bool on) { editCase([on](model::TestCase& c) { c.disabled = !on; }); });
    options->addWidget(m_enabled);
    options->addStretch();
    column->addLayout(options);

    m_summary = new QWidget(this);
    auto* summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(0, 4, 0, 4);
    m_summaryIcon = new QLabel(m_summary);
    summary->addWidget(m_summaryIcon);
    m_summaryText = new QLabel(m_summary);
    m_summaryText->setObjectName(QStringLiteral("caseSummary"));
    summary->addWidget(m_summaryText, 1);
    column->addWidget(m_summary);

    m_stepsHeading = view::sectionHeading(this);
    m_stepsHeading->setContentsMargins(0, 14, 0, 2);  // room above each section, hidden with it
    column->addWidget(m_stepsHeading);
    m_model = new StepListModel(this);
    m_steps = new FullHeightList(this);
    m_steps->setObjectName(QStringLiteral("caseSteps"));
    m_steps->setModel(m_model);
    m_steps->setItemDelegate(new tests::StepDelegate(*m_model, m_steps));
    // Valid because the delegate gives each row the same height; the view then measures one row
    // instead of all.
    m_steps->setUniformItemSizes(true);
    // Needed for the hover highlight. It also means that moves arrive with no button held, which
    // eventFilter() has to tell apart from a drag.
    m_steps->setMouseTracking(true);
    m_steps->setSelectionMode(QAbstractItemView::SingleSelection);
    m_steps->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_steps->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse and tooltip events go to the viewport of an item view, not to the view itself, so the
    // filter belongs there.
    m_steps->viewport()->installEventFilter(this);
    column->addWidget(m_steps);
    m_noSteps = view::hintLabel(this);
    m_noSteps->setObjectName(QStringLiteral("caseNoSteps"));
    column->addWidget(m_noSteps);

    auto* addBar = new QHBoxLayout;
    m_addRequest = new QPushButton(icons::icon("request"), QString(), this);
    m_addRequest->setObjectName(QStringLiteral("addRequestStep"));
    QObject::connect(m_addRequest, &QPushButton::clicked, this, [this] { openPicker(); });
    addBar->addWidget(m_addRequest);
    for (const model::StepType type : tests::kAddKinds) {
        auto* button = new QPushButton(icons::icon(tests::stepIconName(type)), QString(), this);
        button->setObjectName(QStringLiteral("addStep:") + qs(model::stepTypeName(type)));
        QObject::connect(button, &QPushButton::clicked, this, [this, type] { addStep(type); });
        addBar->addWidget(button);
        // The buttons are kept in the order of tests::kAddKinds, because retranslate() finds the
        // kind of a button by its position.
        m_addKinds.push_back(button);
    }
    addBar->addStretch();
    column->addLayout(addBar);

    m_loadHeading = view::sectionHeading(this);
    m_loadHeading->setContentsMargins(0, 14, 0, 2);
    column->addWidget(m_loadHeading);
    m_loadTests = new QListWidget(this);
    m_loadTests->setObjectName(QStringLiteral("caseLoadTests"));
    m_loadTests->setFrameShape(QFrame::NoFrame);
    QObject::connect(m_loadTests, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_services.workspace.select(utf8(item->data(Qt::UserRole).toString()));
    });
    column->addWidget(m_loadTests);
    m_addLoadTest = new QPushButton(icons::icon("gauge"), QString(), this);
    m_addLoadTest->setObjectName(QStringLiteral("addLoadTest"));
    QObject::connect(m_addLoadTest, &QPushButton::clicked, this, [this] {
        if (!m_services.tests) return;
        // The new load test is selected only if the store returned an id.
        if (const auto id = m_services.tests->addLoadTest(m_caseId)) m_services.workspace.select(*id);
    });
    column->addWidget(m_addLoadTest, 0, Qt::AlignLeft);

    m_logHeading = view::sectionHeading(this);
    m_logHeading->setContentsMargins(0, 14, 0, 2);
    column->addWidget(m_logHeading);
    m_log = new QListWidget(this);
    m_log->setObjectName(QStringLiteral("caseLog"));
    m_log->setUniformItemSizes(true);
    m_log->setIconSize(QSize(14, 14));
    m_log->setMinimumHeight(160);
    QObject::connect(m_log, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const QString stepId = item->data(Qt::UserRole).toString();
        // Entries about the case as a whole carry an empty step id and lead nowhere.
        if (!stepId.isEmpty()) m_services.workspace.select(utf8(stepId));
    });
    column->addWidget(m_log);

    m_propertiesHeading = view::sectionHeading(this, QStringLiteral("Properties"));
    m_propertiesHeading->setContentsMargins(0, 14, 0, 2);
    column->addWidget(m_propertiesHeading);
    m_propertiesHint = view::hintLabel(this, {}, true);
    column->addWidget(m_propertiesHint);
    m_properties = new PropertyTable(this);
    m_properties->setObjectName(QStringLiteral("caseProperties"));
    QObject::connect(m_properties, &PropertyTable::edited, this, [this](const std::vector<model::Property>& properties) {
        editCase([&](model::TestCase& c) { c.properties = properties; });
    });
    column->addWidget(m_properties);
    column->addStretch();

    // Results arrive per step: a run of fast steps is shown at most every few frames.
    m_resultTimer = new QTimer(this);
    m_resultTimer->setSingleShot(true);
    // At 40 ms the page is redrawn at most about 25 times a second, however fast the steps finish.
    m_resultTimer->setInterval(40);
    QObject::connect(m_resultTimer, &QTimer::timeout, this, [this] { refreshResult(); });

    QObject::connect(&m_services.workspace, &model::Workspace::projectChanged, this, [this] {
        // A hidden view skips the work; showNode() refreshes in any case, so it catches up there.
        if (isVisible()) refresh();
    });
    if (m_services.tests) {
        QObject::connect(m_services.tests, &testing::TestsStore::caseResultChanged, this,
                         [this](const std::string& caseId) {
                             if (caseId == m_caseId && isVisible()) scheduleResult();
                         });
        // There is no check of the case here: a run of another case also changes whether this one
        // can be started.
        QObject::connect(m_services.tests, &testing::TestsStore::activeChanged, this, [this] {
            if (isVisible()) refreshResult();
        });
    }
    QObject::connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
                     [this] { retranslate(); });
    retranslate();
}

TestCaseView::~TestCaseView() = default;

// The log is emptied only on a change of case, so that showing the same case again keeps its
// entries and refreshResult() has nothing to rebuild. The id must be set before refresh(), which
// looks the case up by it.
void TestCaseView::showNode(const std::string& caseId) {
    if (caseId != m_caseId) {
        m_shownResult.reset();
        m_shownLog = 0;
        m_log->clear();
    }
    m_caseId = caseId;
    refresh();
}

// One button serves for starting and cancelling. If the active run is this case it is cancelled;
// otherwise a run starts only when none is going on and the case has steps, the same condition
// under which refreshResult() enables the button.
void TestCaseView::send() {
    testing::TestsStore* tests = m_services.tests;
    if (!tests) return;
    if (tests->active() && tests->active()->id == m_caseId) {
        tests->cancel();
        return;
    }
    if (!tests->running() && m_model->rowCount() > 0) tests->runCase(m_caseId);
}

// The change is made on a copy and compared with the stored case first, so a signal that alters
// nothing causes no edit in the workspace. A case that no longer exists is left alone.
void TestCaseView::editCase(const std::function<void(model::TestCase&)>& change) {
    const auto node = m_services.workspace.node(m_caseId);
    if (!node || !node->testCase) return;
    model::TestCase updated = *node->testCase;
    change(updated);
    if (updated == *node->testCase) return;
    m_services.workspace.edit(m_caseId, [&updated](const model::EditableNode& editable) {
        // updated is moved from here and must not be read after the edit.
        if (editable.testCase) *editable.testCase = std::move(updated);
    });
}

void TestCaseView::refresh() {
    const auto node = m_services.workspace.node(m_caseId);
    if (!node || !node->testCase) return;
    const model::TestCase& testCase = *node->testCase;
    // While the user is typing in the name field, a refresh caused by some other change must not
    // overwrite the text.
    if (!m_name->hasFocus()) m_name->setText(qs(testCase.name));
    {
        // setChecked() emits toggled, which is connected to editCase(). The blockers keep loading
        // a case from being handled like a click by the user, and the inner scope ends them before
        // the rest of the refresh.
        const QSignalBlocker blockAbort(m_abortOnError);
        const QSignalBlocker blockEnabled(m_enabled);
        m_abortOnError->setChecked(testCase.abortOnError);
        m_enabled->setChecked(!testCase.disabled);
    }
    // A changed row count changes the size hint of the list, and the layout asks for it again only
    // when told to.
    if (m_model->setSteps(m_caseId, testCase.steps)) m_steps->updateGeometry();
    m_steps->setVisible(!testCase.steps.empty());
    m_noSteps->setVisible(testCase.steps.empty());

    m_loadTests->clear();
    for (const model::LoadTest& loadTest : testCase.loadTests) {
        // A time limit is shown in seconds, other limits with the translated word for a count: 5
        // threads with a time limit of 60 give users 5, limit 60, unit "s".
        const QString unit = loadTest.limitType == model::LimitType::Time ? QStringLiteral("s") : ui::tr("load.limit.count");
        auto* item = new QListWidgetItem(
            icons::icon("gauge"),
            qs(loadTest.name) + QStringLiteral("   ") +
                ui::tr("case.loadTest.summary", {{"users", std::to_string(loadTest.threads)},
                                                 {"limit", std::to_string(loadTest.limit)},
                                                 {"unit", utf8(unit)}}),
            m_loadTests);
        item->setData(Qt::UserRole, qs(loadTest.id));
    }
    // The list shows all its items and leaves scrolling to the page: three load tests give 3 * 26
    // + 4 = 82.
    m_loadTests->setFixedHeight(static_cast<int>(testCase.loadTests.size()) * 26 + 4);
    m_loadTests->setVisible(!testCase.loadTests.empty());

    m_properties->setProperties(testCase.properties);
    // Must come after setSteps(), since the run button depends on the row count and results are
    // matched to the rows.
    refreshResult();
}

void TestCaseView::scheduleResult() {
    // A running timer is not restarted. If it were, results arriving faster than the interval
    // would push the update back again and again until the run paused.
    if (!m_resultTimer->isActive()) m_resultTimer->start();
}

// Brings the run button, the step rows, the summary and the log up to date with the store. It may
// be called directly or by the timer; without a store or a result the summary and the log are
// hidden.
void TestCaseView::refreshResult() {
    // A direct call makes a waiting update needless, so the timer is stopped to avoid doing the
    // work twice.
    m_resultTimer->stop();
    testing::TestsStore* tests = m_services.tests;
    const bool activeHere = tests && tests->active() && tests->active()->id == m_caseId;
    const bool anyRunning = tests && tests->running();
    m_run->setText(ui::tr(activeHere ? "common.cancel" : "step.run"));
    m_run->setIcon(icons::icon(activeHere ? "stop" : "run"));
    // While this case runs the button stays enabled, because it then cancels.
    m_run->setEnabled(activeHere || (!anyRunning && m_model->rowCount() > 0));
    std::shared_ptr<const testing::TestCaseResult> result = tests ? tests->caseResult(m_caseId) : nullptr;
    m_model->setResult(result, anyRunning);

    const bool summarized = result && result->status != testing::RunStatus::Pending;
    m_summary->setVisible(summarized);
    if (summarized) {
        tests::setStatusIcon(*m_summaryIcon, result->status);
        int passed = 0;
        int failed = 0;
        int skipped = 0;
        for (const auto& step : result->steps) {
            if (step.status == testing::RunStatus::Passed) ++passed;
            if (step.status == testing::RunStatus::Failed) ++failed;
            // Cancelled steps are counted as skipped, while pending and running ones are not
            // counted. Passed, Passed, Failed, Cancelled, Running gives 2 passed, 1 failed, 1
            // skipped.
            if (step.status == testing::RunStatus::Skipped || step.status == testing::RunStatus::Cancelled) ++skipped;
        }
        const testing::RunStatus status = result->status;
        // Passed, Failed and Running have their own heading; the remaining states share the text
        // for a cancelled run.
        const QString head = status == testing::RunStatus::Passed || status == testing::RunStatus::Failed ||
                                     status == testing::RunStatus::Running
                                 ? tests::statusText(status)
                                 : tests::statusText(testing::RunStatus::Cancelled);
        const QString at = QDateTime::fromMSecsSinceEpoch(result->startedAt).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
        // The label shows rich text, so the translated parts are escaped before they go between
        // the tags.
        m_summaryText->setText(
            QStringLiteral("<b>%1</b> &nbsp; %2 &nbsp; <span style=\"opacity:0.7\">%3</span>")
                .arg(head.toHtmlEscaped(),
                     ui::tr("case.summary", {{"passed", std::to_string(passed)},
                                             {"failed", std::to_string(failed)},
                                             {"skipped", std::to_string(skipped)}})
                         .toHtmlEscaped(),
                     ui::tr("case.startedAt", {{"time", utf8(tests::durationText(result->timeMs))}, {"at", utf8(at)}})
                         .toHtmlEscaped()));
    }

    // The log grows during a run: only new entries are added.
    if (result != m_shownResult || !result || result->log.size() < m_shownLog) {
        m_log->clear();
        m_shownLog = 0;
        m_shownResult = result;
    }
    if (result) {
        // With 5 entries shown and 8 in the log, only entries 5, 6 and 7 are added, so the cost of
        // an update does not grow with the length of the run.
        for (std::size_t i = m_shownLog; i < result->log.size(); ++i) {
            const testing::RunLogEntry& entry = result->log[i];
            QString text = entry.stepId.empty() ? ui::tr("scope.testCase") : qs(entry.name);
            if (!entry.message.empty()) text += QStringLiteral(" — ") + qs(entry.message);
            if (entry.timeMs > 0) text += QStringLiteral("   ") + tests::durationText(entry.timeMs);
            auto* item = new QListWidgetItem(QIcon(tests::statusPixmap(entry.status, palette(), 14)), text, m_log);
            item->setData(Qt::UserRole, qs(entry.stepId));
            if (entry.status == testing::RunStatus::Failed) item->setForeground(tests::statusTextColor(entry.status, palette()));
        }
        m_shownLog = result->log.size();
    }
    const bool hasLog = result && !result->log.empty();
    m_logHeading->setVisible(hasLog);
    m_log->setVisible(hasLog);
    // The list follows new entries only during a run; afterwards a refresh leaves the user's
    // scroll position alone.
    if (hasLog && anyRunning) m_log->scrollToBottom();
}

void TestCaseView::addStep(model::StepType type, const std::optional<std::string>& afterId) {
    if (!m_services.tests) return;
    testing::TestsStore::StepOptions options;
    options.afterId = afterId;
    if (const auto id = m_services.tests->addStep(m_caseId, type, options)) m_services.workspace.select(*id);
}

// Returns null if the case is gone or there is no store. open() returns at once, so the step is
// added later, in the handler of picked; afterId is therefore captured by value. An earlier picker
// is closed first so that two are never open together.
RequestPicker* TestCaseView::openPicker(const std::optional<std::string>& afterId) {
    const auto node = m_services.workspace.node(m_caseId);
    if (!node || !m_services.tests) return nullptr;
    if (m_picker) m_picker->close();
    auto* picker = new RequestPicker(m_services.workspace, node->project->id, this);
    // The dialog deletes itself on closing; nobody has to delete the returned pointer.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(picker, &RequestPicker::picked, this, [this, afterId](const std::string& requestId) {
        testing::TestsStore::StepOptions options;
        options.requestId = requestId;
        options.afterId = afterId;
        if (const auto id = m_services.tests->addStep(m_caseId, model::StepType::Request, options)) {
            m_services.workspace.select(*id);
        }
    });
    m_picker = picker;
    picker->open();
    return picker;
}

void TestCaseView::showInsertMenu(int row) {
    // Copied, not referenced: popup() returns before the user chooses, and the rows may have been
    // replaced by then.
    const std::string afterId = m_model->row(row).id;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSection(ui::tr("case.insertAfter.label"));
    menu->addAction(icons::icon("request"), QStringLiteral(" Request …"),
                    this, [this, afterId] { openPicker(afterId); });
    for (const model::StepType type : tests::kAddKinds) {
        menu->addAction(icons::icon(tests::stepIconName(type)), tests::stepLabel(type), this,
                        [this, type, afterId] { addStep(type, afterId); });
    }
    menu->popup(m_steps->viewport()->mapToGlobal(m_steps->visualRect(m_model->index(row)).bottomLeft()));
}

// Runs the action with the given name from kRowActions on a row; a row out of range or an unknown
// name does nothing.
void TestCaseView::stepAction(int row, const QString& action) {
    if (row < 0 || row >= m_model->rowCount()) return;
    // A copy is needed because an edit can come back through projectChanged and refresh() and
    // replace the rows while the id is still in use.
    const std::string id = m_model->row(row).id;
    testing::TestsStore* tests = m_services.tests;
    if (action == QLatin1String("insertAfter")) {
        showInsertMenu(row);
    } else if (action == QLatin1String("moveUp") || action == QLatin1String("moveDown")) {
        if (tests) tests->moveStep(id, action == QLatin1String("moveUp") ? -1 : 1);
    } else if (action == QLatin1String("toggle")) {
        m_services.workspace.edit(id, [](const model::EditableNode& editable) {
            // The value is flipped from the step in the workspace, not from the copy in the row.
            if (editable.step) editable.step->disabled = !editable.step->disabled;
        });
    } else if (action == QLatin1String("run")) {
        if (tests && !tests->running()) tests->runStep(id);
    } else if (action == QLatin1String("remove")) {
        m_services.workspace.deleteNode(id);
    }
}

// Returning true keeps an event from the list, false lets the list handle it too. A press is only
// noted; whether it was a click or a drag is decided by the moves that follow and acted on at the
// release.
bool TestCaseView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_steps->viewport()) return QWidget::eventFilter(watched, event);
    // Rows are dragged with the tree's gesture (no drag-and-drop loop): press, move past the drag
    // distance, release over another row of this case.
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_steps->indexAt(mouse->position().toPoint());
        // -1 means that no drag can start, as after a press below the last row or with another
        // button.
        m_dragRow = index.isValid() && mouse->button() == Qt::LeftButton ? index.row() : -1;
        m_dragging = false;
        m_pressPos = mouse->position().toPoint();
        return false;
    }
    if (event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is the sum of both directions: with a drag distance of 10, a move by (6, 5)
        // counts 11 and starts the drag. Once set, m_dragging stays set until the next press or
        // release, even if the pointer returns to its start.
        if (m_dragRow >= 0 && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            m_steps->viewport()->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        const QModelIndex index = m_steps->indexAt(pos);
        // Both fields are read and cleared in one step, so no path out of the release leaves a
        // drag behind.
        const int dragRow = std::exchange(m_dragRow, -1);
        if (std::exchange(m_dragging, false)) {
            m_steps->viewport()->unsetCursor();
            // The steps can change between press and release, so the remembered row is checked
            // against the present count. A release on the same row or outside the rows moves
            // nothing.
            if (index.isValid() && index.row() != dragRow && dragRow < m_model->rowCount()) {
                // The half of the row under the pointer decides the side. For a row from y 60 to
                // 89 the centre is 74, so 75 and below it on the screen means after, 74 and above
                // means before.
                const bool after = pos.y() > m_steps->visualRect(index).center().y();
                model::moveStepTo(m_services.workspace, m_model->row(dragRow).id, m_model->row(index.row()).id, after);
            }
            return true;
        }
        if (!index.isValid() || mouse->button() != Qt::LeftButton) return false;
        const QRect rect = m_steps->visualRect(index);
        for (int action = 0; action < tests::kActionCount; ++action) {
            if (tests::actionRect(rect, action).contains(pos)) {
                // A click on a dimmed button is still consumed, so that it doesn't count as a
                // click on the row and select the step.
                if (m_model->actionEnabled(index.row(), action)) {
                    stepAction(index.row(), QLatin1String(tests::kRowActions[action].name));
                }
                return true;
            }
        }
        m_services.workspace.select(m_model->row(index.row()).id);
        return true;
    }
    // Only the buttons have tooltips; elsewhere in the list an open one is hidden.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = m_steps->indexAt(help->pos());
        if (index.isValid()) {
            const QRect rect = m_steps->visualRect(index);
            for (int action = 0; action < tests::kActionCount; ++action) {
                if (tests::actionRect(rect, action).contains(help->pos())) {
                    QToolTip::showText(help->globalPos(),
                                       tests::actionTip(m_model->row(index.row()), tests::kRowActions[action].name),
                                       m_steps->viewport());
                    return true;
                }
            }
        }
        QToolTip::hideText();
        return true;
    }
    return false;
}

// Sets the fixed texts; called at the end of the constructor and on each change of language.
void TestCaseView::retranslate() {
    m_name->setPlaceholderText(ui::tr("case.name"));
    m_abortOnError->setText(ui::tr("case.abortOnError"));
    m_enabled->setText(ui::tr("case.enabled"));
    m_run->setToolTip(ui::tr("case.run.title", {{"key", m_services.bridge.joinKeys("Mod+Enter")}}));
    m_stepsHeading->setText(QStringLiteral("Steps"));
    m_noSteps->setText(ui::tr("case.noSteps"));
    m_addRequest->setText(QStringLiteral(" Request …"));
    for (std::size_t i = 0; i < m_addKinds.size(); ++i) m_addKinds[i]->setText(tests::stepLabel(tests::kAddKinds[i]));
    m_loadHeading->setText(ui::tr("case.loadTests"));
    m_addLoadTest->setText(ui::tr("case.addLoadTest"));
    m_logHeading->setText(ui::tr("case.log"));
    // Only the translated parts are escaped; codeSpan() supplies the markup between them.
    m_propertiesHint->setText(ui::tr("case.properties.hint1").toHtmlEscaped() + QLatin1Char(' ') +
                              view::codeSpan(QStringLiteral("${#TestCase#name}")) +
                              ui::tr("case.properties.hint2").toHtmlEscaped());
    // Load test lines, the run button and the summary contain translated text too, and refresh()
    // builds them again. In the constructor no case is set yet, so there is nothing to refresh.
    if (!m_caseId.empty()) refresh();
}

}  // namespace quillmar::ui
