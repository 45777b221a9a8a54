/*
 * Shows one load test as a page: its name and settings for editing, a button that starts or
 * cancels the run, and the statistics with tiles, a table of steps and two charts. The id set by
 * showNode decides what is shown. User edits go through rename or editLoadTest into the workspace,
 * whose signals lead back to refresh; the store's statistics signal leads to refreshStats and
 * showStats alone. Values set by refresh must not count as edits, so the sync helpers write only
 * differences and block the signals that would store them. Language and theme changes redo the
 * fixed texts or styles first, then refresh.
 */
#include "ui/load/LoadTestView.h"

#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "ui/load/LoadChart.h"
#include "testing/TestsStore.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmar::ui {
namespace {

// The tiles in the order shown: object-name suffix.
constexpr const char* kTiles[] = {"runs", "tps", "avg", "failed", "elapsed"};
// Indexes m_tiles, so the order has to match kTiles, from which the object names are made.
enum TileIndex { Runs, Tps, Avg, Failed, Elapsed };

constexpr int kMaxUsers = 500;
constexpr int kMaxLimit = 1000000;
constexpr int kMaxRampUp = 86400;
constexpr int kMaxDelay = 3600000;
constexpr int kStepColumns = 8;

// Follows the language chosen in the program, not that of the system: 1234.56 with one decimal
// reads "1.234,6" in German and "1,234.6" otherwise.
QLocale numberLocale() {
    return model::MessageCatalogue::instance().language() == model::Language::De ? QLocale(QLocale::German, QLocale::Germany)
                                                                                  : QLocale(QLocale::English, QLocale::UnitedStates);
}

QString oneDecimal(double value) { return numberLocale().toString(value, 'f', 1); }

QString count(long long value) { return qs(model::formatCount(value, model::MessageCatalogue::instance().language())); }

// Setting a line edit's text moves the cursor and clears the undo history, so an equal text is
// left alone. No blocker is needed: the name field listens to textEdited, which only the user's
// typing emits.
void syncText(QLineEdit& field, const std::string& value) {
    const QString text = qs(value);
    if (field.text() != text) field.setText(text);
}

// Shows a stored value without storing it again. The value is clamped while still 64 bits wide, so
// narrowing to int cannot wrap. A stored 800 users appear as 500, and the blocker keeps that 500
// from reaching the workspace through valueChanged; the stored 800 stays until the user changes
// the box.
void syncValue(QSpinBox& box, std::int64_t value) {
    const int clamped = static_cast<int>(std::clamp<std::int64_t>(value, box.minimum(), box.maximum()));
    if (box.value() == clamped) return;
    const QSignalBlocker blocker(box);
    box.setValue(clamped);
}

// The range is set before the caller connects anything, so the box's move from its initial 0 to a
// minimum of 1 is not taken for an edit.
QSpinBox* numberBox(QWidget* parent, const char* name, int minimum, int maximum, int step = 1) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setMinimumHeight(controlHeight(*parent));
    box->setMinimumWidth(84);
    box->setAlignment(Qt::AlignRight);
    return box;
}

// Colours the filled part of the progress bar. A status outside the listed ones falls back to the
// highlight colour.
QColor statusColor(testing::LoadStatus status, const QPalette& palette) {
    switch (status) {
        case testing::LoadStatus::Running: return icons::statusColor(model::NodeStatus::Running, palette);
        case testing::LoadStatus::Done: return icons::statusColor(model::NodeStatus::Ok, palette);
        case testing::LoadStatus::Cancelled: return icons::statusColor(model::NodeStatus::Warn, palette);
    }
    return palette.color(QPalette::Highlight);
}

}  // namespace

