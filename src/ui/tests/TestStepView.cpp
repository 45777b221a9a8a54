/*
 * Builds one widget that edits a test step and shows its last run, with a stacked body holding a
 * page for each step kind. The pages are created once in the constructor; refresh() reads the step
 * from the workspace, picks its page and fills it, then refreshResult() adds what the tests store
 * knows. Changes to the step's content go the other way through editStep(), and the workspace's
 * projectChanged signal brings them back to refresh(). That loop stays quiet because unchanged
 * steps are not written and editors that already match are not refilled. m_builtFor remembers what
 * the goto and script pages were last built for.
 */
#include "ui/tests/TestStepView.h"

#include "ui/common/Icons.h"
#include "ui/common/UiText.h"
#include "ui/common/Theme.h"
#include "ui/common/ViewLook.h"
#include "ui/editor/CodeEditor.h"
#include "ui/editor/Scintilla.h"
// The same keyword workaround as in Scintilla.h for the completion lists.
#define slots Q_SLOTS
#define signals Q_SIGNALS
#include <Qsci/qsciapis.h>
#undef slots
#undef signals
#include "ui/project/PropertyTable.h"
#include "ui/request/RequestPieces.h"
#include "ui/request/ResponseView.h"
#include "ui/tests/AssertionsPanel.h"
#include "ui/tests/TestLook.h"
#include "ui/tests/TransferEditor.h"
#include "model/Messages.h"
#include "testing/TestsStore.h"


#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace quillmar::ui {

namespace {

// What completion offers in a script: the objects of the script API and their functions.
const char* const kScriptWords[] = {
    "steps",          "testRunner",        "context",         "context.expand",  "log",           "log.info",
    "log.warn",       "log.error",         "log.debug",       "project",         "testSuite",     "testCase",
    "getPropertyValue", "setPropertyValue", "assert",          "jsonPath",        "xpath",         "json",
    "response",       "status",            "properties",      "testRunner.fail", "JSON.stringify", "JSON.parse",
};

// Call this after the editor has its JavaScript lexer, because the word list is attached to the
// lexer and not to the editor. The QsciAPIs object is parented to the lexer, which then deletes
// it.
void addScriptCompletion(CodeEditor& editor) {
    QsciLexer* lexer = editor.scintilla().lexer();
    // A lexer that already has a word list was set up by an earlier call, so it is left alone and
    // the words are not added twice. An editor without a lexer gets no completion.
    if (!lexer || lexer->apis()) return;
    auto* apis = new QsciAPIs(lexer);
    for (const char* word : kScriptWords) apis->add(QLatin1String(word));
    // Words passed to add() are not offered until prepare() has processed the list, so it has to
    // follow the loop.
    apis->prepare();
    QsciScintilla& sci = editor.scintilla();
    sci.setAutoCompletionSource(QsciScintilla::AcsAll);
    sci.setAutoCompletionThreshold(2);
    // Offers come from the word list and from the open document, after two typed characters and in
    // either case: "js" is enough to find "jsonPath" and "JSON.parse".
    sci.setAutoCompletionCaseSensitivity(false);
}

// Adds an empty page to the stack and hands its layout back through column. The constructor reuses
// one variable for this, so widgets added to it land on the page created last.
QWidget* page(QStackedWidget* stack, QVBoxLayout*& column) {
    auto* widget = new QWidget(stack);
    column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    stack->addWidget(widget);
    return widget;
}

}  // namespace

