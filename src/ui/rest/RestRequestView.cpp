/*
 * Edits and sends one REST request, held either by a request node or by a test step, with its
 * values living in the workspace. Most control events go through editRequest(), which changes a
 * copy of the request and hands it to Workspace::edit; workspace signals such as projectChanged
 * run refresh(), which rewrites the controls from the model. Filling a control can raise the very
 * event that edits it, so that loop is cut by signal blockers, a loading flag and checks for equal
 * values. m_stepMode tells the two sources apart, and shownNode() presents a step in the shape of
 * a request node. Responses travel separately, through refreshExchange().
 */
#include "ui/rest/RestRequestView.h"

#include "model/TextHelpers.h"
#include "soap/XmlUtilities.h"
#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "ui/editor/PlaceholderMenu.h"
#include "ui/request/AuthEditor.h"
#include "ui/request/HeaderTable.h"
#include "ui/request/ProjectSnapshot.h"
#include "ui/request/RequestPieces.h"
#include "ui/request/RequestSplit.h"
#include "ui/request/ResponseView.h"
#include "ui/rest/ParamTable.h"
#include "ui/rest/RestUrlPreview.h"
#include "ui/tests/AddAsStepMenu.h"
#include "ui/tests/StepModeParts.h"

#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <climits>

namespace quillmar::ui {
namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// the bytes of non-ASCII UTF-8 text become where char is signed.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Request bodies are formatted as XML with three spaces a level, as JSON with two.
constexpr std::string_view kXmlIndentUnit = "   ";
// The placeholder the parameters hint shows as an example.
constexpr const char* kExamplePlaceholder = "${#Project#token}";

// The media type decides first and the body is looked at only when the type names neither format.
// "application/problem+json" gives Json whatever the body holds; "text/plain" with a body of two
// spaces and "{" skips the blanks, finds the brace at index 2 and also gives Json. An empty or
// blank body gives PlainText.
EditorLanguage bodyLanguage(const std::string& mediaType, const std::string& body) {
    const std::string type = lowerAscii(mediaType);
    if (type.find("json") != std::string::npos) return EditorLanguage::Json;
    if (type.find("xml") != std::string::npos) return EditorLanguage::Xml;
    const auto first = body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return EditorLanguage::PlainText;
    if (body[first] == '{' || body[first] == '[') return EditorLanguage::Json;
    if (body[first] == '<') return EditorLanguage::Xml;
    return EditorLanguage::PlainText;
}

// The REST request a node holds: its own, or a restRequest step's.
model::RestRequest* editableRequest(const model::EditableNode& node) {
    // The node's own request is taken first. The step branch tests the step type as well as the
    // variant, and std::get_if gives null when the variant holds another alternative, so callers
    // must check the result before writing.
    if (node.restRequest) return node.restRequest;
    if (node.kind == model::NodeKind::TestStep && node.step && node.step->type == model::StepType::RestRequest) {
        return std::get_if<model::RestRequest>(&node.step->request);
    }
    return nullptr;
}

// A restRequest step fails this test because its kind is TestStep. Code that must act on request
// nodes alone, such as the board shortcut and the plain send path, relies on that.
bool isRestRequest(const std::optional<model::Node>& node) {
    return node && node->kind == model::NodeKind::RestRequest && node->restRequest;
}

// Read-only counterpart of the step branch in editableRequest(). The two must accept the same
// steps, otherwise a step could be shown without its edits being stored, or the reverse.
const model::RestRequest* stepRequest(const model::Node& node) {
    if (node.kind != model::NodeKind::TestStep || !node.step || node.step->type != model::StepType::RestRequest) {
        return nullptr;
    }
    return std::get_if<model::RestRequest>(&node.step->request);
}

}  // namespace

