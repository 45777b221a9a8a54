/*
 * Shows the request log of one mock service as rows, with the details of the selected entry below.
 * The panel holds no log entries of its own: it remembers the mock's id and the selected entry's
 * id and reads the store again when it draws. Changes of the log, the running state, the theme or
 * the language lead to refresh, which rebuilds the rows, restores the selection by id and ends in
 * showSelected. Choosing another row or tab goes to showSelected directly, so the rows stay as
 * they are.
 */
#include "ui/mock/MockLogPanel.h"

#include "mock/MockLogText.h"
#include "model/Messages.h"
#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "ui/mock/MockPieces.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

// Role under which column 0 of a row carries its entry's id, the link from a row back to the log.
constexpr int kEntryRole = Qt::UserRole + 1;
constexpr int kVisibleRows = 8;

}  // namespace

MockLogPanel::MockLogPanel(WindowServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* head = new QHBoxLayout;
    m_heading = view::sectionHeading(this);
    m_clear = mockview::button(this, "remove", "clearLog");
    connect(m_clear, &QPushButton::clicked, this, [this] { m_services.mocks.clearLog(m_mockId); });
    head->addWidget(m_heading);
    head->addStretch();
    head->addWidget(m_clear);
    column->addLayout(head);

    m_empty = view::hintLabel(this);
    m_empty->setObjectName(QStringLiteral("noRequests"));
    column->addWidget(m_empty);

    m_rows = new QTreeWidget(this);
    m_rows->setObjectName(QStringLiteral("logRows"));
    m_rows->setRootIsDecorated(false);
    m_rows->setUniformRowHeights(true);
    m_rows->setAllColumnsShowFocus(true);
    m_rows->setColumnCount(5);
    m_rows->setHeaderHidden(true);
    m_rows->header()->setStretchLastSection(true);
    m_rows->setMinimumHeight(m_rows->fontMetrics().height() * kVisibleRows);
    // The item is null when no row is current; the id 0 then stands for "nothing selected".
    connect(m_rows, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        m_selectedEntry = item ? item->data(0, kEntryRole).toULongLong() : 0;
        showSelected();
    });
    column->addWidget(m_rows);

    m_detail = new QWidget(this);
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, 4, 0, 0);
    detail->setSpacing(6);
    m_tabs = new QTabBar(m_detail);
    m_tabs->setObjectName(QStringLiteral("logTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->addTab(QStringLiteral("Request"));
    m_tabs->addTab(QStringLiteral("Response"));
    // Connected after the tabs are in place: the first addTab on an empty bar changes the current
    // index, and showSelected would then run before the labels below exist.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { showSelected(); });
    m_summary = view::hintLabel(m_detail);
    m_summary->setObjectName(QStringLiteral("logSummary"));
    m_error = new QLabel(m_detail);
    m_error->setObjectName(QStringLiteral("logError"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_lines = view::hintLabel(m_detail);
    m_lines->setObjectName(QStringLiteral("logLines"));
    m_text = new QPlainTextEdit(m_detail);
    m_text->setObjectName(QStringLiteral("logText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_text->setMinimumHeight(220);
    detail->addWidget(m_tabs);
    detail->addWidget(m_summary);
    detail->addWidget(m_error);
    detail->addWidget(m_lines);
    detail->addWidget(m_text, 1);
    column->addWidget(m_detail, 1);

    const auto restyle = [this] {
        m_clear->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Secondary, palette()));
        m_error->setStyleSheet(
            QStringLiteral("QLabel { color: %1; }").arg(errorAccentColor(palette()).name()));
        // Failed rows carry their colour in the items themselves, so a new palette reaches them
        // only when the rows are rebuilt.
        refresh();
    };
    // Must come after the widgets are made, because the refresh inside it writes to the rows, the
    // hint and the detail area.
    restyle();
    connect(Theme::instance(), &Theme::changed, this, restyle);
    connect(&m_services.mocks, &mock::Mocks::logChanged, this, [this](const std::string& id) {
        if (id == m_mockId) refresh();
    });
    // The hint for an empty log depends on whether the mock runs, so this signal matters even when
    // no entry has changed.
    connect(&m_services.mocks, &mock::Mocks::runningChanged, this, [this](const std::string& id) {
        if (id == m_mockId) refresh();
    });
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this, [this] {
        retranslate();
        refresh();
    });
    retranslate();
}

void MockLogPanel::showMock(const std::string& mockId) {
    // The selected id belongs to the log of the mock shown so far, so a switch to another mock
    // drops it. Showing the same mock again keeps the selection.
    if (mockId != m_mockId) m_selectedEntry = 0;
    m_mockId = mockId;
    refresh();
}

void MockLogPanel::refresh() {
    const auto& log = m_services.mocks.log(m_mockId);
    const bool running = m_services.mocks.isRunning(m_mockId);
    m_empty->setText(ui::tr(running ? "mock.noRequests" : "mock.noRequests.start"));
    m_empty->setVisible(log.empty());
    m_rows->setVisible(!log.empty());
    m_clear->setEnabled(!log.empty());
    // Without the blocker, clear() could fire currentItemChanged with no item, and the handler
    // would set m_selectedEntry to 0 before the loop below looks for it. As the handler stays
    // silent, this method has to store the final selection and call showSelected itself.
    const QSignalBlocker block(m_rows);
    m_rows->clear();
    QTreeWidgetItem* selected = nullptr;
    const QColor failed = errorAccentColor(palette());
    for (const mock::MockLogEntry& entry : log) {
        auto* item = new QTreeWidgetItem(m_rows);
        item->setText(0, QDateTime::fromMSecsSinceEpoch(entry.time).toString(QStringLiteral("HH:mm:ss")));
        item->setText(1, qs(entry.method));
        item->setText(2, qs(entry.path));
        item->setText(3, QString::number(entry.status));
        item->setText(4, qs(mock::outcomeText(entry)));
        item->setData(0, kEntryRole, QVariant::fromValue<qulonglong>(entry.id));
        if (mock::isFailedEntry(entry)) {
            for (int column = 0; column < m_rows->columnCount(); ++column)
                item->setForeground(column, failed);
        }
        if (entry.id == m_selectedEntry) selected = item;
    }
    // With five columns this fits columns 0 to 3 to their contents; column 4 stretches over the
    // remaining width.
    for (int column = 0; column < m_rows->columnCount() - 1; ++column) m_rows->resizeColumnToContents(column);
    if (!selected && !log.empty()) selected = m_rows->topLevelItem(0);  // the newest shows at once
    // A selected entry that has left the log has been replaced by the first row at this point.
    // With an empty log there is no row to take, so the id falls back to 0 and the detail area
    // hides.
    if (selected) {
        m_rows->setCurrentItem(selected);
        m_selectedEntry = selected->data(0, kEntryRole).toULongLong();
    } else {
        m_selectedEntry = 0;
    }
    showSelected();
}

void MockLogPanel::showSelected() {
    // The entry is looked up by id on each call instead of being kept as a pointer between calls,
    // since the log can change in the meantime. An id without a match hides the detail area and
    // leaves its old texts in place.
    const mock::MockLogEntry* shown = nullptr;
    for (const mock::MockLogEntry& entry : m_services.mocks.log(m_mockId))
        if (entry.id == m_selectedEntry) shown = &entry;
    m_detail->setVisible(shown != nullptr);
    if (!shown) return;
    // Missing parts leave no stray separator: an operation "ping" with no reason and 12 ms gives
    // "ping · 12 ms". The duration is added in any case, so the line is not empty.
    QStringList summary;
    if (shown->operation) summary << qs(*shown->operation);
    if (!shown->reason.empty()) summary << qs(shown->reason);
    summary << QString::number(shown->durationMs) + QStringLiteral(" ms");
    m_summary->setText(summary.join(QStringLiteral(" · ")));
    m_error->setText(shown->error ? qs(*shown->error) : QString());
    m_error->setVisible(shown->error.has_value());
    QStringList lines;
    for (const mock::DispatchLog& line : shown->logs)
        lines << qs(line.level) + QStringLiteral(": ") + qs(line.message);
    m_lines->setText(lines.join(QLatin1Char('\n')));
    m_lines->setVisible(!lines.isEmpty());
    // Index 1 is the response because of the order of the addTab calls in the constructor;
    // reordering the tabs would swap the texts.
    const std::string text =
        m_tabs->currentIndex() == 1 ? mock::responseText(*shown) : mock::requestText(*shown);
    m_text->setPlainText(qs(text));
}

void MockLogPanel::retranslate() {
    m_heading->setText(ui::tr("mock.log"));
    m_clear->setText(ui::tr("mock.clearLog"));
}

}  // namespace quillmar::ui
