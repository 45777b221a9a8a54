/*
 * Shows one test suite as a page and starts or cancels its run. The constructor builds the widgets
 * once, showNode sets the suite id, and refresh then refills the page from the workspace node and
 * the results in the tests store. User changes go to the workspace or the store rather than
 * staying in the widgets. Change signals lead back to refresh, but only while the page is visible,
 * so a page that was hidden gets current content through showNode. The tests store is optional:
 * without it the page shows the suite but runs nothing.
 */
#include "ui/tests/TestSuiteView.h"

#include "ui/common/Icons.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "ui/project/PropertyTable.h"
#include "ui/tests/TestLook.h"
#include "model/Messages.h"
#include "testing/TestsStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar::ui {

namespace {

// The case's status icon and the test case icon side by side.
QIcon caseIcon(std::optional<testing::RunStatus> status, const QPalette& palette) {
    // The pixmap has 72 by 32 device pixels at a ratio of 2, so the painting below works in a 36
    // by 16 area. The case icon starts at x 20, which leaves a gap of 6 after a status icon of
    // size 14.
    QPixmap pixmap(QSize(36, 16) * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so it is cleared before the icons are drawn with their
    // transparent parts.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.drawPixmap(0, 1, tests::statusPixmap(status, palette, 14));
    icons::icon("testCase").paint(&painter, QRect(20, 0, 16, 16));
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

TestSuiteView::TestSuiteView(WindowServices services, QWidget* parent) : QWidget(parent), m_services(services) {
    QVBoxLayout* column = view::scrollingPage(this);
    const tests::TitleAndRun header = tests::titleAndRunHeader(*this, m_services.workspace, m_suiteId, QStringLiteral("suite"));
    m_name = header.name;
    m_run = header.run;
    // The button both starts and cancels; send decides which from the store's state at the time of
    // the click.
    QObject::connect(m_run, &QPushButton::clicked, this, [this] { send(); });
    column->addLayout(header.layout);

    m_summary = new QWidget(this);
    auto* summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(0, 4, 0, 4);
    m_summaryIcon = new QLabel(m_summary);
    summary->addWidget(m_summaryIcon);
    m_summaryText = new QLabel(m_summary);
    m_summaryText->setObjectName(QStringLiteral("suiteSummary"));
    summary->addWidget(m_summaryText, 1);
    column->addWidget(m_summary);

    m_casesHeading = view::sectionHeading(this);
    m_casesHeading->setContentsMargins(0, 14, 0, 2);
    column->addWidget(m_casesHeading);
    m_cases = new QListWidget(this);
    m_cases->setObjectName(QStringLiteral("suiteCases"));
    m_cases->setIconSize(QSize(36, 16));
    m_cases->setFrameShape(QFrame::NoFrame);
    // The row carries its case id in UserRole, set in refresh, so the click does not depend on row
    // order.
    QObject::connect(m_cases, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_services.workspace.select(utf8(item->data(Qt::UserRole).toString()));
    });
    column->addWidget(m_cases);
    m_noCases = view::hintLabel(this);
    m_noCases->setObjectName(QStringLiteral("suiteNoCases"));
    column->addWidget(m_noCases);
    m_addCase = new QPushButton(icons::icon("add"), QString(), this);
    m_addCase->setObjectName(QStringLiteral("addCase"));
    QObject::connect(m_addCase, &QPushButton::clicked, this, [this] {
        if (m_services.tests) m_services.tests->addCase(m_suiteId);
    });
    column->addWidget(m_addCase, 0, Qt::AlignLeft);

    auto* propertiesHeading = view::sectionHeading(this, QStringLiteral("Properties"));
    propertiesHeading->setContentsMargins(0, 14, 0, 2);
    column->addWidget(propertiesHeading);
    m_propertiesHint = view::hintLabel(this, {}, true);
    column->addWidget(m_propertiesHint);
    m_properties = new PropertyTable(this);
    m_properties->setObjectName(QStringLiteral("suiteProperties"));
    QObject::connect(m_properties, &PropertyTable::edited, this, [this](const std::vector<model::Property>& properties) {
        // A list equal to the suite's own is dropped here, so the workspace gets no edit that
        // changes nothing.
        const auto node = m_services.workspace.node(m_suiteId);
        if (!node || !node->suite || node->suite->properties == properties) return;
        // The properties are captured by reference, so the callback may only run before this slot
        // returns.
        m_services.workspace.edit(m_suiteId, [&properties](const model::EditableNode& editable) {
            if (editable.suite) editable.suite->properties = properties;
        });
    });
    column->addWidget(m_properties);
    column->addStretch();

    QObject::connect(&m_services.workspace, &model::Workspace::projectChanged, this, [this] {
        if (isVisible()) refresh();
    });
    if (m_services.tests) {
        QObject::connect(m_services.tests, &testing::TestsStore::caseResultChanged, this, [this] {
            if (isVisible()) refresh();
        });
        QObject::connect(m_services.tests, &testing::TestsStore::suiteResultChanged, this, [this] {
            if (isVisible()) refresh();
        });
        QObject::connect(m_services.tests, &testing::TestsStore::activeChanged, this, [this] {
            if (isVisible()) refresh();
        });
    }
    QObject::connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
                     [this] { retranslate(); });
    // Sets the first texts. The suite id is still empty here, so this call does not reach refresh.
    retranslate();
}

void TestSuiteView::showNode(const std::string& suiteId) {
    m_suiteId = suiteId;
    refresh();
}

void TestSuiteView::send() {
    testing::TestsStore* tests = m_services.tests;
    if (!tests) return;
    // Only the run of this very suite is cancelled from here; a run of another node is left alone.
    if (tests->active() && tests->active()->id == m_suiteId) {
        tests->cancel();
        return;
    }
    // The row count comes from the last refresh, so a suite shown without cases is not started.
    if (!tests->running() && m_cases->count() > 0) tests->runSuite(m_suiteId);
}

void TestSuiteView::refresh() {
    // If the id no longer leads to a suite, the page keeps what it showed before.
    const auto node = m_services.workspace.node(m_suiteId);
    if (!node || !node->suite) return;
    const model::TestSuite& suite = *node->suite;
    testing::TestsStore* tests = m_services.tests;
    // While the user types, the field is left alone, because setting the text would move the
    // cursor to the end.
    if (!m_name->hasFocus()) m_name->setText(qs(suite.name));
    const bool activeHere = tests && tests->active() && tests->active()->id == m_suiteId;
    const bool anyRunning = tests && tests->running();
    m_run->setText(ui::tr(activeHere ? "common.cancel" : "suite.runAll"));
    m_run->setIcon(icons::icon(activeHere ? "stop" : "run"));
    // Cancel stays available while this suite runs. Otherwise the button needs an idle store and
    // at least one case.
    m_run->setEnabled(activeHere || (!anyRunning && !suite.testCases.empty()));

    const auto result = tests ? tests->suiteResult(m_suiteId) : nullptr;
    // During a run of this suite the previous summary is hidden, so an old result does not stand
    // beside the running state.
    m_summary->setVisible(result && !activeHere);
    if (result && !activeHere) {
        tests::setStatusIcon(*m_summaryIcon, result->status);
        // Cases without a result count in the total but not as passed: one passed, one failed and
        // one null entry give 1 of 3.
        int ok = 0;
        for (const auto& caseResult : result->cases) {
            if (caseResult && caseResult->status == testing::RunStatus::Passed) ++ok;
        }
        // A status other than passed or failed gets the cancelled text.
        const QString head = result->status == testing::RunStatus::Passed   ? ui::tr("suite.allPassed")
                             : result->status == testing::RunStatus::Failed ? tests::statusText(testing::RunStatus::Failed)
                                                                            : tests::statusText(testing::RunStatus::Cancelled);
        // The label shows rich text, so both parts are escaped. They go in through one arg call,
        // so a "%2" inside the first is not replaced.
        m_summaryText->setText(QStringLiteral("<b>%1</b> &nbsp; %2").arg(
            head.toHtmlEscaped(),
            ui::tr("suite.summary", {{"ok", std::to_string(ok)},
                                     {"total", std::to_string(result->cases.size())},
                                     {"time", utf8(tests::durationText(result->timeMs))}})
                .toHtmlEscaped()));
    }

    m_cases->clear();
    for (const model::TestCase& testCase : suite.testCases) {
        const auto caseResult = tests ? tests->caseResult(testCase.id) : nullptr;
        std::optional<testing::RunStatus> status;
        // The active run comes first, then a stored result that is not pending; otherwise the
        // status stays empty. While the whole suite runs, the active id is the suite's, so the
        // rows rely on the stored results.
        if (tests && tests->active() && tests->active()->id == testCase.id) status = testing::RunStatus::Running;
        if (!status && caseResult && caseResult->status != testing::RunStatus::Pending) status = caseResult->status;
        QString text = qs(testCase.name) + QStringLiteral("   ") +
                       qs(model::MessageCatalogue::instance().countText("count.steps", static_cast<long long>(testCase.steps.size())));
        if (caseResult && caseResult->timeMs > 0) text += QStringLiteral("   ") + tests::durationText(caseResult->timeMs);
        auto* item = new QListWidgetItem(caseIcon(status, palette()), text, m_cases);
        item->setData(Qt::UserRole, qs(testCase.id));
        if (testCase.disabled) item->setForeground(palette().color(QPalette::PlaceholderText));
    }
    // The height allows 28 pixels a row plus 4, so three cases give 88. It follows the case count
    // and has to be set again after each refill.
    m_cases->setFixedHeight(static_cast<int>(suite.testCases.size()) * 28 + 4);
    m_cases->setVisible(!suite.testCases.empty());
    m_noCases->setVisible(suite.testCases.empty());
    m_properties->setProperties(suite.properties);
}

void TestSuiteView::retranslate() {
    m_name->setPlaceholderText(ui::tr("suite.name"));
    m_run->setToolTip(ui::tr("suite.runAll.title", {{"key", m_services.bridge.joinKeys("Mod+Enter")}}));
    m_casesHeading->setText(ui::tr("project.stats.testCases.title"));
    m_noCases->setText(ui::tr("suite.noCases"));
    m_addCase->setText(ui::tr("suite.addCase"));
    m_propertiesHint->setText(ui::tr("suite.properties.hint").toHtmlEscaped() + QLatin1Char(' ') +
                              view::codeSpan(QStringLiteral("${#TestSuite#name}")));
    // The run button, the summary and the step counts get their translated text in refresh, so a
    // language change has to go through it too.
    if (!m_suiteId.empty()) refresh();
}

}  // namespace quillmar::ui