// The order of construction matters: the tabs must exist before StepModeParts, the badges and
// RequestSplit, and the builders must have created the editor, tables and endpoint field before
// the placeholder hooks are handed to them. The view starts disabled and stays so until a refresh
// finds a node to show.
RestRequestView::RestRequestView(WindowServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
    setObjectName(QStringLiteral("restRequestView"));
    Theme::setRole(this, "main");
    m_projectSnapshot = new ProjectSnapshot(services.workspace, services.settings, this);
    m_hooks = m_projectSnapshot->hooks();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Kept in a local because the split's toggle button joins this row later, once the tabs and
    // the response view exist and RequestSplit can be built.
    QWidget* urlLine = buildUrlLine();
    column->addWidget(urlLine);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("urlPreview"));
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_preview->setContentsMargins(14, 0, 12, 8);
    m_preview->setWordWrap(true);
    Theme::setRole(m_preview, "muted");
    column->addWidget(m_preview);
    column->addWidget(Theme::createDivider(Qt::Horizontal, this));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("restTabs"));
    m_tabs->setDocumentMode(true);
    Theme::setRole(m_tabs->tabBar(), "tabs");
    // The order of these calls has to match the Tab constants, since badges, titles and tab
    // switches address the pages by index. The empty titles are filled in by retranslate().
    m_tabs->addTab(buildParamsTab(), QString());
    m_tabs->addTab(buildBodyTab(), QStringLiteral("Body"));
    m_tabs->addTab(buildHeaderTab(), QStringLiteral("Header"));
    m_tabs->addTab(buildAuthTab(), QString());
    m_tabs->addTab(buildSettingsTab(), QString());
    m_stepParts = new StepModeParts(m_services, *m_tabs, true, *this, [this] { refreshExchange(); });
    m_paramsBadge = pieces::addTabBadge(*m_tabs, kParamsTab);
    m_paramsBadge->setObjectName(QStringLiteral("paramsBadge"));
    m_headerBadge = pieces::addTabBadge(*m_tabs, kHeaderTab);
    m_headerBadge->setObjectName(QStringLiteral("headerBadge"));
    m_authBadge = pieces::addTabBadge(*m_tabs, kAuthTab);
    m_authBadge->setObjectName(QStringLiteral("authBadge"));

    m_response = new ResponseView(this);
    m_response->setObjectName(QStringLiteral("responseView"));
    m_response->setDialogService(&m_services.dialogs);
    m_response->setHostBridge(&m_services.bridge);
    m_split = new RequestSplit(*this, m_services.settings, m_tabs, m_response);
    // The unchecked cast holds because buildUrlLine() installs a QHBoxLayout on the line; another
    // layout type there would make this undefined behaviour.
    static_cast<QHBoxLayout*>(urlLine->layout())->addWidget(m_split->toggleButton());
    column->addWidget(m_split->splitter(), 1);

    auto* boardShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    // The key works only while this view or one of its children has the focus, so Ctrl+B elsewhere
    // in the window stays free for others.
    boardShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(boardShortcut, &QShortcut::activated, this, [this] {
        if (!m_stepMode && isRestRequest(m_services.workspace.node(m_requestId))) {
            m_services.workspace.toggleBoard(m_requestId);
        }
    });

    auto& workspace = m_services.workspace;
    // Changes in other projects are ignored by comparing ids. entriesChanged passes no id to this
    // handler, so it leads to a refresh each time.
    QObject::connect(&workspace, &model::Workspace::projectChanged, this, [this](const std::string& id) {
        if (id == m_projectId) refresh();
    });
    QObject::connect(&workspace, &model::Workspace::entriesChanged, this, [this] { refresh(); });
    // Response and download signals update just the response side. The request controls are left
    // alone, so progress of a running exchange does not touch what the user is typing.
    QObject::connect(&workspace, &model::Workspace::responseChanged, this, [this](const std::string& id) {
        if (id == m_requestId) refreshExchange();
    });
    QObject::connect(&workspace, &model::Workspace::downloadChanged, this, [this](const std::string& id) {
        if (id == m_requestId) refreshExchange();
    });
    QObject::connect(m_projectSnapshot, &ProjectSnapshot::loaded, this, [this] { m_editor->refreshPlaceholders(); });
    QObject::connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
                     [this] { retranslate(); });
    // A theme change takes the same path as a language change because retranslate() also rebuilds
    // the send button's style sheet from the palette and, through refresh(), the method colour and
    // the board icon.
    QObject::connect(Theme::instance(), &Theme::changed, this, [this] { retranslate(); });

    m_editor->setPlaceholderHooks(m_hooks);
    m_params->setPlaceholderHooks(m_hooks);
    m_headers->setPlaceholderHooks(m_hooks);
    m_auth->setPlaceholderHooks(m_hooks);
    PlaceholderMenu::attach(m_endpoint->lineEdit(), m_hooks);

    retranslate();
    m_split->apply();
    setEditable(false);
}

RestRequestView::~RestRequestView() = default;

bool RestRequestView::isStacked() const { return m_split->isStacked(); }

void RestRequestView::showTab(Tab tab) { m_tabs->setCurrentIndex(tab); }