// The services are kept for the lifetime of the view, and services.tests may be null. Texts set
// through retranslate() are left blank here; the call at the end fills them while no step is
// chosen yet.
TestStepView::TestStepView(WindowServices services, QWidget* parent) : QWidget(parent), m_services(services) {
    QVBoxLayout* column = view::scrollingPage(this);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_icon = new QLabel(this);
    header->addWidget(m_icon);
    // An editable title like the suite and case views' names: no frame until it is edited.
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("stepName"));
    m_name->setFrame(false);
    m_name->setFont(view::pageTitleFont(m_name->font()));
    // Leaving the field or pressing Enter commits the name, so a rename is not made for each typed
    // character. An unchanged name makes no workspace edit.
    QObject::connect(m_name, &QLineEdit::editingFinished, this, [this] {
        const auto node = m_services.workspace.node(m_stepId);
        if (!node || !node->step) return;
        if (utf8(m_name->text()) != node->step->name) m_services.workspace.rename(m_stepId, utf8(m_name->text()));
        // The node is looked up again because the rename may have changed it. The field then shows
        // the name the workspace really holds, even where that differs from what was typed.
        if (const auto after = m_services.workspace.node(m_stepId); after && after->step) {
            m_name->setText(qs(after->step->name));
        }
    });
    header->addWidget(m_name, 1);
    m_kind = new QLabel(this);
    Theme::setRole(m_kind, "muted");
    header->addWidget(m_kind);
    m_run = new QPushButton(icons::icon("run"), QString(), this);
    m_run->setObjectName(QStringLiteral("stepRun"));
    QObject::connect(m_run, &QPushButton::clicked, this, [this] { send(); });
    header->addWidget(m_run);
    column->addLayout(header);

    m_resultRow = new QWidget(this);
    auto* resultLine = new QHBoxLayout(m_resultRow);
    resultLine->setContentsMargins(0, 0, 0, 0);
    m_resultIcon = new QLabel(m_resultRow);
    resultLine->addWidget(m_resultIcon);
    m_resultText = new QLabel(m_resultRow);
    m_resultText->setObjectName(QStringLiteral("stepResult"));
    m_resultText->setWordWrap(true);
    m_resultText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultLine->addWidget(m_resultText, 1);
    column->addWidget(m_resultRow);

    m_body = new QStackedWidget(this);
    column->addWidget(m_body);
    QVBoxLayout* box = nullptr;

    m_missingPage = page(m_body, box);
    auto* missing = view::hintLabel(m_missingPage, ui::tr("step.targetMissing"));
    missing->setObjectName(QStringLiteral("targetMissing"));
    box->addWidget(missing);
    auto* removeStep = new QPushButton(icons::icon("remove"), ui::tr("step.remove"), m_missingPage);
    removeStep->setObjectName(QStringLiteral("removeStep"));
    QObject::connect(removeStep, &QPushButton::clicked, this, [this] { m_services.workspace.deleteNode(m_stepId); });
    box->addWidget(removeStep, 0, Qt::AlignLeft);
    box->addStretch();

    // A REST request step: its request line, its assertions and the answer of its last run.
    m_restPage = page(m_body, box);
    m_restRequest = new QLabel(m_restPage);
    m_restRequest->setObjectName(QStringLiteral("restStepRequest"));
    m_restRequest->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(m_restRequest);
    box->addWidget(view::sectionHeading(m_restPage, QStringLiteral("Assertions")));
    m_restAssertions = new AssertionsPanel(m_restPage);
    // The lambda given to editStep() runs before editStep() returns, so capturing the list by
    // reference is enough here and in the similar handlers below.
    QObject::connect(m_restAssertions, &AssertionsPanel::edited, this, [this](const std::vector<model::Assertion>& list) {
        editStep([&list](model::TestStep& step) { step.assertions = list; });
    });
    box->addWidget(m_restAssertions);
    m_restResponse = new ResponseView(m_restPage);
    m_restResponse->setMinimumHeight(320);
    box->addWidget(m_restResponse, 1);

    m_transferPage = page(m_body, box);
    m_transfers = new TransferEditor(m_services.tests, m_transferPage);
    m_transfers->setObjectName(QStringLiteral("transferEditor"));
    QObject::connect(m_transfers, &TransferEditor::edited, this, [this](const std::vector<model::Transfer>& transfers) {
        editStep([&](model::TestStep& step) { step.transfers = transfers; });
    });
    box->addWidget(m_transfers);
    box->addStretch();

    m_propertiesPage = page(m_body, box);
    m_propertiesHint = view::hintLabel(m_propertiesPage, {}, true);
    box->addWidget(m_propertiesHint);
    m_properties = new PropertyTable(m_propertiesPage);
    m_properties->setObjectName(QStringLiteral("stepProperties"));
    QObject::connect(m_properties, &PropertyTable::edited, this, [this](const std::vector<model::Property>& properties) {
        editStep([&](model::TestStep& step) { step.properties = properties; });
    });
    box->addWidget(m_properties);
    box->addStretch();

    m_delayPage = page(m_body, box);
    auto* waitRow = new QHBoxLayout;
    auto* waitLabel = new QLabel(ui::tr("step.wait"), m_delayPage);
    waitLabel->setObjectName(QStringLiteral("waitLabel"));
    waitRow->addWidget(waitLabel);
    m_wait = new QSpinBox(m_delayPage);
    m_wait->setObjectName(QStringLiteral("stepWait"));
    // The range matches the clamp in refresh(), so a value set there is not altered again by the
    // spin box.
    m_wait->setRange(0, INT_MAX);
    m_wait->setSingleStep(100);
    m_wait->setSuffix(QStringLiteral(" ms"));
    // valueChanged also fires when code sets the value, which is why refresh() blocks this box's
    // signals while filling it.
    QObject::connect(m_wait, &QSpinBox::valueChanged, this, [this](int value) {
        editStep([value](model::TestStep& step) { step.delayMs = value; });
    });
    waitRow->addWidget(m_wait);
    waitRow->addStretch();
    box->addLayout(waitRow);
    box->addStretch();

    m_gotoPage = page(m_body, box);
    box->addWidget(view::hintLabel(m_gotoPage,
                                   ui::tr("step.goto.hint1").toHtmlEscaped() + QLatin1Char(' ') +
                                       view::codeSpan(QStringLiteral("true")) + QLatin1Char(' ') +
                                       ui::tr("step.goto.hint2").toHtmlEscaped(),
                                   true));
    auto* gotoRows = new QWidget(m_gotoPage);
    m_gotoRows = new QVBoxLayout(gotoRows);
    m_gotoRows->setContentsMargins(0, 0, 0, 0);
    box->addWidget(gotoRows);
    auto* addCondition = new QPushButton(icons::icon("add"), ui::tr("step.goto.add"), m_gotoPage);
    addCondition->setObjectName(QStringLiteral("addCondition"));
    QObject::connect(addCondition, &QPushButton::clicked, this, [this] {
        editStep([](model::TestStep& step) {
            model::Condition condition;
            // The number is taken before the new condition is appended: a step with two conditions
            // gets a third one named with n = 3.
            condition.name = model::text("step.goto.conditionName", {{"n", std::to_string(step.conditions.size() + 1)}});
            step.conditions.push_back(condition);
        });
        // The rows are rebuilt here directly, so the new one appears without relying on when
        // projectChanged arrives.
        rebuildGoto();
    });
    box->addWidget(addCondition, 0, Qt::AlignLeft);
    box->addStretch();

    m_scriptPage = page(m_body, box);
    m_groovyNotice = new QWidget(m_scriptPage);
    auto* groovy = new QVBoxLayout(m_groovyNotice);
    groovy->setContentsMargins(0, 0, 0, 0);
    groovy->addWidget(view::hintLabel(m_groovyNotice,
                                      ui::tr("step.groovy") + QStringLiteral(" (testCase.setPropertyValue, "
                                                                             "context.expand, log.info)")));
    auto* toJs = new QPushButton(ui::tr("step.toJs"), m_groovyNotice);
    toJs->setObjectName(QStringLiteral("scriptToJs"));
    // Keeps the Groovy source as JavaScript comments under a heading line, so nothing of it runs
    // until it is rewritten by hand.
    QObject::connect(toJs, &QPushButton::clicked, this, [this] {
        editStep([](model::TestStep& step) {
            std::string script = model::text("step.fromGroovy") + "\n";
            std::size_t start = 0;
            while (start <= step.script.size()) {
                // Without a further line break find() gives npos, and min() turns that into the
                // end of the text. For "a\nb" the passes cover 0 to 1 and 2 to 3, giving "// a"
                // and "// b"; start is then 4, past the size of 3, and the loop ends. An empty
                // script still gives one "// " line.
                const std::size_t end = std::min(step.script.find('\n', start), step.script.size());
                script += "// " + step.script.substr(start, end - start) + "\n";
                start = end + 1;
            }
            step.language = model::ScriptLanguage::Javascript;
            step.script = script;
        });
        // Forgetting the key makes refresh() load the script as a new document, which switches the
        // editor to JavaScript, makes it writable and adds completion.
        m_builtFor.clear();
        refresh();
    });
    groovy->addWidget(toJs, 0, Qt::AlignLeft);
    box->addWidget(m_groovyNotice);
    m_scriptApi = view::hintLabel(m_scriptPage, {}, true);
    box->addWidget(m_scriptApi);
    m_script = new CodeEditor(m_scriptPage);
    m_script->setObjectName(QStringLiteral("scriptEditor"));
    m_script->setMinimumHeight(260);
    QObject::connect(m_script, &CodeEditor::changed, this, [this](const QString& text) {
        const std::string script = utf8(text);
        editStep([&script](model::TestStep& step) { step.script = script; });
    });
    QObject::connect(m_script, &CodeEditor::submitted, this, [this] { send(); });
    box->addWidget(m_script, 1);
    m_scriptLog = new QLabel(m_scriptPage);
    m_scriptLog->setObjectName(QStringLiteral("scriptLog"));
    m_scriptLog->setTextFormat(Qt::RichText);
    m_scriptLog->setWordWrap(true);
    m_scriptLog->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(m_scriptLog);

    auto& workspace = m_services.workspace;
    // A hidden view ignores changes to the project and to results. It catches up in showNode(),
    // which refreshes regardless of visibility, so a view that is brought back has to go through
    // that call.
    QObject::connect(&workspace, &model::Workspace::projectChanged, this, [this] {
        if (isVisible()) refresh();
    });
    // Without a tests store the view still edits steps; refreshResult() then disables the run
    // button and shows no result.
    if (m_services.tests) {
        QObject::connect(m_services.tests, &testing::TestsStore::caseResultChanged, this, [this] {
            if (isVisible()) refreshResult();
        });
        QObject::connect(m_services.tests, &testing::TestsStore::activeChanged, this, [this] {
            if (isVisible()) refreshResult();
        });
    }
    QObject::connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
                     [this] { retranslate(); });
    retranslate();
}

