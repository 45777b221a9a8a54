/*
 * Shows one mock operation and writes the user's changes to it. The constructor builds the widgets
 * for both kinds of operation and for the ways of choosing a response; refresh fills them from the
 * workspace and hides what does not apply. A change goes from a widget's signal through
 * editOperation into Workspace::edit, and the workspace's change signals lead back to refresh, so
 * the view keeps the operation's id and no copy of its data. Because refresh can run while the
 * user is typing, it leaves focused line edits alone and rebuilds the rule rows only when it must.
 */
#include "ui/mock/MockOperationView.h"

#include "model/Messages.h"
#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "ui/editor/CodeEditor.h"
#include "ui/mock/MockPieces.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace quillmar::ui {
namespace {

using K = model::NodeKind;

// Order of the entries in the dispatch box. The box's handler turns an index into a value through
// this array, while refresh casts the enum value straight to an index, so the order must stay that
// of the enum. Otherwise one choice would be stored and another one shown.
constexpr std::array<model::Dispatch, 5> kDispatches = {model::Dispatch::Sequence, model::Dispatch::Random,
                                                        model::Dispatch::Rules, model::Dispatch::Expression,
                                                        model::Dispatch::Script};
// Must follow the order of the RuleSource enum as well: refreshRules selects the entry by casting
// rule.source to int, and the entry the user picks is looked up here.
constexpr std::array<model::RuleSource, 4> kSources = {model::RuleSource::Body, model::RuleSource::Query,
                                                       model::RuleSource::Header, model::RuleSource::Path};
// Widgets in one rule row. refreshRules divides the layout's item count by this number, so an
// added column has to be counted here too. With seven widgets and a 6 here, six rules would come
// out as 42 / 6 = 7 rows and be rebuilt at each refresh.
constexpr int kRuleColumns = 6;

// The key serves twice: as it is for the entry in the dispatch box, and with ".hint" appended for
// the explanation below the box. The catalogue needs both for each dispatch.
std::string dispatchKey(model::Dispatch dispatch) {
    return "mockOp.dispatch." + std::string(model::dispatchName(dispatch));
}
// Used as it is for the entry in a rule's source box, and with ".placeholder" appended for the
// rule's expression field.
std::string sourceKey(model::RuleSource source) {
    return "mockOp.source." + std::string(model::ruleSourceName(source));
}

// The SOAP, REST and default response fields sit in separate grids, which do not size their
// columns together. The common minimum width lines them up as long as no label is wider.
QLabel* fieldLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setMinimumWidth(120);
    return label;
}

// Puts the text unless the field is being typed in.
void showText(QLineEdit& field, const std::string& text) {
    // setText moves the cursor to the end, so it is called only when the text differs. The focus
    // test covers a refresh that comes while the user types; a value changed elsewhere in the
    // meantime appears at the next refresh after the field has lost the focus.
    if (!field.hasFocus() && utf8(field.text()) != text) field.setText(qs(text));
}

}  // namespace