QWidget* RestRequestView::buildUrlLine() {
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(12, 8, 8, 6);
    row->setSpacing(8);
    m_method = new QComboBox(line);
    m_method->setObjectName(QStringLiteral("method"));
    // The items follow the order of httpMethods(), so a combo index is also an index into that
    // list. The handler below and refresh() both convert on that basis.
    for (const model::HttpMethod method : model::httpMethods()) m_method->addItem(qs(model::httpMethodName(method)));
    QFont bold = m_method->font();
    bold.setWeight(QFont::DemiBold);
    m_method->setFont(bold);
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex() from code,
    // so showing a request cannot change its method.
    QObject::connect(m_method, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(model::httpMethods().size())) return;
        const model::HttpMethod method = model::httpMethods()[static_cast<std::size_t>(index)];
        if (m_stepMode) {
            // A step keeps the method it sends with itself.
            m_services.workspace.edit(m_requestId, [method](const model::EditableNode& node) {
                if (node.step) node.step->method = method;
            });
            return;
        }
        // For a request node the method belongs to the restMethod it sits under, not to the
        // request itself. Choosing another one is therefore a move in the workspace, while the
        // other fields go through editRequest().
        m_services.workspace.moveRestRequestToMethod(m_requestId, method);
    });
    row->addWidget(m_method);

    m_endpoint = new QComboBox(line);
    m_endpoint->setObjectName(QStringLiteral("endpoint"));
    m_endpoint->setEditable(true);
    // Typed text must stay out of the list, because the list mirrors the service's endpoints and
    // refresh() compares the two to decide whether to rebuild it.
    m_endpoint->setInsertPolicy(QComboBox::NoInsert);
    m_endpoint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_endpoint->setMinimumContentsLength(16);
    m_endpoint->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Replaces the combo's built-in completer so that a match can begin anywhere in the address
    // and ignores case: typing "test" offers an endpoint with "Test" in its middle.
    auto* completer = new QCompleter(m_endpoint->model(), m_endpoint);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    m_endpoint->setCompleter(completer);
    // Fires for typing and for picking from the list alike, so each changed character is an edit.
    // refresh() has to block it while it fills the field.
    QObject::connect(m_endpoint, &QComboBox::editTextChanged, this, [this](const QString& text) {
        editRequest([endpoint = utf8(text)](model::RestRequest& request) { request.endpoint = endpoint; });
    });
    QObject::connect(m_endpoint->lineEdit(), &QLineEdit::returnPressed, this, [this] { send(); });
    row->addWidget(m_endpoint, 3);

    m_path = new QLabel(line);
    m_path->setObjectName(QStringLiteral("path"));
    m_path->setTextFormat(Qt::PlainText);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_path, 2);

    m_send = new QPushButton(icons::icon("send", Qt::white), QString(), line);
    m_send->setObjectName(QStringLiteral("send"));
    // Without focus on the button, a click on it leaves the keyboard focus, and with it the
    // cursor, in the field being edited.
    m_send->setFocusPolicy(Qt::NoFocus);
    m_method->setFixedHeight(controlHeight(*m_method));
    m_endpoint->setFixedHeight(controlHeight(*m_endpoint));
    m_send->setFixedHeight(controlHeight(*m_send));
    QObject::connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    row->addWidget(m_send);

    m_addAsStep = pieces::flatButton(line, "add", "addAsStep");
    m_addAsStep->setVisible(m_services.tests != nullptr);
    QObject::connect(m_addAsStep, &QToolButton::clicked, this, [this] {
        if (!m_stepMode && shownNode()) popupAddAsStepMenu(m_services, m_requestId, *m_addAsStep);
    });
    row->addWidget(m_addAsStep);
    m_board = pieces::flatButton(line, "board", "board");
    // A click flips the checked state by itself before the workspace is asked to toggle. refresh()
    // then sets the state from isOnBoard(), so the workspace has the last word.
    m_board->setCheckable(true);
    QObject::connect(m_board, &QToolButton::clicked, this, [this] {
        if (!m_requestId.empty()) m_services.workspace.toggleBoard(m_requestId);
    });
    row->addWidget(m_board);
    return line;
}

// The row for missing parameters starts hidden; refresh() shows it when the path has placeholders
// that the request does not cover.
QWidget* RestRequestView::buildParamsTab() {
    auto [scroll, tab, column] = pieces::scrollingTab(this, 12);
    column->setSpacing(10);
    m_paramsHint = view::hintLabel(tab, QString(), true);
    m_paramsHint->setObjectName(QStringLiteral("paramsHint"));
    column->addWidget(m_paramsHint);

    m_missing = new QWidget(tab);
    m_missing->setObjectName(QStringLiteral("missingParams"));
    auto* missingRow = new QHBoxLayout(m_missing);
    missingRow->setContentsMargins(0, 0, 0, 0);
    missingRow->setSpacing(8);
    m_missingText = new QLabel(m_missing);
    m_missingText->setObjectName(QStringLiteral("missingText"));
    // Rich text is needed for the code spans around the names, so refresh() must escape the plain
    // text it puts beside them.
    m_missingText->setTextFormat(Qt::RichText);
    m_missingText->setWordWrap(true);
    m_addMissing = new QPushButton(icons::icon("add"), QString(), m_missing);
    m_addMissing->setObjectName(QStringLiteral("addMissing"));
    QObject::connect(m_addMissing, &QPushButton::clicked, this, [this] { addMissingParams(); });
    missingRow->addWidget(m_missingText, 1);
    missingRow->addWidget(m_addMissing);
    m_missing->hide();
    column->addWidget(m_missing);

    m_params = new ParamTable(ParamTable::Kind::Request, tab);
    m_params->setObjectName(QStringLiteral("paramTable"));
    // Capturing params by reference is enough because editRequest() calls the change before it
    // returns. The same holds for the header and auth handlers.
    QObject::connect(m_params, &ParamTable::paramsChanged, this, [this](const std::vector<model::Param>& params) {
        editRequest([&params](model::RestRequest& request) { request.params = params; });
    });
    column->addWidget(m_params);
    column->addStretch();
    scroll->setWidget(tab);
    return scroll;
}