LoadTestView::LoadTestView(WindowServices services, testing::TestsStore& tests, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_tests(tests) {
    QVBoxLayout* column = view::scrollingPage(this);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(24, 24);
    header->addWidget(m_icon);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("loadName"));
    m_name->setFont(scaledFont(m_name->font(), 1.5, QFont::DemiBold));
    m_name->setTextMargins(-2, 0, 0, 0);
    // Stores the name while it is being typed. refresh leaves the field alone as long as it has
    // the focus, so the cursor is not disturbed by the change coming back.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_services.workspace.rename(m_loadTestId, utf8(text)); });
    // A blank name is not taken over: leaving the field shows the stored one again.
    connect(m_name, &QLineEdit::editingFinished, this, [this] { refresh(); });
    header->addWidget(m_name, 1);
    m_start = new QPushButton(this);
    m_start->setObjectName(QStringLiteral("loadStart"));
    m_start->setCursor(Qt::PointingHandCursor);
    m_start->setMinimumHeight(controlHeight(*this));
    // The button takes the same path as the keyboard shortcut, so both start or cancel by the same
    // rules.
    connect(m_start, &QPushButton::clicked, this, [this] { sendShortcut(); });
    header->addWidget(m_start);
    column->addLayout(header);
    column->addSpacing(4);
    m_sub = view::hintLabel(this);
    m_sub->setObjectName(QStringLiteral("loadSub"));
    column->addWidget(m_sub);
    column->addSpacing(20);

    // Settings: label above each control, in one row.
    auto* settings = new QGridLayout;
    settings->setHorizontalSpacing(18);
    settings->setVerticalSpacing(4);
    // Labels fill row 0 and the controls below go into row 1 of the same columns: users, limit,
    // ramp-up, delay. retranslate relies on this order when it names the labels by index.
    for (std::size_t i = 0; i < m_settingLabels.size(); ++i) {
        m_settingLabels[i] = new QLabel(this);
        Theme::setRole(m_settingLabels[i], "muted");
        settings->addWidget(m_settingLabels[i], 0, static_cast<int>(i));
    }
    // Puts a control and its optional unit side by side in one grid cell; a null unit leaves the
    // control alone.
    const auto withUnit = [](QWidget* control, QWidget* unit) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(control);
        if (unit) row->addWidget(unit);
        return row;
    };
    m_users = numberBox(this, "loadUsers", 1, kMaxUsers);
    settings->addLayout(withUnit(m_users, nullptr), 1, 0);
    m_limit = numberBox(this, "loadLimit", 1, kMaxLimit);
    m_limitType = new QComboBox(this);
    m_limitType->setObjectName(QStringLiteral("loadLimitType"));
    m_limitType->setMinimumHeight(controlHeight(*this));
    // The positions carry the meaning: 0 is a time limit and 1 a count, both in the change handler
    // and in refresh. The visible texts are empty until retranslate fills them.
    m_limitType->addItem(QString(), QStringLiteral("time"));
    m_limitType->addItem(QString(), QStringLiteral("count"));
    settings->addLayout(withUnit(m_limit, m_limitType), 1, 1);
    // Unlike users and limit, ramp-up and delay may be 0.
    m_rampUp = numberBox(this, "loadRampUp", 0, kMaxRampUp);
    m_rampUpUnit = new QLabel(QStringLiteral("s"), this);
    Theme::setRole(m_rampUpUnit, "muted");
    settings->addLayout(withUnit(m_rampUp, m_rampUpUnit), 1, 2);
    m_delay = numberBox(this, "loadDelay", 0, kMaxDelay, 100);
    m_delayUnit = new QLabel(this);
    Theme::setRole(m_delayUnit, "muted");
    settings->addLayout(withUnit(m_delay, m_delayUnit), 1, 3);
    // The empty fifth column takes the spare width, so the settings stay together on the left.
    settings->setColumnStretch(4, 1);
    column->addLayout(settings);
    column->addSpacing(24);

    // Connected only after the ranges and items are in place: adding the first item moves the
    // combo box from index -1 to 0, which would otherwise arrive here as an edit.
    connect(m_users, &QSpinBox::valueChanged, this,
            [this](int value) { editLoadTest([value](model::LoadTest& load) { load.threads = value; }); });
    connect(m_limit, &QSpinBox::valueChanged, this,
            [this](int value) { editLoadTest([value](model::LoadTest& load) { load.limit = value; }); });
    connect(m_limitType, &QComboBox::currentIndexChanged, this, [this](int index) {
        editLoadTest([index](model::LoadTest& load) {
            load.limitType = index == 1 ? model::LimitType::Count : model::LimitType::Time;
        });
    });
    connect(m_rampUp, &QSpinBox::valueChanged, this,
            [this](int value) { editLoadTest([value](model::LoadTest& load) { load.rampUpSec = value; }); });
    connect(m_delay, &QSpinBox::valueChanged, this,
            [this](int value) { editLoadTest([value](model::LoadTest& load) { load.delayMs = value; }); });

    m_noRun = view::hintLabel(this);
    m_noRun->setObjectName(QStringLiteral("loadNoRun"));
    column->addWidget(m_noRun);

    m_statsArea = new QWidget(this);
    m_statsArea->setObjectName(QStringLiteral("loadStats"));
    auto* stats = new QVBoxLayout(m_statsArea);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setSpacing(0);
    m_progress = new QProgressBar(m_statsArea);
    m_progress->setObjectName(QStringLiteral("loadProgress"));
    // Thousandths instead of percent let the bar move in finer steps during a long run.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    stats->addWidget(m_progress);
    stats->addSpacing(16);

    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // Builds the tiles without contents; showStats fills in numbers and captions later by
    // TileIndex. The object names come from kTiles, such as "tile:runs" and "caption:runs".
    for (std::size_t i = 0; i < m_tiles.size(); ++i) {
        Tile& tile = m_tiles[i];
        tile.frame = new QFrame(m_statsArea);
        auto* tileLayout = new QVBoxLayout(tile.frame);
        tileLayout->setContentsMargins(14, 10, 14, 10);
        tileLayout->setSpacing(2);
        tile.number = new QLabel(tile.frame);
        tile.number->setObjectName(QStringLiteral("tile:%1").arg(QLatin1String(kTiles[i])));
        tile.number->setFont(scaledFont(tile.number->font(), 1.45, QFont::DemiBold));
        tile.caption = view::hintLabel(tile.frame);
        tile.caption->setObjectName(QStringLiteral("caption:%1").arg(QLatin1String(kTiles[i])));
        tile.caption->setWordWrap(false);
        tileLayout->addWidget(tile.number);
        tileLayout->addWidget(tile.caption);
        tiles->addWidget(tile.frame, 1);
    }
    stats->addLayout(tiles);
    stats->addSpacing(28);

    m_stepsHeading = view::sectionHeading(m_statsArea, QStringLiteral("Steps"));
    stats->addWidget(m_stepsHeading);
    stats->addSpacing(10);
    // Starts without rows; showStats creates them once the number of steps is known.
    m_steps = new QTableWidget(0, kStepColumns, m_statsArea);
    m_steps->setObjectName(QStringLiteral("loadSteps"));
    m_steps->verticalHeader()->hide();
    m_steps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_steps->setSelectionMode(QAbstractItemView::NoSelection);
    m_steps->setFocusPolicy(Qt::NoFocus);
    m_steps->setShowGrid(false);
    m_steps->setAlternatingRowColors(true);
    // The table never scrolls by itself: showStats makes it as high as its rows, and the page
    // around it scrolls instead.
    m_steps->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_steps->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_steps->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call for all columns, which it overrides: the step names take the width
    // that the numbers leave over.
    m_steps->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_steps->horizontalHeader()->setHighlightSections(false);
    stats->addWidget(m_steps);
    stats->addSpacing(6);
    m_msHint = view::hintLabel(m_statsArea);
    stats->addWidget(m_msHint);
    stats->addSpacing(28);

    m_runsChart = new LoadChart(loadchart::Mode::Runs, m_statsArea);
    m_runsChart->setObjectName(QStringLiteral("chart:runs"));
    stats->addWidget(m_runsChart);
    stats->addSpacing(24);
    m_avgChart = new LoadChart(loadchart::Mode::Avg, m_statsArea);
    m_avgChart->setObjectName(QStringLiteral("chart:avg"));
    stats->addWidget(m_avgChart);
    column->addWidget(m_statsArea);
    column->addStretch(1);

    // Changes made elsewhere, including the renaming or removal of this load test, reach the page
    // through these signals.
    model::Workspace& workspace = m_services.workspace;
    connect(&workspace, &model::Workspace::projectChanged, this, [this] { refresh(); });
    connect(&workspace, &model::Workspace::entriesChanged, this, [this] { refresh(); });
    // Any start or end of a run matters here, not only of this load test: another active run
    // disables the start button.
    connect(&m_tests, &testing::TestsStore::activeChanged, this, [this] { refresh(); });
    // The store reports statistics for any load test by id. Only those of the one shown are drawn,
    // and the name and settings are not touched, as these updates come often during a run.
    connect(&m_tests, &testing::TestsStore::loadStatsChanged, this, [this](const std::string& id) {
        if (id == m_loadTestId) refreshStats();
    });
    // retranslate covers the texts that do not depend on the load test; refresh must follow for
    // the button, the subtitle, the tiles and the numbers, whose separators change with the
    // language.
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this, [this] {
        retranslate();
        refresh();
    });
    // restyle covers the fixed styles; refresh then redoes the button's icon and colours and, if
    // there are statistics, the progress bar and the error cells.
    connect(Theme::instance(), &Theme::changed, this, [this] {
        restyle();
        refresh();
    });
    // No load test is chosen yet, so refresh leaves the page in its empty state until showNode is
    // called.
    retranslate();
    restyle();
    refresh();
}