// Builds the page once, with no operation in it yet; showNode supplies the id and the first
// content. The line edits and combo boxes are connected through textEdited and activated, which Qt
// emits for user input and not for setText or setCurrentIndex, so refresh can fill them without
// starting another edit.
MockOperationView::MockOperationView(WindowServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("mockOperationView"));
    QVBoxLayout* column = view::scrollingPage(this);
    auto* top = new QHBoxLayout;
    // The title gets a function instead of an id, because m_nodeId changes with showNode while the
    // title field stays the same.
    m_title = mockview::editableTitle(this, m_services.workspace, [this] { return m_nodeId; });
    m_kindBadge = new QLabel(this);
    m_kindBadge->setObjectName(QStringLiteral("kindBadge"));
    Theme::setRole(m_kindBadge, "badge");
    top->addWidget(m_title, 1);
    top->addWidget(m_kindBadge);
    column->addLayout(top);

    // Matching
    column->addSpacing(22);
    m_matchHeading = view::sectionHeading(this);
    column->addWidget(m_matchHeading);
    column->addSpacing(8);
    // refresh hides this section for a REST operation and m_restMatch for a SOAP one. Both stay
    // alive, so showing an operation of the other kind needs no rebuilding.
    m_soapMatch = new QWidget(this);
    auto* soap = new QGridLayout(m_soapMatch);
    soap->setContentsMargins(0, 0, 0, 0);
    soap->setHorizontalSpacing(12);
    soap->setVerticalSpacing(8);
    soap->setColumnStretch(1, 1);
    m_soapAction = new QLineEdit(m_soapMatch);
    m_soapAction->setObjectName(QStringLiteral("soapAction"));
    connect(m_soapAction, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Each keystroke is an edit of its own; the field has no separate step that commits the
        // text.
        editOperation(
            [value = utf8(text)](model::MockOperation& operation) { operation.soapAction = value; });
    });
    m_bodyElementLabel = fieldLabel(m_soapMatch);
    m_bodyElement = new QLineEdit(m_soapMatch);
    m_bodyElement->setObjectName(QStringLiteral("bodyElement"));
    connect(m_bodyElement, &QLineEdit::textEdited, this, [this](const QString& text) {
        editOperation(
            [value = utf8(text)](model::MockOperation& operation) { operation.requestElement = value; });
    });
    m_soapHint = view::hintLabel(m_soapMatch);
    auto* soapActionLabel = fieldLabel(m_soapMatch);
    soapActionLabel->setText(QStringLiteral("SOAPAction"));
    soap->addWidget(soapActionLabel, 0, 0);
    soap->addWidget(m_soapAction, 0, 1);
    soap->addWidget(m_bodyElementLabel, 1, 0);
    soap->addWidget(m_bodyElement, 1, 1);
    soap->addWidget(m_soapHint, 2, 1);
    column->addWidget(m_soapMatch);

    m_restMatch = new QWidget(this);
    auto* rest = new QGridLayout(m_restMatch);
    rest->setContentsMargins(0, 0, 0, 0);
    rest->setHorizontalSpacing(12);
    rest->setVerticalSpacing(8);
    rest->setColumnStretch(2, 1);
    m_methodPathLabel = fieldLabel(m_restMatch);
    m_method = new QComboBox(m_restMatch);
    m_method->setObjectName(QStringLiteral("method"));
    m_method->addItem(QString());  // all methods, named in retranslate
    for (const model::HttpMethod method : model::httpMethods())
        m_method->addItem(qs(model::httpMethodName(method)));
    connect(m_method, &QComboBox::activated, this, [this](int index) {
        std::optional<model::HttpMethod> method;
        // Entry 0 leaves the optional empty. The methods start at entry 1, so entry 3 stands for
        // httpMethods()[2].
        if (index > 0) method = model::httpMethods()[static_cast<std::size_t>(index - 1)];
        editOperation([method](model::MockOperation& operation) { operation.method = method; });
    });
    m_path = new QLineEdit(m_restMatch);
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setPlaceholderText(QStringLiteral("/orders/{id}"));
    connect(m_path, &QLineEdit::textEdited, this, [this](const QString& text) {
        editOperation([value = utf8(text)](model::MockOperation& operation) { operation.path = value; });
    });
    m_restHint = view::hintLabel(m_restMatch);
    rest->addWidget(m_methodPathLabel, 0, 0);
    rest->addWidget(m_method, 0, 1);
    rest->addWidget(m_path, 0, 2);
    rest->addWidget(m_restHint, 1, 1, 1, 2);
    column->addWidget(m_restMatch);

    // Response selection
    column->addSpacing(26);
    m_selectionHeading = view::sectionHeading(this);
    column->addWidget(m_selectionHeading);
    column->addSpacing(8);
    m_dispatch = new QComboBox(this);
    m_dispatch->setObjectName(QStringLiteral("dispatch"));
    // The entries are added without text, so that retranslate can name them by index, at first and
    // after a language change, without touching the current choice.
    for (std::size_t i = 0; i < kDispatches.size(); ++i) m_dispatch->addItem(QString());
    connect(m_dispatch, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(kDispatches.size()))
            setDispatch(kDispatches[static_cast<std::size_t>(index)]);
    });
    m_dispatchHint = view::hintLabel(this);
    m_dispatchHint->setObjectName(QStringLiteral("dispatchHint"));
    column->addWidget(m_dispatch, 0, Qt::AlignLeft);
    column->addSpacing(4);
    column->addWidget(m_dispatchHint);
    column->addSpacing(10);

    m_rulesSection = new QWidget(this);
    m_rulesSection->setObjectName(QStringLiteral("rules"));
    auto* rulesColumn = new QVBoxLayout(m_rulesSection);
    rulesColumn->setContentsMargins(0, 0, 0, 0);
    m_rules = new QGridLayout;
    m_rules->setHorizontalSpacing(6);
    m_rules->setVerticalSpacing(6);
    // Spare width is shared between the expression and value columns, two parts to one; the other
    // columns have no stretch of their own.
    m_rules->setColumnStretch(2, 2);
    m_rules->setColumnStretch(3, 1);
    m_addRule = mockview::button(m_rulesSection, "add", "addRule");
    connect(m_addRule, &QPushButton::clicked, this, [this] {
        editOperation([](model::MockOperation& operation) {
            model::MockRule rule;
            // The number is one more than the present count, so an operation with two rules gets n
            // = 3. The count is read inside the edit, from the operation being changed and not
            // from the rows on screen.
            rule.name = model::text("mockOp.ruleName", {{"n", std::to_string(operation.rules.size() + 1)}});
            // A rule refers to its response by name. A new one starts with the first response; if
            // there is none, the field keeps its initial value.
            if (!operation.responses.empty()) rule.response = operation.responses.front().name;
            operation.rules.push_back(std::move(rule));
        });
    });
    rulesColumn->addLayout(m_rules);
    rulesColumn->addWidget(m_addRule, 0, Qt::AlignLeft);
    column->addWidget(m_rulesSection);

    m_expression = new QLineEdit(this);
    m_expression->setObjectName(QStringLiteral("expression"));
    connect(m_expression, &QLineEdit::textEdited, this, [this](const QString& text) {
        editOperation(
            [value = utf8(text)](model::MockOperation& operation) { operation.expression = value; });
    });
    column->addWidget(m_expression);

    m_script = new CodeEditor(this);
    m_script->setObjectName(QStringLiteral("script"));
    m_script->setMinimumHeight(200);
    connect(m_script, &CodeEditor::changed, this, [this](const QString& text) {
        editOperation([value = utf8(text)](model::MockOperation& operation) { operation.script = value; });
    });
    column->addWidget(m_script);

    // Default response and the responses
    column->addSpacing(26);
    auto* defaults = new QGridLayout;
    defaults->setHorizontalSpacing(12);
    defaults->setColumnStretch(1, 1);
    m_defaultLabel = fieldLabel(this);
    m_default = new QComboBox(this);
    m_default->setObjectName(QStringLiteral("defaultResponse"));
    m_default->setMinimumWidth(200);
    connect(m_default, &QComboBox::activated, this, [this](int index) {
        // Entry 0 stands for "the first response" and is stored as an empty name. The other
        // entries are stored by their text, which therefore has to be the plain response name,
        // without decoration.
        const std::string name = index <= 0 ? std::string() : utf8(m_default->itemText(index));
        editOperation([name](model::MockOperation& operation) { operation.defaultResponse = name; });
    });
    m_defaultHint = view::hintLabel(this);
    defaults->addWidget(m_defaultLabel, 0, 0);
    defaults->addWidget(m_default, 0, 1, Qt::AlignLeft);
    defaults->addWidget(m_defaultHint, 1, 1);
    column->addLayout(defaults);

    column->addSpacing(22);
    m_responsesHeading = view::sectionHeading(this);
    column->addWidget(m_responsesHeading);
    column->addSpacing(8);
    m_responses = new QWidget(this);
    m_responses->setObjectName(QStringLiteral("responses"));
    m_responseRows = new QVBoxLayout(m_responses);
    m_responseRows->setContentsMargins(0, 0, 0, 0);
    m_responseRows->setSpacing(2);
    column->addWidget(m_responses);
    column->addSpacing(8);
    m_addResponse = mockview::button(this, "add", "addResponse");
    // No row is added here. The response rows are made in refreshResponses alone, from what the
    // workspace holds.
    connect(m_addResponse, &QPushButton::clicked, this, [this] { m_services.mocks.addResponse(m_nodeId); });
    column->addWidget(m_addResponse, 0, Qt::AlignLeft);
    column->addStretch(1);

    // The style sheet is computed from the current palette and does not follow it by itself, so it
    // is set again when the theme changes.
    const auto restyle = [this] {
        for (QPushButton* button : {m_addRule, m_addResponse})
            button->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Secondary, palette()));
    };
    restyle();
    connect(Theme::instance(), &Theme::changed, this, restyle);
    connect(&m_services.workspace, &model::Workspace::projectChanged, this, [this] { refresh(); });
    connect(&m_services.workspace, &model::Workspace::entriesChanged, this, [this] { refresh(); });
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this, [this] {
        retranslate();
        // Rule rows get their translated texts when they are created. Forgetting whose rows exist
        // makes the refresh build them again in the new language.
        m_rulesShownFor.clear();
        refresh();
    });
    retranslate();
}