QWidget* RestRequestView::buildBodyTab() {
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(10, 4, 6, 4);
    tools->setSpacing(6);
    m_mediaType = new QComboBox(tab);
    m_mediaType->setObjectName(QStringLiteral("mediaType"));
    m_mediaType->setEditable(true);
    m_mediaType->setInsertPolicy(QComboBox::NoInsert);
    m_mediaType->setMinimumContentsLength(22);
    m_mediaType->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (const std::string& type : restview::mediaTypeSuggestions()) m_mediaType->addItem(qs(type));
    // Adding items to an empty combo makes the first one current and puts its text in the field.
    // Index -1 clears that, so no suggestion looks like the request's own media type.
    m_mediaType->setCurrentIndex(-1);
    // Connected after the suggestions are in place, so filling the list cannot raise an edit.
    QObject::connect(m_mediaType, &QComboBox::editTextChanged, this, [this](const QString& text) {
        editRequest([type = utf8(text)](model::RestRequest& request) { request.mediaType = type; });
    });
    tools->addWidget(m_mediaType);
    m_noBody = new QLabel(tab);
    m_noBody->setObjectName(QStringLiteral("noBody"));
    Theme::setRole(m_noBody, "muted");
    m_noBody->hide();
    tools->addWidget(m_noBody, 1);
    tools->addStretch();
    m_copy = pieces::flatButton(tab, "copy", "copyBody");
    m_paste = pieces::flatButton(tab, "paste", "pasteBody");
    m_format = pieces::flatButton(tab, "format", "formatBody");
    for (QToolButton* button : {m_copy, m_paste, m_format}) tools->addWidget(button);
    QObject::connect(m_copy, &QToolButton::clicked, this, [this] { copyBody(); });
    QObject::connect(m_paste, &QToolButton::clicked, this, [this] { pasteBody(); });
    QObject::connect(m_format, &QToolButton::clicked, this, [this] { formatBody(); });
    column->addLayout(tools);
    column->addWidget(Theme::createDivider(Qt::Horizontal, tab));

    m_editor = new CodeEditor(tab);
    m_editor->setObjectName(QStringLiteral("bodyEditor"));
    column->addWidget(m_editor, 1);
    // The editor can report text that was loaded as well as text that was typed; bodyEdited()
    // sorts out which of it is a real edit.
    QObject::connect(m_editor, &CodeEditor::changed, this, [this](const QString& text) { bodyEdited(text); });
    QObject::connect(m_editor, &CodeEditor::submitted, this, [this] { send(); });
    return tab;
}

QWidget* RestRequestView::buildHeaderTab() {
    auto [scroll, tab, column] = pieces::scrollingTab(this, 12);
    column->setSpacing(12);
    m_headerHint = view::hintLabel(tab, QString(), true);
    m_headerHint->setObjectName(QStringLiteral("headerHint"));
    column->addWidget(m_headerHint);
    m_headers = new HeaderTable(tab);
    m_headers->setObjectName(QStringLiteral("headerTable"));
    QObject::connect(m_headers, &HeaderTable::headersChanged, this,
                     [this](const std::vector<model::Header>& headers) {
                         editRequest([&headers](model::RestRequest& request) { request.headers = headers; });
                     });
    column->addWidget(m_headers);
    column->addStretch();
    scroll->setWidget(tab);
    return scroll;
}

QWidget* RestRequestView::buildAuthTab() {
    auto [scroll, tab, column] = pieces::scrollingTab(this, 12);
    m_auth = new AuthEditor(tab);
    m_auth->setObjectName(QStringLiteral("authEditor"));
    QObject::connect(m_auth, &AuthEditor::authChanged, this,
                     [this](const std::optional<model::AuthSettings>& auth) {
                         editRequest([&auth](model::RestRequest& request) { request.auth = auth; });
                     });
    column->addWidget(m_auth);
    scroll->setWidget(tab);
    return scroll;
}