LoadTestView::~LoadTestView() = default;

// An empty id, or one that is no load test, is allowed and gives the empty page.
void LoadTestView::showNode(const std::string& loadTestId) {
    m_loadTestId = loadTestId;
    refresh();
}

// True only if the active run belongs to the load test shown. A run of something else does not
// count, so this page never offers to cancel it.
bool LoadTestView::runningHere() const {
    return m_tests.active() && !m_loadTestId.empty() && m_tests.active()->id == m_loadTestId;
}

// One action for both states: cancels the run of this load test, otherwise starts one.
void LoadTestView::sendShortcut() {
    if (runningHere()) {
        m_tests.cancel();
        return;
    }
    // The button's state doubles as the condition for the shortcut: refresh disables it while
    // another run is active or when the test case has no steps, and the shortcut then does
    // nothing.
    if (m_start->isEnabled()) start();
}

void LoadTestView::start() {
    // The store refuses a second run itself; the statistics arrive through its signals.
    m_tests.runLoad(m_loadTestId);
}

// Applies one change to a copy of the stored load test and writes the copy back only if it
// differs, so setting a value it already has causes no edit in the workspace. The type parameter
// lets the handlers pass their small lambdas directly.
template <typename Change>
void LoadTestView::editLoadTest(Change change) {
    if (m_loadTestId.empty()) return;
    const auto node = m_services.workspace.node(m_loadTestId);
    // The node may have been removed or the id may name another kind; the loadTest pointer is used
    // only after this check.
    if (!node || node->kind != model::NodeKind::LoadTest) return;
    model::LoadTest edited = *node->loadTest;
    change(edited);
    if (edited == *node->loadTest) return;
    m_services.workspace.edit(m_loadTestId, [&](const model::EditableNode& target) {
        // The kind is checked again on the node that is handed over for writing, before its
        // pointer is followed.
        if (target.kind == model::NodeKind::LoadTest) *target.loadTest = edited;
    });
}