void MockOperationView::showNode(const std::string& nodeId) {
    m_nodeId = nodeId;
    // Also forces new rule rows when the same operation is shown again. Fresh fields have no
    // focus, so showText fills them all.
    m_rulesShownFor.clear();
    refresh();
}

// The field handlers, the rule buttons and setDispatch change the operation through here. The
// change is captured by reference, which relies on Workspace::edit calling it before it returns.
void MockOperationView::editOperation(const std::function<void(model::MockOperation&)>& change) {
    m_services.workspace.edit(m_nodeId, [&change](const model::EditableNode& node) {
        // The pointer test alone would not do: for a response node the workspace also hands out
        // the enclosing operation, as MockResponseView uses it, and that one must not be changed
        // from this view.
        if (node.kind == K::MockOperation && node.mockOperation) change(*node.mockOperation);
    });
}

void MockOperationView::setDispatch(model::Dispatch dispatch) {
    const std::string scriptTemplate = model::text("mockOp.scriptTemplate");
    editOperation([dispatch, &scriptTemplate](model::MockOperation& operation) {
        operation.dispatch = dispatch;
        // Blank means nothing but spaces, tabs and line ends. A script of two empty lines is
        // replaced by the template, one with a single comment is kept, so switching to another
        // dispatch and back does not lose the user's script.
        const bool blank = operation.script.find_first_not_of(" \t\r\n") == std::string::npos;
        if (dispatch == model::Dispatch::Script && blank) operation.script = scriptTemplate;
    });
}