QWidget* RestRequestView::buildSettingsTab() {
    auto [scroll, tab, column] = pieces::scrollingTab(this, 14);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(2, 1);
    m_timeoutLabel = new QLabel(QStringLiteral("Timeout"), tab);
    m_timeout = new QSpinBox(tab);
    m_timeout->setObjectName(QStringLiteral("timeout"));
    m_timeout->setRange(0, INT_MAX);
    m_timeout->setSingleStep(1000);
    m_timeout->setMinimumWidth(120);
    m_timeoutUnit = new QLabel(tab);
    Theme::setRole(m_timeoutUnit, "muted");
    // A QSpinBox reports each step of typing by default, so entering 500 passes through 5 and 50,
    // and each of these is stored as its own edit.
    QObject::connect(m_timeout, &QSpinBox::valueChanged, this, [this](int value) {
        editRequest([value](model::RestRequest& request) { request.timeoutMs = value; });
    });
    grid->addWidget(m_timeoutLabel, 0, 0);
    grid->addWidget(m_timeout, 0, 1);
    grid->addWidget(m_timeoutUnit, 0, 2);
    m_serviceLabel = new QLabel(tab);
    m_serviceName = new QLineEdit(tab);
    m_serviceName->setObjectName(QStringLiteral("serviceName"));
    // Display only: the name belongs to the service, and refresh() fills it from the service that
    // shownNode() resolved.
    m_serviceName->setReadOnly(true);
    grid->addWidget(m_serviceLabel, 1, 0);
    grid->addWidget(m_serviceName, 1, 1, 1, 2);
    column->addLayout(grid);
    column->addStretch();
    scroll->setWidget(tab);
    return scroll;
}

// Uses the same test as shownNode() in step mode, so a step accepted here can be displayed for as
// long as it stays a REST step in the workspace.
bool RestRequestView::canShowStep(const model::Node& stepNode) { return stepRequest(stepNode) != nullptr; }

// Looks the node up afresh on each call, so a deleted or changed node is noticed and gives
// nullopt. In step mode the result points into m_stepService, m_stepResource and m_stepMethod,
// which the next call overwrites. Use the result at once and don't keep it across another call.
std::optional<model::Node> RestRequestView::shownNode() const {
    const auto node = m_services.workspace.node(m_requestId);
    if (!node) return std::nullopt;
    if (!m_stepMode) return isRestRequest(node) ? node : std::nullopt;
    const model::RestRequest* request = stepRequest(*node);
    if (!request) return std::nullopt;
    const model::TestStep& step = *node->step;
    model::Node filled = *node;
    filled.restRequest = request;
    // An empty service stands in when the step's serviceId matches none in the project. The rest
    // of the view can then read restService without a null check and shows no endpoints and an
    // empty name.
    m_stepService = model::RestService{};
    filled.restService = &m_stepService;
    for (const model::RestService& service : node->project->restServices) {
        if (service.id == step.serviceId) filled.restService = &service;
    }
    // Path and method are taken from the step itself and not looked up through resourceId. A step
    // with path "/items/{id}" and method GET shows exactly these, even if the resource it names
    // has since changed.
    m_stepResource = model::RestResource{};
    m_stepResource.id = step.resourceId;
    m_stepResource.path = step.path;
    filled.restResource = &m_stepResource;
    m_stepMethod = model::RestMethod{};
    m_stepMethod.method = step.method;
    filled.restMethod = &m_stepMethod;
    return filled;
}

void RestRequestView::showStep(const std::string& stepId) {
    // Has to come before showRequest(), which calls shownNode() and leaves the mode as it is for a
    // step node.
    m_stepMode = true;
    showRequest(stepId);
}

// Switches the view to another node. The mode and m_requestId must be set before shownNode() is
// called, since it reads both. An id that resolves to nothing leaves an empty m_projectId and a
// disabled view. The exchange is refreshed after the request, because refresh() does not set the
// send button for a shown node.
void RestRequestView::showRequest(const std::string& requestNodeId) {
    // A step is shown through showStep, which sets the mode first.
    if (const auto plain = m_services.workspace.node(requestNodeId); plain && plain->kind != model::NodeKind::TestStep) {
        m_stepMode = false;
    }
    m_requestId = requestNodeId;
    const auto node = shownNode();
    const bool shown = node.has_value();
    m_projectId = shown ? node->project->id : std::string();
    if (shown) {
        const model::RestRequest& request = *node->restRequest;
        // Loading a document may make the editor report a change. The flag lets bodyEdited() drop
        // that report, so merely opening a request is not taken as an edit.
        m_loadingDocument = true;
        m_editor->setDocument("rest/" + requestNodeId, request.body, bodyLanguage(request.mediaType, request.body));
        m_loadingDocument = false;
        // Opens on the body when methodHasBody() accepts this method and body, otherwise on the
        // parameters. This happens only when a node is shown, so a later refresh never switches
        // the user's tab.
        m_tabs->setCurrentIndex(restview::methodHasBody(node->restMethod->method, request.body) ? kBodyTab : kParamsTab);
    }
    // Comes before refresh() and refreshExchange(), which hand work to m_stepParts in step mode.
    // An empty id tells it that no step is shown.
    m_stepParts->setStep(m_stepMode ? m_requestId : std::string(), kParamsTab);
    m_board->setVisible(!m_stepMode);
    m_addAsStep->setVisible(!m_stepMode && m_services.tests != nullptr);
    retranslateSend();
    refresh();
    refreshExchange();
    m_projectSnapshot->setProject(m_projectId);
}