// Showing another step drops the build key so its editors are filled anew. Showing the same step
// again keeps the key, and with it the script document and the goto rows as they stand.
void TestStepView::showNode(const std::string& stepId) {
    if (stepId != m_stepId) m_builtFor.clear();
    m_stepId = stepId;
    refresh();
}

// Shared by the run button and the script editor's submit signal. The editor can submit while the
// button is disabled, so the check for an active run is needed here too.
void TestStepView::send() {
    if (m_services.tests && !m_services.tests->running()) m_services.tests->runStep(m_stepId);
}

// The one path by which this view's editors write step content. The change is applied to a copy
// first, so it can be compared with the stored step before the workspace is touched. If the step
// no longer exists, the change is dropped.
void TestStepView::editStep(const std::function<void(model::TestStep&)>& change) {
    const auto node = m_services.workspace.node(m_stepId);
    if (!node || !node->step) return;
    model::TestStep updated = *node->step;
    change(updated);
    // Stops here when nothing differs. Widgets that report a change while refresh() fills them
    // with stored values therefore cause no edit and no further projectChanged.
    if (updated == *node->step) return;
    m_services.workspace.edit(m_stepId, [&updated](const model::EditableNode& editable) {
        if (editable.step) *editable.step = std::move(updated);
    });
}