void MockOperationView::refresh() {
    const auto node = m_services.workspace.node(m_nodeId);
    // The node may have been removed or be of another kind. The view then keeps what it last
    // showed, and the dereference below is never reached.
    if (!node || node->kind != K::MockOperation) return;
    const model::MockOperation& operation = *node->mockOperation;
    const bool soap = operation.kind == model::MockKind::Soap;
    mockview::showTitle(*m_title, operation.name);
    m_kindBadge->setText(soap ? QStringLiteral("SOAP") : QStringLiteral("REST"));
    m_soapMatch->setVisible(soap);
    m_restMatch->setVisible(!soap);
    if (soap) {
        showText(*m_soapAction, operation.soapAction);
        showText(*m_bodyElement, operation.requestElement);
        m_bodyElement->setPlaceholderText(qs(operation.name));
    } else {
        // Without a method the loop finds nothing, since an empty optional differs from each
        // method, and entry 0 stays selected.
        int index = 0;
        const auto& methods = model::httpMethods();
        for (std::size_t i = 0; i < methods.size(); ++i)
            if (operation.method == methods[i]) index = static_cast<int>(i) + 1;
        m_method->setCurrentIndex(index);
        showText(*m_path, operation.path);
    }
    const auto dispatchIndex = static_cast<int>(operation.dispatch);
    m_dispatch->setCurrentIndex(dispatchIndex);
    m_dispatchHint->setText(ui::tr(dispatchKey(operation.dispatch) + ".hint"));
    m_rulesSection->setVisible(operation.dispatch == model::Dispatch::Rules);
    m_expression->setVisible(operation.dispatch == model::Dispatch::Expression);
    m_script->setVisible(operation.dispatch == model::Dispatch::Script);
    // Only the section in use is filled. A hidden one gets its content at the refresh that makes
    // it visible.
    if (operation.dispatch == model::Dispatch::Rules) refreshRules(operation);
    if (operation.dispatch == model::Dispatch::Expression) showText(*m_expression, operation.expression);
    // The document is loaded only for another operation or when the text differs from the
    // editor's. Once a typed change has been stored the two are equal, so the editor is not
    // reloaded under the user's hands.
    if (operation.dispatch == model::Dispatch::Script &&
        (m_script->modelKey() != "mockScript/" + operation.id || m_script->value() != operation.script)) {
        // Keeps a changed signal during loading from being taken for typing, which would start an
        // edit from within refresh.
        const QSignalBlocker block(m_script);
        m_script->setDocument("mockScript/" + operation.id, operation.script, EditorLanguage::JavaScript);
    }
    m_default->clear();
    m_default->addItem(ui::tr("mockOp.firstResponse"));
    for (const model::MockResponseDef& response : operation.responses) m_default->addItem(qs(response.name));
    // With the responses "OK" and "Error" the entries are 0 for the first response, 1 for "OK" and
    // 2 for "Error", so a default of "Error" selects 2. A name that no response has gives -1 and
    // falls back to entry 0.
    const int chosen = m_default->findText(qs(operation.defaultResponse));
    m_default->setCurrentIndex(operation.defaultResponse.empty() || chosen < 0 ? 0 : chosen);
    refreshResponses(operation);
}