// The shared way to change a request: copy it, let the caller alter the copy, compare, and store
// only a real difference. If a table reports the same parameters it was just given, the copy
// equals the original and no edit is made. Without this check, refresh() and the controls could
// keep triggering each other.
void RestRequestView::editRequest(const std::function<void(model::RestRequest&)>& change) {
    const auto node = shownNode();
    if (!node) return;
    model::RestRequest updated = *node->restRequest;
    change(updated);
    if (updated == *node->restRequest) return;  // the echo of a shown value, or no change
    // The pointer from shownNode() is read-only, so the writable request is looked up again inside
    // the edit. The copy is captured by reference and moved from, so the callback must run before
    // edit() returns and must not run twice.
    m_services.workspace.edit(m_requestId, [&updated](const model::EditableNode& editable) {
        if (model::RestRequest* request = editableRequest(editable)) *request = std::move(updated);
    });
}

// Writes the model's values into the controls and may run at any time, also while the user types.
// The text fields are therefore rewritten only when they differ, which keeps the cursor in place,
// and signals that would store the value again are blocked or end in an equality check.
void RestRequestView::refresh() {
    const auto node = shownNode();
    if (!node) {
        setEditable(false);
        return;
    }
    setEditable(true);
    const model::RestRequest& request = *node->restRequest;
    const model::HttpMethod method = node->restMethod->method;
    const std::string& path = node->restResource->path;

    {
        const QSignalBlocker block(m_method);
        const auto& methods = model::httpMethods();
        // The position in httpMethods() is the combo index: the third method of the list gives 2.
        m_method->setCurrentIndex(static_cast<int>(std::find(methods.begin(), methods.end(), method) - methods.begin()));
        m_method->setStyleSheet(
            QStringLiteral("QComboBox { color: %1; }").arg(icons::methodColor(model::httpMethodName(method)).name()));
    }

    QStringList endpoints;
    for (const auto& endpoint : node->restService->endpoints) endpoints << qs(endpoint);
    QStringList shownEndpoints;
    for (int i = 0; i < m_endpoint->count(); ++i) shownEndpoints << m_endpoint->itemText(i);
    const QString endpoint = qs(request.endpoint);
    {
        const QSignalBlocker block(m_endpoint);
        // The list is rebuilt only when the service's endpoints really changed. Clearing it on
        // each refresh would disturb an open list or completer during typing.
        if (shownEndpoints != endpoints) {
            m_endpoint->clear();
            m_endpoint->addItems(endpoints);
            // Refilling an empty combo selects its first item and so overwrites the text. The
            // index is reset and the request's own endpoint is put back, which need not be in the
            // list at all.
            m_endpoint->setCurrentIndex(-1);
            m_endpoint->setEditText(endpoint);
        }
        // While the user types, the model already holds the typed text, so this is false and the
        // cursor stays where it is. It is true after an undo or when another request is shown.
        if (m_endpoint->currentText() != endpoint) {
            m_endpoint->setEditText(endpoint);
            // A long address shows its start (the scheme and host) unless the user is typing in it.
            if (!m_endpoint->hasFocus()) m_endpoint->lineEdit()->setCursorPosition(0);
        }
    }
    // An empty path is shown as "/" in the label alone; the preview and the missing-parameter
    // check get the path as stored.
    const QString shownPath = path.empty() ? QStringLiteral("/") : qs(path);
    m_path->setText(shownPath);
    m_path->setToolTip(shownPath);
    m_preview->setText(qs(restview::previewUrl(request.endpoint, path, request.params)));

    m_params->setParams(request.params);
    // A count of 0 becomes an empty badge text, so "0" never appears; 3 active parameters give
    // "3". The header badge follows the same rule.
    const int active = restview::activeParams(request.params);
    pieces::setTabBadge(*m_tabs, *m_paramsBadge, active > 0 ? QString::number(active) : QString());
    // addMissingParams() makes this call with the same arguments, so the button adds the names
    // listed here. Change both together.
    const std::vector<std::string> missing = restview::missingPathParams(path, request.params, false);
    QStringList names;
    // The braces are added for display: the name "id" is shown as "{id}", the way it stands in the
    // path.
    for (const std::string& name : missing) names << view::codeSpan(qs("{" + name + "}"));
    m_missingText->setText(ui::tr("rest.missingParams").toHtmlEscaped() + QLatin1Char(' ') +
                           names.join(QStringLiteral(", ")));
    m_missing->setVisible(!missing.empty());

    {
        const QSignalBlocker block(m_mediaType);
        if (m_mediaType->currentText() != qs(request.mediaType)) m_mediaType->setEditText(qs(request.mediaType));
    }
    // Without a body to send, a note appears beside the media type, but the editor stays usable
    // and the stored body is kept.
    const bool hasBody = restview::methodHasBody(method, request.body);
    const std::string methodName(model::httpMethodName(method));
    m_noBody->setText(ui::tr(method == model::HttpMethod::Delete ? "rest.noBody.delete" : "rest.noBody",
                             {{"method", methodName}}));
    m_noBody->setVisible(!hasBody);
    // Not covered by the loading flag: if the editor reports this as a change, bodyEdited() finds
    // the text equal to the model and stores nothing.
    m_editor->setValue(request.body);
    applyLanguage(request);

    m_headers->setHeaders(request.headers);
    const int headerCount = pieces::enabledNamedHeaders(request.headers);
    pieces::setTabBadge(*m_tabs, *m_headerBadge, headerCount > 0 ? QString::number(headerCount) : QString());
    m_auth->setAuth(request.auth, true, node->project->auth);
    // The badge names the type of the request's own auth. Without one it stays empty, even when
    // the project has auth settings, which are passed to the editor separately.
    pieces::setTabBadge(*m_tabs, *m_authBadge,
                        request.auth ? ui::tr("auth.type." + std::string(model::authTypeName(request.auth->type)))
                                     : QString());
    {
        const QSignalBlocker block(m_timeout);
        // The stored timeout can lie outside the spin box's range: -5 is shown as 0 and 3000000000
        // as 2147483647. Signals are blocked here, so showing the limited value does not overwrite
        // the stored one.
        const int timeout = static_cast<int>(std::clamp<std::int64_t>(request.timeoutMs, 0, INT_MAX));
        if (m_timeout->value() != timeout) m_timeout->setValue(timeout);
    }
    m_serviceName->setText(qs(node->restService->name));
    if (m_stepMode) m_stepParts->refresh();

    const bool onBoard = m_services.workspace.isOnBoard(m_requestId);
    m_board->setChecked(onBoard);
    m_board->setIcon(icons::icon(onBoard ? "boardOn" : "board"));
    m_board->setToolTip(pieces::withKey(ui::tr(onBoard ? "board.remove" : "board.add"),
                                        m_services.bridge.joinKeys("Mod+B")));
}