// Safe to call repeatedly: simple fields are set again each time, while the goto rows and the
// script document are rebuilt only when needed. If the step is gone, the view keeps its last
// contents.
void TestStepView::refresh() {
    const auto node = m_services.workspace.node(m_stepId);
    if (!node || !node->step) return;
    const model::TestStep& step = *node->step;
    m_icon->setPixmap(icons::icon(tests::stepIconName(step.type)).pixmap(20, 20));
    // While the name is being typed, a refresh caused by some other change must not overwrite it;
    // the editingFinished handler brings the field back in line.
    if (!m_name->hasFocus()) m_name->setText(qs(step.name));
    m_kind->setText(tests::stepLabel(step.type));
    // The key joins id, type and language with slashes. The language is part of it because a
    // script that changes language needs another editor mode, even though its id and type stay the
    // same.
    const std::string builtFor = step.id + "/" + std::string(model::stepTypeName(step.type)) + "/" +
                                 std::string(model::scriptLanguageName(step.language));
    const bool fresh = builtFor != m_builtFor;
    m_builtFor = builtFor;
    switch (step.type) {
        // A step of this type that reaches this view gets the page for a missing target; no lookup
        // of the target is made here.
        case model::StepType::Request: m_body->setCurrentWidget(m_missingPage); break;
        case model::StepType::RestRequest: {
            m_body->setCurrentWidget(m_restPage);
            // If the step holds no REST request the endpoint counts as empty, so GET with the path
            // "/items" reads "GET /items".
            const auto* request = std::get_if<model::RestRequest>(&step.request);
            m_restRequest->setText(qs(std::string(model::httpMethodName(step.method)) + " " +
                                      (request ? request->endpoint : std::string()) + step.path));
            m_restAssertions->setAssertions(step.assertions, true);
            break;
        }
        // Only the page is chosen here. Its editor needs the last run's results as well, so
        // refreshResult() fills it.
        case model::StepType::Transfer: m_body->setCurrentWidget(m_transferPage); break;
        case model::StepType::Properties: {
            m_body->setCurrentWidget(m_propertiesPage);
            // The label takes rich text, so the translated parts are escaped. For a step named
            // "Setup" the code sample reads ${Setup#name}.
            m_propertiesHint->setText(ui::tr("step.properties.hint1").toHtmlEscaped() + QLatin1Char(' ') +
                                      view::codeSpan(qs("${" + step.name + "#name}")) + QLatin1Char(' ') +
                                      ui::tr("step.properties.hint2").toHtmlEscaped());
            m_properties->setProperties(step.properties);
            break;
        }
        case model::StepType::Delay: {
            m_body->setCurrentWidget(m_delayPage);
            // Without the blocker, a stored delay outside the box's range would be clamped for
            // display and then written back as an edit.
            const QSignalBlocker block(m_wait);
            // The stored delay is wider than the int the box takes: 3000000000 is shown as
            // 2147483647 and -5 as 0.
            m_wait->setValue(static_cast<int>(std::clamp<std::int64_t>(step.delayMs, 0, INT_MAX)));
            break;
        }
        case model::StepType::Goto:
            m_body->setCurrentWidget(m_gotoPage);
            // The layout holds one card per condition, so its count shows whether rows were added
            // or removed. Typing in a card changes the step but not the count, so the card
            // survives the refresh and keeps its focus and cursor.
            if (fresh || static_cast<std::size_t>(m_gotoRows->count()) != step.conditions.size()) rebuildGoto();
            break;
        case model::StepType::Script: {
            m_body->setCurrentWidget(m_scriptPage);
            const bool groovy = step.language == model::ScriptLanguage::Groovy;
            m_groovyNotice->setVisible(groovy);
            m_scriptApi->setVisible(!groovy);
            m_scriptApi->setText(
                QStringLiteral("<b>%1</b><br>").arg(ui::tr("step.api").toHtmlEscaped()) +
                view::codeSpan(QStringLiteral("steps['Name'].response, .status, .json(), .xpath('//ns:id'), "
                                              ".jsonPath('$.id')")) +
                QStringLiteral("<br>") +
                view::codeSpan(QStringLiteral("project / testSuite / testCase .getPropertyValue(n), "
                                              ".setPropertyValue(n, v)")) +
                QStringLiteral("<br>") +
                view::codeSpan(QStringLiteral("context.expand('${#Project#host}'), log.info(…), ")) +
                view::codeSpan(ui::tr("step.api.assert")) + QStringLiteral("<br>") +
                view::codeSpan(ui::tr("step.api.return")) + ui::tr("step.api.return.hint1").toHtmlEscaped() +
                QLatin1Char(' ') + view::codeSpan(qs("${" + step.name + "#result}")) + QLatin1Char(' ') +
                ui::tr("step.api.return.hint2").toHtmlEscaped() + QStringLiteral("<br>") +
                ui::tr("step.api.sandbox").toHtmlEscaped());
            if (fresh) {
                // Loading a document also chooses the highlighting, so it happens only for a new
                // key. Groovy is shown as read-only plain text, without completion.
                m_script->setDocument("step/" + step.id, step.script,
                                      groovy ? EditorLanguage::PlainText : EditorLanguage::JavaScript);
                m_script->setReadOnly(groovy);
                if (!groovy) addScriptCompletion(*m_script);
            } else if (m_script->value() != step.script) {
                // Text typed in this editor is already stored and compares equal, so it is not set
                // again under the cursor. This branch is for a script that was changed from
                // elsewhere.
                m_script->setValue(step.script);
            }
            break;
        }
    }
    refreshResult();
}