void MockOperationView::refreshRules(const model::MockOperation& operation) {
    // After adding a third rule the layout still holds 12 items, so 12 / 6 = 2 rows differ from 3
    // rules and the rows are rebuilt. With equal counts for the same operation the existing fields
    // are kept, and the one being typed in survives the refresh.
    const int shownRules = m_rules->count() / kRuleColumns;
    if (m_rulesShownFor != operation.id || shownRules != static_cast<int>(operation.rules.size())) {
        mockview::clearRows(m_rules);
        m_rulesShownFor = operation.id;
        for (std::size_t i = 0; i < operation.rules.size(); ++i) {
            const int row = static_cast<int>(i);
            // The handlers keep the rule's index and look the rule up in the operation being
            // edited, so they hold no pointer into older data. The range test covers input that
            // arrives after the rule is gone.
            const auto editRule = [this, i](std::function<void(model::MockRule&)> change) {
                editOperation([i, &change](model::MockOperation& edited) {
                    if (i < edited.rules.size()) change(edited.rules[i]);
                });
            };
            auto* name = new QLineEdit(m_rulesSection);
            connect(name, &QLineEdit::textEdited, this, [editRule](const QString& text) {
                editRule([value = utf8(text)](model::MockRule& rule) { rule.name = value; });
            });
            auto* source = new QComboBox(m_rulesSection);
            for (const model::RuleSource each : kSources) source->addItem(ui::tr(sourceKey(each)));
            connect(source, &QComboBox::activated, this, [editRule](int index) {
                if (index < 0 || index >= static_cast<int>(kSources.size())) return;
                editRule([index](model::MockRule& rule) {
                    rule.source = kSources[static_cast<std::size_t>(index)];
                });
            });
            auto* expression = new QLineEdit(m_rulesSection);
            connect(expression, &QLineEdit::textEdited, this, [editRule](const QString& text) {
                editRule([value = utf8(text)](model::MockRule& rule) { rule.expression = value; });
            });
            auto* value = new QLineEdit(m_rulesSection);
            value->setPlaceholderText(ui::tr("mockOp.ruleValue.placeholder"));
            connect(value, &QLineEdit::textEdited, this, [editRule](const QString& text) {
                editRule([v = utf8(text)](model::MockRule& rule) { rule.value = v; });
            });
            auto* response = new QComboBox(m_rulesSection);
            connect(response, &QComboBox::activated, this, [editRule, response](int) {
                editRule([v = utf8(response->currentText())](model::MockRule& rule) { rule.response = v; });
            });
            auto* remove = new QToolButton(m_rulesSection);
            remove->setIcon(icons::icon("remove"));
            remove->setAutoRaise(true);
            remove->setToolTip(ui::tr("common.remove"));
            Theme::setRole(remove, "flat");
            // The rules behind the removed one move up by one. The changed count makes the next
            // refreshRules rebuild the rows, which gives each handler its new index.
            connect(remove, &QToolButton::clicked, this, [this, i] {
                editOperation([i](model::MockOperation& edited) {
                    if (i < edited.rules.size())
                        edited.rules.erase(edited.rules.begin() + static_cast<std::ptrdiff_t>(i));
                });
            });
            m_rules->addWidget(name, row, 0);
            m_rules->addWidget(source, row, 1);
            m_rules->addWidget(expression, row, 2);
            m_rules->addWidget(value, row, 3);
            m_rules->addWidget(response, row, 4);
            m_rules->addWidget(remove, row, 5);
        }
    }
    // Fills new and kept rows alike. Cells are found by position and cast to their widget type, so
    // the columns here must agree with the addWidget calls above; a cast to the wrong type would
    // give a null pointer.
    for (std::size_t i = 0; i < operation.rules.size(); ++i) {
        const model::MockRule& rule = operation.rules[i];
        const int row = static_cast<int>(i);
        auto* name = qobject_cast<QLineEdit*>(m_rules->itemAtPosition(row, 0)->widget());
        auto* source = qobject_cast<QComboBox*>(m_rules->itemAtPosition(row, 1)->widget());
        auto* expression = qobject_cast<QLineEdit*>(m_rules->itemAtPosition(row, 2)->widget());
        auto* value = qobject_cast<QLineEdit*>(m_rules->itemAtPosition(row, 3)->widget());
        auto* response = qobject_cast<QComboBox*>(m_rules->itemAtPosition(row, 4)->widget());
        showText(*name, rule.name);
        source->setCurrentIndex(static_cast<int>(rule.source));
        showText(*expression, rule.expression);
        // For the Path source the field is disabled but its text stays in the rule, so it is still
        // there when the user goes back to another source.
        expression->setEnabled(rule.source != model::RuleSource::Path);
        expression->setPlaceholderText(ui::tr(sourceKey(rule.source) + ".placeholder"));
        showText(*value, rule.value);
        // The choices are rebuilt because responses may have been added, removed or renamed. For a
        // name that no response has, findText gives -1, which leaves the box blank and does not
        // suggest a response the rule does not name.
        response->clear();
        for (const model::MockResponseDef& each : operation.responses) response->addItem(qs(each.name));
        response->setCurrentIndex(response->findText(qs(rule.response)));
    }
}