// Switches the editor when the detected language changes, for example when "[" is typed as the
// first character under a media type that names no format: PlainText becomes Json. The early
// return matters because this runs on each refresh and would otherwise reload the document at
// every key press. The current key is passed again, so it stays the same document for the editor.
void RestRequestView::applyLanguage(const model::RestRequest& request) {
    const EditorLanguage language = bodyLanguage(request.mediaType, request.body);
    if (language == m_editor->language()) return;
    m_loadingDocument = true;
    m_editor->setDocument(m_editor->modelKey(), request.body, language);
    m_loadingDocument = false;
}

// Updates the response pane and the send button together. A shown request without an exchange, or
// with a finished one, can be sent; a running exchange disables the button. In step mode
// StepModeParts is given both widgets and decides instead.
void RestRequestView::refreshExchange() {
    if (m_stepMode) {
        m_stepParts->showExchange(*m_response, *m_send, shownNode().has_value());
        return;
    }
    const bool shown = isRestRequest(m_services.workspace.node(m_requestId));
    const model::Exchange* exchange = shown ? m_services.workspace.response(m_requestId) : nullptr;
    m_response->setExchange(m_requestId, exchange);
    m_send->setEnabled(shown && !(exchange && exchange->running));
}

// Enabling leaves the send button alone, since that also depends on a running exchange and is
// settled by refreshExchange(). Disabling turns it off at once and clears the two labels that
// would still show the previous address.
void RestRequestView::setEditable(bool editable) {
    m_method->setEnabled(editable);
    m_endpoint->setEnabled(editable);
    m_board->setEnabled(editable);
    m_tabs->setEnabled(editable);
    if (!editable) {
        m_send->setEnabled(false);
        m_preview->clear();
        m_path->clear();
    }
}

void RestRequestView::addMissingParams() {
    const auto node = shownNode();
    if (!node) return;
    // Worked out again from the current model instead of being read from the label, so parameters
    // added since the last refresh are not added twice.
    const std::vector<std::string> missing = restview::missingPathParams(node->restResource->path, node->restRequest->params, false);
    editRequest([&missing](model::RestRequest& request) {
        std::vector<model::Param> added;
        for (const std::string& name : missing) added.push_back({name, "", model::ParamStyle::Template, false});
        // New entries go in front, in the order found: with a and b missing and x present, the
        // table becomes a, b, x. Their values are empty for the user to fill in.
        request.params.insert(request.params.begin(), added.begin(), added.end());
    });
}

// Reached from the button, from Return in the endpoint field and from the editor's submit key. The
// disabled button stops only the first of these, so the checks for a valid node and a running
// exchange are repeated here.
void RestRequestView::send() {
    if (m_stepMode) {
        m_stepParts->run(*m_send, shownNode().has_value());
        return;
    }
    if (!isRestRequest(m_services.workspace.node(m_requestId))) return;
    if (const model::Exchange* exchange = m_services.workspace.response(m_requestId); exchange && exchange->running) {
        return;
    }
    // The workspace keeps the exchange and reports it through responseChanged.
    m_services.workspace.send(m_requestId);
}