// Brings the whole page in line with the workspace and the store. It may be called at any time and
// as often as needed, since the fields are written only where they differ.
void LoadTestView::refresh() {
    const auto node = m_loadTestId.empty() ? std::nullopt : m_services.workspace.node(m_loadTestId);
    if (!node || node->kind != model::NodeKind::LoadTest) {
        // Nothing valid to show: starting is disabled and the statistics give way to the hint.
        // Changes to the settings are dropped by editLoadTest, which makes the same check.
        m_name->clear();
        m_sub->clear();
        m_start->setEnabled(false);
        m_statsArea->hide();
        m_noRun->show();
        return;
    }
    const model::LoadTest& load = *node->loadTest;
    // Not while the user types: a blank name is not stored and would be put back at once.
    if (!m_name->hasFocus()) syncText(*m_name, load.name);
    m_sub->setText(ui::tr("load.sub", {{"name", node->testCase->name}}));
    syncValue(*m_users, load.threads);
    syncValue(*m_limit, load.limit);
    syncValue(*m_rampUp, load.rampUpSec);
    syncValue(*m_delay, load.delayMs);
    const int typeIndex = load.limitType == model::LimitType::Count ? 1 : 0;
    if (m_limitType->currentIndex() != typeIndex) {
        // Showing the stored limit type must not come back through currentIndexChanged as an edit.
        const QSignalBlocker blocker(m_limitType);
        m_limitType->setCurrentIndex(typeIndex);
    }

    const bool here = runningHere();
    // The settings are locked while this load test runs and are released by the refresh that
    // follows the end of the run.
    for (QWidget* control : std::initializer_list<QWidget*>{m_users, m_limit, m_limitType, m_rampUp, m_delay}) {
        control->setEnabled(!here);
    }
    if (here) {
        m_start->setText(ui::tr("common.cancel"));
        m_start->setIcon(icons::icon("stop"));
        m_start->setToolTip(QString());
        // During its own run the button has to stay usable, as it is then the way to cancel.
        m_start->setEnabled(true);
    } else {
        m_start->setText(ui::tr("load.start"));
        m_start->setIcon(icons::icon("run", Theme::current().accentText));
        m_start->setToolTip(ui::tr("load.start.title", {{"key", m_services.bridge.joinKeys("Mod+Enter")}}));
        // Another active run blocks the start, and so does a test case without steps, which would
        // have nothing to run.
        m_start->setEnabled(!m_tests.running() && !node->testCase->steps.empty());
    }
    // The style depends on both the running state and the palette, so it is built anew each time:
    // primary to start, secondary to cancel.
    m_start->setStyleSheet(
        buttonStyleSheet(here ? model::ButtonStyle::Secondary : model::ButtonStyle::Primary, QGuiApplication::palette()));
    refreshStats();
}