void MockOperationView::refreshResponses(const model::MockOperation& operation) {
    // These rows hold no input fields, so unlike the rule rows they can be thrown away and built
    // again at each refresh without disturbing any typing.
    mockview::clearRows(m_responseRows);
    const QColor failed = errorAccentColor(palette());
    for (const model::MockResponseDef& response : operation.responses) {
        auto* row = new QWidget(m_responses);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        // The error colour starts at 400: a 404 or 500 gets it, a 302 stays muted.
        auto* status = mockview::badge(row, QString::number(response.status),
                                       response.status >= 400 ? failed : Theme::mutedText());
        line->addWidget(status);
        auto* name = new QToolButton(row);
        name->setText(qs(response.name));
        name->setAutoRaise(true);
        name->setCursor(Qt::PointingHandCursor);
        name->setStyleSheet(QStringLiteral("QToolButton { padding: 3px 6px; }"));
        // The id is copied into the handler, because the response reference belongs to the data of
        // this refresh and the click comes later.
        connect(name, &QToolButton::clicked, this,
                [this, id = response.id] { m_services.workspace.select(id); });
        line->addWidget(name);
        if (response.delayMs > 0) {
            auto* delay = view::hintLabel(row, QStringLiteral("+ %1 ms").arg(response.delayMs));
            delay->setWordWrap(false);
            line->addWidget(delay);
        }
        line->addStretch();
        m_responseRows->addWidget(row);
    }
}

// Sets the texts that depend on the language alone. The dispatch hint, the entries of the default
// box and the rule rows also depend on the operation and are left to refresh, so a language change
// has to run both.
void MockOperationView::retranslate() {
    m_matchHeading->setText(ui::tr("mockOp.match"));
    m_soapAction->setPlaceholderText(ui::tr("mockOp.soapAction.placeholder"));
    m_bodyElementLabel->setText(ui::tr("mockOp.bodyElement"));
    m_soapHint->setText(ui::tr("mockOp.soap.hint"));
    m_methodPathLabel->setText(ui::tr("mockOp.methodPath"));
    m_method->setItemText(0, ui::tr("mockOp.allMethods"));
    m_restHint->setText(ui::tr("mockOp.rest.hint1") + QLatin1Char(' ') + ui::tr("mockOp.rest.hint2") +
                        QLatin1Char(' ') + ui::tr("mockOp.rest.hint3"));
    m_selectionHeading->setText(ui::tr("mockOp.selection"));
    for (std::size_t i = 0; i < kDispatches.size(); ++i)
        m_dispatch->setItemText(static_cast<int>(i), ui::tr(dispatchKey(kDispatches[i])));
    m_addRule->setText(ui::tr("mockOp.addRule"));
    m_expression->setPlaceholderText(ui::tr("mockOp.expression.placeholder"));
    m_defaultLabel->setText(ui::tr("mockResponse.default"));
    m_defaultHint->setText(ui::tr("mockOp.default.hint"));
    m_responsesHeading->setText(QStringLiteral("Responses"));
    m_addResponse->setText(ui::tr("mockOp.addResponse"));
}

}  // namespace quillmar::ui