// The loading flag is tested first because the text of a document being loaded is not the user's
// input. Only the body is compared and written, so the other fields of the stored request are not
// touched.
void RestRequestView::bodyEdited(const QString& text) {
    if (m_loadingDocument) return;
    const auto node = shownNode();
    if (!node) return;
    std::string body = utf8(text);
    if (body == node->restRequest->body) return;
    m_services.workspace.edit(m_requestId, [&body](const model::EditableNode& editable) {
        if (model::RestRequest* request = editableRequest(editable)) request->body = body;
    });
}

void RestRequestView::copyBody() {
    QGuiApplication::clipboard()->setText(qs(m_editor->value()));
    m_services.dialogs.notify(model::text("request.bodyCopied"));
}

void RestRequestView::pasteBody() {
    const QString text = QGuiApplication::clipboard()->text();
    // QClipboard also returns an empty text when the clipboard holds something other than text,
    // such as an image. The body is then left as it is instead of being emptied.
    if (text.isEmpty()) {
        m_services.dialogs.error(model::text("request.clipboardEmpty"));
        return;
    }
    m_editor->setValue(pieces::normalizedLineEnds(utf8(text)));  // one undoable edit
}

// Works by the editor's current language, so a body recognised by its first character can be
// formatted without a media type. The result is set in the editor and reaches the model through
// bodyEdited(), like typed text.
void RestRequestView::formatBody() {
    const std::string body = m_editor->value();
    switch (m_editor->language()) {
        case EditorLanguage::Json: {
            // The false turns exceptions off, so invalid input comes back as a discarded value
            // that is_discarded() detects.
            const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
            if (parsed.is_discarded()) {
                m_services.dialogs.error(model::text("rest.invalidJson"));
                return;
            }
            m_editor->setValue(parsed.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
            return;
        }
        case EditorLanguage::Xml:
            // Text that does not parse is left unchanged and, unlike in the JSON case, without a
            // message.
            if (soap::tryParseXml(body)) m_editor->setValue(soap::prettyPrintXml(body, kXmlIndentUnit));
            return;
        default: return;
    }
}

void RestRequestView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_split->apply();
}

// Separate from retranslate() because the wording depends on the mode as well as the language, and
// showRequest() needs it after each switch.
void RestRequestView::retranslateSend() {
    m_send->setText(ui::tr(m_stepMode ? "step.run" : "request.send"));
    m_send->setToolTip(ui::tr(m_stepMode ? "request.runStep.title" : "request.send.title",
                              {{"key", m_services.bridge.joinKeys("Mod+Enter")}}));
}

// Sets the texts that depend only on the language, then calls refresh() for those that also depend
// on the request, such as the missing-parameter line, the no-body note, the auth badge and the
// board tooltip. The constructor calls it too, so the initial texts come from here.
void RestRequestView::retranslate() {
    m_method->setToolTip(ui::tr("rest.changeMethod"));
    m_endpoint->lineEdit()->setPlaceholderText(ui::tr("rest.endpoint.placeholder"));
    retranslateSend();
    m_addAsStep->setToolTip(ui::tr("request.addAsStep.title"));
    m_send->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Primary, palette()));
    m_tabs->setTabText(kParamsTab, ui::tr("rest.params"));
    m_tabs->setTabText(kAuthTab, ui::tr("auth.title"));
    m_tabs->setTabText(kSettingsTab, ui::tr("settings.title"));
    // codeSpan() returns markup, so the translated parts around it are escaped; a "<" in a
    // translation would otherwise be read as a tag.
    m_paramsHint->setText(ui::tr("rest.params.hint1").toHtmlEscaped() + QLatin1Char(' ') +
                          view::codeSpan(QString::fromLatin1(kExamplePlaceholder)) +
                          ui::tr("rest.params.hint2").toHtmlEscaped());
    m_headerHint->setText(view::codeSpan(QStringLiteral("Content-Type")) + QLatin1Char(' ') +
                          ui::tr("rest.headers.hint").toHtmlEscaped());
    m_addMissing->setText(ui::tr("rest.addMissing"));
    m_mediaType->setToolTip(QStringLiteral("Content-Type"));
    m_copy->setToolTip(ui::tr("request.copyBody"));
    m_paste->setToolTip(ui::tr("request.pasteBody", {{"key", m_services.bridge.joinKeys("Mod+Z")}}));
    m_format->setToolTip(ui::tr("common.format"));
    m_timeoutUnit->setText(ui::tr("request.timeout.unit"));
    m_serviceLabel->setText(ui::tr("rest.serviceName"));
    m_split->apply();
    refresh();
}

}  // namespace quillmar::ui