// The hint and the statistics area exclude each other. A null pointer means that the store has no
// statistics for this load test; a pointer is used only within this call and not kept.
void LoadTestView::refreshStats() {
    const testing::LoadStats* stats = m_loadTestId.empty() ? nullptr : m_tests.loadStats(m_loadTestId);
    m_noRun->setVisible(!stats);
    m_statsArea->setVisible(stats != nullptr);
    if (stats) showStats(*stats);
}

// Fills the statistics area from one snapshot. It needs the node as well, because the progress is
// measured against the limit stored there.
void LoadTestView::showStats(const testing::LoadStats& stats) {
    const auto node = m_services.workspace.node(m_loadTestId);
    if (!node || node->kind != model::NodeKind::LoadTest) return;
    const model::LoadTest& load = *node->loadTest;

    double filled = 0;
    if (load.limitType == model::LimitType::Time) {
        // The limit is in seconds and the elapsed time in milliseconds: 15000 ms of a 60 s limit
        // give 0.25 and so 250 on the bar. A limit of 0 counts as reached and avoids the division.
        filled = load.limit > 0 ? static_cast<double>(stats.elapsedMs) / (static_cast<double>(load.limit) * 1000.0) : 1.0;
    } else {
        // With a count limit the finished runs are compared: 30 of 120 also give 0.25. The divisor
        // is at least 1.
        filled = static_cast<double>(stats.runs) / static_cast<double>(std::max<std::int64_t>(1, load.limit));
    }
    // A run can go past its limit, for instance while its last requests finish; the clamp keeps
    // the bar full instead of passing a value out of range.
    m_progress->setValue(static_cast<int>(std::lround(std::clamp(filled, 0.0, 1.0) * 1000)));
    const Theme::Colors& colors = Theme::current();
    m_progress->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; }"
                                             " QProgressBar::chunk { border-radius: 3px; background: %2; }")
                                  .arg(cssColor(colors.divider), cssColor(statusColor(stats.status, QGuiApplication::palette()))));
    m_progress->setProperty("status", qs(testing::loadStatusName(stats.status)));

    // Failed runs in percent of all runs: 3 of 40 give 7.5. Before the first run has finished the
    // rate is 0, not a division by zero.
    const double rate = stats.runs > 0 ? static_cast<double>(stats.failedRuns) / static_cast<double>(stats.runs) * 100 : 0;
    m_tiles[Runs].number->setText(count(stats.runs));
    m_tiles[Runs].caption->setText(ui::tr("load.tile.runs"));
    m_tiles[Tps].number->setText(oneDecimal(stats.tps));
    m_tiles[Tps].caption->setText(ui::tr("load.tile.perSecond"));
    m_tiles[Avg].number->setText(count(stats.avgRunMs) + QStringLiteral(" ms"));
    m_tiles[Avg].caption->setText(ui::tr("load.tile.avg"));
    m_tiles[Failed].number->setText(count(stats.failedRuns));
    m_tiles[Failed].caption->setText(ui::tr("load.tile.failed", {{"rate", utf8(oneDecimal(rate))}}));
    m_tiles[Elapsed].number->setText(oneDecimal(static_cast<double>(stats.elapsedMs) / 1000.0) + QStringLiteral(" s"));
    // During a run the caption below the time tells how many users are active; afterwards it tells
    // how the run ended.
    switch (stats.status) {
        case testing::LoadStatus::Running:
            m_tiles[Elapsed].caption->setText(ui::tr("load.tile.active", {{"n", std::to_string(stats.activeUsers)}}));
            break;
        case testing::LoadStatus::Cancelled: m_tiles[Elapsed].caption->setText(ui::tr("load.tile.cancelled")); break;
        case testing::LoadStatus::Done: m_tiles[Elapsed].caption->setText(ui::tr("load.tile.done")); break;
    }
    const bool bad = stats.failedRuns > 0;
    // restyle reads this property, so it has to be set first. Style sheets are expensive to apply,
    // hence only when the mark changes; an unset property reads as false, which suits a tile not
    // yet marked.
    if (m_tiles[Failed].frame->property("bad").toBool() != bad) {
        m_tiles[Failed].frame->setProperty("bad", bad);
        restyle();
    }

    // The table keeps its items and only changes their texts: it is refreshed twice a second.
    const int rows = static_cast<int>(stats.steps.size());
    // Only a different number of steps rebuilds the cells. The table owns its items, and setItem
    // deletes the one it replaces.
    if (m_steps->rowCount() != rows) {
        m_steps->setRowCount(rows);
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < kStepColumns; ++col) {
                auto* item = new QTableWidgetItem;
                item->setTextAlignment(col == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignRight | Qt::AlignVCenter));
                m_steps->setItem(row, col, item);
            }
        }
        // Header, rows and both frame edges add up to the full height: with a header of 30, four
        // rows of 30 and a frame of 1 that is 152. The scroll bars are off, so a smaller height
        // would hide rows.
        const int height = m_steps->horizontalHeader()->sizeHint().height() +
                           rows * m_steps->verticalHeader()->defaultSectionSize() + 2 * m_steps->frameWidth();
        m_steps->setFixedHeight(height);
    }
    const QColor badColor = icons::statusColor(model::NodeStatus::Bad, QGuiApplication::palette());
    for (int row = 0; row < rows; ++row) {
        const testing::LoadStepStats& step = stats.steps[static_cast<std::size_t>(row)];
        // The order has to match the header labels in retranslate, with the errors last, as the
        // marking below takes the last column.
        const std::array<QString, kStepColumns> cells{qs(step.name),     count(step.count), count(step.min),
                                                      count(step.avg),   count(step.p90),   count(step.max),
                                                      count(step.last), count(step.errors)};
        for (int col = 0; col < kStepColumns; ++col) {
            QTableWidgetItem* item = m_steps->item(row, col);
            // Equal texts are skipped, since a changed item makes the table repaint and measure
            // its columns again.
            if (item->text() != cells[static_cast<std::size_t>(col)]) item->setText(cells[static_cast<std::size_t>(col)]);
        }
        // Set on every pass and in both directions, so that a new run without errors loses the
        // red, bold mark of the one before and a theme change takes effect. The flag under
        // UserRole holds the same state as data.
        QTableWidgetItem* errors = m_steps->item(row, kStepColumns - 1);
        errors->setData(Qt::UserRole, step.errors > 0);
        errors->setForeground(step.errors > 0 ? QBrush(badColor) : QBrush());
        QFont font = errors->font();
        font.setWeight(step.errors > 0 ? QFont::DemiBold : QFont::Normal);
        errors->setFont(font);
    }

    // A single second gives neither a line nor a comparison, so the charts appear from the second
    // one on. Both get the same timeline and pick their own values from it.
    const bool charts = stats.timeline.size() > 1;
    m_runsChart->setVisible(charts);
    m_avgChart->setVisible(charts);
    if (charts) {
        m_runsChart->setPoints(stats.timeline);
        m_avgChart->setPoints(stats.timeline);
    }
}