// Throws all condition cards away and builds them from the stored step. The handlers in a card
// hold its index, so this must run whenever conditions are added, removed or moved to another
// position.
void TestStepView::rebuildGoto() {
    while (QLayoutItem* item = m_gotoRows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deleting a layout item does not delete its widget. The widget is removed later
            // because this may run inside a click on that very card's remove button, and it is
            // hidden now so it does not linger until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const auto node = m_services.workspace.node(m_stepId);
    // The old cards are gone by this point, so a missing step leaves the list empty. The test case
    // is needed for the choice of target steps.
    if (!node || !node->step || !node->testCase) return;
    const model::TestStep& step = *node->step;
    for (std::size_t i = 0; i < step.conditions.size(); ++i) {
        const model::Condition& condition = step.conditions[i];
        auto* card = new QWidget(m_gotoRows->parentWidget());
        card->setObjectName(QStringLiteral("gotoCondition:%1").arg(i));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(0, 4, 0, 4);
        auto* row = new QHBoxLayout;
        auto* name = new QLineEdit(qs(condition.name), card);
        name->setObjectName(QStringLiteral("conditionName"));
        name->setPlaceholderText(ui::tr("common.name"));
        // textEdited reports only what the user types, not text set by code.
        QObject::connect(name, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            editStep([&](model::TestStep& s) {
                // The index was fixed when the card was built, and the step may have fewer
                // conditions by now, so each handler checks it before use.
                if (i < s.conditions.size()) s.conditions[i].name = utf8(text);
            });
        });
        row->addWidget(name, 1);
        row->addWidget(new QLabel(QStringLiteral("→"), card));
        auto* target = new QComboBox(card);
        target->setObjectName(QStringLiteral("conditionTarget"));
        target->addItem(ui::tr("step.goto.targetStep"));
        // This role is where the combo box's standard model keeps an item's flags; zero clears
        // them, leaving the entry as a prompt that cannot be picked.
        target->setItemData(0, 0, Qt::UserRole - 1);  // not selectable
        bool found = false;
        for (const model::TestStep& other : node->testCase->steps) {
            // The step itself is left out by id, while targets are stored and matched by name.
            if (other.id == step.id) continue;
            target->addItem(qs(other.name), qs(other.name));
            if (other.name == condition.targetStep) found = true;
        }
        if (!found && !condition.targetStep.empty()) {
            // A target that no longer matches a step stays visible as an extra entry. The label
            // says it is missing, but the item data keeps the plain stored name.
            target->addItem(ui::tr("transfer.missing", {{"name", condition.targetStep}}), qs(condition.targetStep));
        }
        // With two other steps and a missing target, the prompt is 0, the steps are 1 and 2, and
        // the missing entry is 3, which findData() returns. A result of -1 would fall back to the
        // prompt.
        const int current = condition.targetStep.empty() ? 0 : target->findData(qs(condition.targetStep));
        target->setCurrentIndex(std::max(current, 0));
        // activated fires only on a user's choice, so selecting the current entry above stores
        // nothing.
        QObject::connect(target, &QComboBox::activated, this, [this, i, target](int index) {
            if (index <= 0) return;
            const std::string chosen = utf8(target->itemData(index).toString());
            editStep([&](model::TestStep& s) {
                if (i < s.conditions.size()) s.conditions[i].targetStep = chosen;
            });
        });
        row->addWidget(target, 1);
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("conditionRemove"));
        remove->setIcon(icons::icon("remove"));
        remove->setToolTip(ui::tr("common.remove"));
        remove->setAutoRaise(true);
        QObject::connect(remove, &QToolButton::clicked, this, [this, i] {
            editStep([&](model::TestStep& s) {
                if (i < s.conditions.size()) s.conditions.erase(s.conditions.begin() + static_cast<std::ptrdiff_t>(i));
            });
            // Removing condition 0 of three moves the others to 0 and 1, while their cards still
            // hold 1 and 2. Rebuilding gives them the right indexes.
            rebuildGoto();
        });
        row->addWidget(remove);
        cardColumn->addLayout(row);
        auto* expression = new QPlainTextEdit(qs(condition.expression), card);
        expression->setObjectName(QStringLiteral("conditionExpression"));
        expression->setPlaceholderText(QStringLiteral("declare namespace ns='…';\n//ns:status = 'PENDING'"));
        expression->setTabChangesFocus(true);
        // Room for three lines plus 12 pixels: a line spacing of 16 gives a height of 60.
        expression->setFixedHeight(expression->fontMetrics().lineSpacing() * 3 + 12);
        QObject::connect(expression, &QPlainTextEdit::textChanged, this, [this, i, expression] {
            const std::string text = utf8(expression->toPlainText());
            editStep([&](model::TestStep& s) {
                if (i < s.conditions.size()) s.conditions[i].expression = text;
            });
        });
        cardColumn->addWidget(expression);
        m_gotoRows->addWidget(card);
    }
}