// Sets the texts that depend on the language alone. Those that also depend on the load test or its
// run are set by refresh, which therefore follows each call of this.
void LoadTestView::retranslate() {
    m_name->setPlaceholderText(ui::tr("load.name"));
    m_settingLabels[0]->setText(ui::tr("load.users"));
    m_settingLabels[1]->setText(ui::tr("load.limit"));
    m_settingLabels[2]->setText(ui::tr("load.rampUp"));
    m_settingLabels[3]->setText(ui::tr("load.delay"));
    // Changing an item's text leaves the current index as it is, so this does not count as an edit
    // of the limit type.
    m_limitType->setItemText(0, ui::tr("load.limit.time"));
    m_limitType->setItemText(1, ui::tr("load.limit.count"));
    m_delayUnit->setText(ui::tr("load.delay.unit"));
    m_noRun->setText(ui::tr("load.noRun"));
    m_msHint->setText(ui::tr("load.ms"));
    // "Step", "Min", "Ø", "90 %" and "Max" read the same in both languages.
    m_steps->setHorizontalHeaderLabels({QStringLiteral("Step"), ui::tr("assertions.count"), QStringLiteral("Min"),
                                        QStringLiteral("Ø"), QStringLiteral("90 %"), QStringLiteral("Max"),
                                        ui::tr("load.col.last"), ui::tr("load.col.errors")});
    // The header items exist only once setHorizontalHeaderLabels has created them. Their alignment
    // follows that of the cells: names left, numbers right.
    m_steps->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int col = 1; col < kStepColumns; ++col) {
        m_steps->horizontalHeaderItem(col)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    m_runsChart->setTitle(ui::tr("load.chart.runs"));
    m_avgChart->setTitle(ui::tr("load.chart.avg"));
    // The charts do not listen for the language themselves; their legend and caption are renewed
    // from here.
    m_runsChart->retranslate();
    m_avgChart->retranslate();
}

// Applies the colours of the current theme. It runs on a theme change and also from showStats when
// the mark for failed runs changes, so it must read that mark from the tile and not assume it.
void LoadTestView::restyle() {
    const Theme::Colors& colors = Theme::current();
    // A label holds a finished picture, so the icon has to be drawn again for a new theme.
    m_icon->setPixmap(icons::icon("gauge").pixmap(QSize(22, 22)));
    // The name looks like a heading until it is hovered or focused. Its bottom border is there all
    // the time but transparent, so the text does not jump when the line appears.
    m_name->setStyleSheet(QStringLiteral("QLineEdit#loadName { background: transparent; border: none;"
                                         " border-bottom: 1px solid transparent; border-radius: 0px;"
                                         " padding: 1px 0px; }"
                                         " QLineEdit#loadName:hover { border-bottom-color: %1; }"
                                         " QLineEdit#loadName:focus { border-bottom-color: %2; }")
                              .arg(cssColor(colors.divider), cssColor(colors.accent)));
    const QColor bad = icons::statusColor(model::NodeStatus::Bad, QGuiApplication::palette());
    for (Tile& tile : m_tiles) {
        const bool marked = tile.frame->property("bad").toBool();
        // The leading dot limits the rule to plain QFrame objects. QLabel derives from QFrame, so
        // without the dot the number and caption inside the tile would get a border and background
        // of their own.
        tile.frame->setStyleSheet(
            QStringLiteral(".QFrame { background-color: %1; border: 1px solid %2; border-radius: 8px; }")
                .arg(cssColor(marked ? blend(colors.alternateBackground, bad, 0.10) : colors.alternateBackground),
                     cssColor(marked ? bad : colors.divider)));
        // An empty style sheet gives the number its normal text colour back once the tile is no
        // longer marked.
        tile.number->setStyleSheet(marked ? QStringLiteral("color: %1;").arg(cssColor(bad)) : QString());
    }
    m_steps->setStyleSheet(QStringLiteral("QTableWidget { border: 1px solid %1; border-radius: 6px; }")
                               .arg(cssColor(colors.divider)));
}

}  // namespace quillmar::ui