// Runs at the end of refresh() and alone when the store reports a result or a change of the active
// run, so run progress does not refill the name or the script editor.
void TestStepView::refreshResult() {
    const auto node = m_services.workspace.node(m_stepId);
    if (!node || !node->step) return;
    testing::TestsStore* tests = m_services.tests;
    m_run->setEnabled(tests && !tests->running());
    const testing::TestStepResult* result = tests ? tests->stepResult(m_stepId) : nullptr;
    const bool shown = result && result->status != testing::RunStatus::Pending;
    m_resultRow->setVisible(shown);
    if (shown) {
        tests::setStatusIcon(*m_resultIcon, result->status);
        QStringList messages;
        for (const auto& message : result->messages) messages << qs(message);
        // A pass without messages shows the status text instead of an empty line; two messages "a"
        // and "b" are shown as "a · b".
        m_resultText->setText(messages.isEmpty() && result->status == testing::RunStatus::Passed
                                  ? tests::statusText(testing::RunStatus::Passed)
                                  : messages.join(QStringLiteral(" · ")));
        QPalette colours = m_resultText->palette();
        colours.setColor(QPalette::WindowText, tests::statusTextColor(result->status, palette()));
        m_resultText->setPalette(colours);
    }
    if (node->step->type == model::StepType::RestRequest) {
        // Without a result, empty values are passed on purpose, since the same widgets serve one
        // step after another and would otherwise keep showing the previous step's results.
        m_restAssertions->setResults(result ? result->assertions : std::vector<testing::AssertionResult>{});
        m_restResponse->setExchange(m_stepId, result ? result->exchange.get() : nullptr);
    }
    if (node->step->type == model::StepType::Transfer && node->testCase) {
        m_transfers->setStep(*node->testCase, *node->step,
                             result ? result->transfers : std::vector<testing::TransferResult>{});
        // setStep() rebuilds only when something shown differs, so the source preview is computed
        // separately in case only the responses changed.
        m_transfers->refreshPreview();
    }
    if (node->step->type == model::StepType::Script) {
        QString log;
        if (result) {
            for (const auto& line : result->logs) {
                // Log levels borrow the colours of run states: errors look like failures, warnings
                // like skipped steps, and other levels like passes.
                const testing::RunStatus tone = line.level == "error"  ? testing::RunStatus::Failed
                                                : line.level == "warn" ? testing::RunStatus::Skipped
                                                                       : testing::RunStatus::Passed;
                // Messages are escaped because the label renders HTML. Passing both values to one
                // arg() call also keeps a "%1" inside a message from being replaced.
                log += QStringLiteral("<div style=\"color:%1; font-family:monospace\">%2</div>")
                           .arg(tests::statusTextColor(tone, palette()).name(), qs(line.message).toHtmlEscaped());
            }
        }
        m_scriptLog->setText(log);
        m_scriptLog->setVisible(!log.isEmpty());
    }
}

void TestStepView::retranslate() {
    m_run->setText(ui::tr("step.run"));
    m_run->setToolTip(ui::tr("step.run.title", {{"key", m_services.bridge.joinKeys("Mod+Enter")}}));
    m_name->setPlaceholderText(ui::tr("step.name"));
    // The goto rows contain translated texts but are rebuilt only for a new key, so the key is
    // dropped to have them made again in the new language.
    m_builtFor.clear();
    if (!m_stepId.empty()) refresh();
}

}  // namespace quillmar::ui
