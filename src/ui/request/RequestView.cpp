/*
 * Shows one SOAP request, or the SOAP request held by a test step, for editing, and runs it. The
 * workspace owns the data: input goes through editRequest() or bodyEdited() into the workspace,
 * and the workspace's change signals call refresh(), which brings the widgets up to date. Both
 * write paths compare with the stored request first, which ends this round trip. m_requestId and
 * m_stepMode decide what is shown, and shownNode() looks it up afresh for each use. Responses
 * arrive separately through refreshExchange().
 */
#include "ui/request/RequestView.h"

#include "ui/request/AuthEditor.h"
#include "ui/common/DialogLook.h"
#include "ui/request/HeaderTable.h"
#include "ui/request/ProjectSnapshot.h"
#include "ui/request/RequestPieces.h"
#include "ui/request/RequestSplit.h"
#include "ui/common/Icons.h"
#include "ui/editor/PlaceholderMenu.h"
#include "ui/request/ResponseView.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/tests/AddAsStepMenu.h"
#include "ui/tests/StepModeParts.h"
#include "testing/TestsStore.h"
#include "model/PropertyScopes.h"
#include "model/TextHelpers.h"
#include "rest/CurlExport.h"
#include "soap/XmlUtilities.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>

namespace quillmar::ui {
namespace {

using pieces::enabledNamedHeaders;
using pieces::flatButton;
using pieces::normalizedLineEnds;
using pieces::withKey;

// Bodies at least this long are checked for well-formedness off the main thread.
constexpr std::size_t kBackgroundCheckSize = 512 * 1024;
// Request bodies are formatted with three spaces a level, whatever the editor indents with.
constexpr std::string_view kIndentUnit = "   ";
// How long typing may pause before the body is checked.
constexpr int kCheckDelayMs = 200;

// The values are tab indexes, so they must follow the order of the addTab() calls in the
// constructor.
enum Tab { kBodyTab, kHeaderTab, kAuthTab, kSettingsTab };  // the step mode's Assertions tab follows

bool isInvalidXml(const std::string& body) {
    // An empty or blank body does not count as invalid, so a new request shows no marker.
    return !model::trimmed(body).empty() && !soap::tryParseXml(body);
}

// The SOAP request a node edits: a request's own, or the one a request step holds.
model::SoapRequest* editableRequest(const model::EditableNode& node) {
    if (node.request) return node.request;
    // get_if gives null when the step holds another kind of request; callers must test the result.
    if (node.kind == model::NodeKind::TestStep && node.step) return std::get_if<model::SoapRequest>(&node.step->request);
    return nullptr;
}

void setBody(model::Workspace& workspace, const std::string& requestId, const std::string& body) {
    // Works by id, so it also reaches a request that is not on screen. A node without a SOAP
    // request is left unchanged.
    workspace.edit(requestId, [&body](const model::EditableNode& node) {
        if (model::SoapRequest* request = editableRequest(node)) request->body = body;
    });
}

// A request step's node with its request, interface and operation filled in, or nothing.
std::optional<model::Node> stepRequestNode(const model::Node& node) {
    if (node.kind != model::NodeKind::TestStep || !node.step || node.step->type != model::StepType::Request) {
        return std::nullopt;
    }
    const auto* request = std::get_if<model::SoapRequest>(&node.step->request);
    if (!request) return std::nullopt;
    for (const model::Interface& iface : node.project->interfaces) {
        // The step names its interface and operation by id only. If either is no longer in the
        // project the result is nothing, and the view then treats the step as not showable.
        if (iface.id != node.step->interfaceId) continue;
        for (const model::Operation& operation : iface.operations) {
            if (operation.id != node.step->operationId) continue;
            model::Node filled = node;
            // These pointers lead into the project and the step that the node refers to; the
            // interface, operation and request are not copied.
            filled.iface = &iface;
            filled.operation = &operation;
            filled.request = request;
            return filled;
        }
    }
    return std::nullopt;
}

}  // namespace

RequestView::RequestView(WindowServices& services, QWidget* parent) : QWidget(parent), m_services(services) {
    setObjectName(QStringLiteral("requestView"));
    Theme::setRole(this, "main");

    m_projectSnapshot = new ProjectSnapshot(services.workspace, services.settings, this);
    m_hooks = m_projectSnapshot->hooks();
    // m_editor does not exist yet at this point; the lambda reads the member only when the signal
    // arrives.
    QObject::connect(m_projectSnapshot, &ProjectSnapshot::loaded, this, [this] { m_editor->refreshPlaceholders(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget* urlLine = buildUrlLine();
    column->addWidget(urlLine);
    column->addWidget(Theme::createDivider(Qt::Horizontal, this));

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("requestTabs"));
    m_tabs->setDocumentMode(true);
    Theme::setRole(m_tabs->tabBar(), "tabs");
    m_tabs->addTab(buildBodyTab(), QStringLiteral("Body"));
    m_tabs->addTab(buildHeaderTab(), QStringLiteral("Header"));
    m_tabs->addTab(buildAuthTab(), QString());
    m_tabs->addTab(buildSettingsTab(), QString());
    // Badges are labels inside the tab bar of m_tabs and carry a tab index, so they come after the
    // tabs.
    m_headerBadge = addBadge(kHeaderTab);
    m_headerBadge->setObjectName(QStringLiteral("headerBadge"));
    m_authBadge = addBadge(kAuthTab);
    m_authBadge->setObjectName(QStringLiteral("authBadge"));

    m_stepParts = new StepModeParts(m_services, *m_tabs, false, *this, [this] { refreshExchange(); });

    m_response = new ResponseView(this);
    m_response->setObjectName(QStringLiteral("responseView"));
    m_response->setCurlFunction([](const model::SentRequest& sent) { return rest::toCurl(sent); });
    m_split = new RequestSplit(*this, m_services.settings, m_tabs, m_response);
    // The toggle belongs to the split, which needs the tabs and the response first, so it joins
    // the URL row late and ends up last in it. The cast relies on buildUrlLine() giving the line a
    // QHBoxLayout.
    static_cast<QHBoxLayout*>(urlLine->layout())->addWidget(m_split->toggleButton());
    column->addWidget(m_split->splitter(), 1);

    auto* boardShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), this);
    // The shortcut acts only while the focus is in this view or one of its children, so other
    // views can use the same keys.
    boardShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(boardShortcut, &QShortcut::activated, this, [this] {
        // The board button is hidden in step mode, so the shortcut has to refuse steps by itself.
        // The lookup also covers an id whose node has since been removed.
        if (!m_stepMode && !m_requestId.empty() && m_services.workspace.node(m_requestId))
            m_services.workspace.toggleBoard(m_requestId);
    });

    auto& workspace = m_services.workspace;
    QObject::connect(&workspace, &model::Workspace::projectChanged, this, [this](const std::string& id) {
        // Changes to other projects are ignored. m_projectId is empty while nothing is shown.
        if (id == m_projectId) refresh();
    });
    QObject::connect(&workspace, &model::Workspace::entriesChanged, this, [this] { refresh(); });
    QObject::connect(&workspace, &model::Workspace::responseChanged, this, [this](const std::string& id) {
        if (id == m_requestId) refreshExchange();
    });
    QObject::connect(&workspace, &model::Workspace::downloadChanged, this, [this](const std::string& id) {
        if (id == m_requestId) refreshExchange();
    });
    QObject::connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
                     [this] { retranslate(); });
    // A theme change takes the same path as a language change, because retranslate() also sets the
    // colours and icons taken from the palette.
    QObject::connect(Theme::instance(), &Theme::changed, this, [this] { retranslate(); });

    // One set of hooks serves the body, the headers, the authentication fields and the address. It
    // can be handed out only now that the builders have created these widgets.
    m_editor->setPlaceholderHooks(m_hooks);
    m_headers->setPlaceholderHooks(m_hooks);
    m_auth->setPlaceholderHooks(m_hooks);
    PlaceholderMenu::attach(m_endpoint->lineEdit(), m_hooks);

    // Most texts were left empty by the builders and are filled in here for the first time.
    retranslate();
    m_split->apply();
    // No request has been chosen yet; showRequest() enables the view through refresh().
    setEditable(false);
}

RequestView::~RequestView() = default;

QWidget* RequestView::buildUrlLine() {
    auto* line = new QWidget(this);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    m_method = new QLabel(QStringLiteral("POST"), line);
    m_method->setObjectName(QStringLiteral("method"));
    QFont bold = m_method->font();
    bold.setWeight(QFont::DemiBold);
    m_method->setFont(bold);
    row->addWidget(m_method);

    m_endpoint = new QComboBox(line);
    m_endpoint->setObjectName(QStringLiteral("endpoint"));
    m_endpoint->setEditable(true);
    // Without this, Enter would add the typed address to the list, which is meant to mirror the
    // interface's endpoints.
    m_endpoint->setInsertPolicy(QComboBox::NoInsert);
    m_endpoint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_endpoint->setMinimumContentsLength(20);
    m_endpoint->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* completer = new QCompleter(m_endpoint->model(), m_endpoint);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches anywhere in the address and ignores case, so part of a host name or path is enough
    // to find an entry.
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    m_endpoint->setCompleter(completer);
    QObject::connect(m_endpoint, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // Runs for typing and for choosing an entry alike. refresh() blocks this signal while it
        // fills the box, so only the user's changes get here.
        editRequest([endpoint = utf8(text)](model::SoapRequest& request) { request.endpoint = endpoint; });
    });
    QObject::connect(m_endpoint->lineEdit(), &QLineEdit::returnPressed, this, [this] { send(); });
    row->addWidget(m_endpoint, 1);

    m_send = new QPushButton(icons::icon("send", Qt::white), QString(), line);
    m_send->setObjectName(QStringLiteral("send"));
    // A click leaves the focus where it was, for example in the body editor.
    m_send->setFocusPolicy(Qt::NoFocus);
    // Field and button of one height, like the dialogs' controls.
    m_endpoint->setFixedHeight(controlHeight(*m_endpoint));
    m_send->setFixedHeight(controlHeight(*m_send));
    QObject::connect(m_send, &QPushButton::clicked, this, [this] { send(); });
    row->addWidget(m_send);

    m_operationField = new QLineEdit(line);
    m_operationField->setObjectName(QStringLiteral("stepOperation"));
    m_operationField->setReadOnly(true);
    m_operationField->setMaximumWidth(260);
    m_operationField->hide();
    row->addWidget(m_operationField);
    m_addAsStep = flatButton(line, "add", "addAsStep");
    // Without a tests store there is nothing to add a step to, so the button stays hidden;
    // showRequest() repeats the condition.
    m_addAsStep->setVisible(m_services.tests != nullptr);
    QObject::connect(m_addAsStep, &QToolButton::clicked, this, [this] { openAddAsStepMenu(); });
    row->addWidget(m_addAsStep);
    m_board = flatButton(line, "board", "board");
    m_board->setCheckable(true);
    // The click has already flipped the button's checked state; refresh() sets it from the
    // workspace, which has the final say.
    QObject::connect(m_board, &QToolButton::clicked, this, [this] {
        if (!m_requestId.empty()) m_services.workspace.toggleBoard(m_requestId);
    });
    row->addWidget(m_board);
    return line;
}

QWidget* RequestView::buildBodyTab() {
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(10, 3, 6, 3);
    tools->setSpacing(2);
    m_invalidXml = new QWidget(tab);
    m_invalidXml->setObjectName(QStringLiteral("invalidXml"));
    auto* marker = new QHBoxLayout(m_invalidXml);
    marker->setContentsMargins(0, 0, 0, 0);
    marker->setSpacing(4);
    auto* markerIcon = new QLabel(m_invalidXml);
    markerIcon->setObjectName(QStringLiteral("invalidXmlIcon"));
    m_invalidXmlText = new QLabel(m_invalidXml);
    marker->addWidget(markerIcon);
    marker->addWidget(m_invalidXmlText);
    m_invalidXml->hide();
    tools->addWidget(m_invalidXml);
    tools->addStretch();
    m_copy = flatButton(tab, "copy", "copyBody");
    m_paste = flatButton(tab, "paste", "pasteBody");
    m_format = flatButton(tab, "format", "formatBody");
    m_regenerate = flatButton(tab, "import", "regenerateBody");
    for (QToolButton* button : {m_copy, m_paste, m_format, m_regenerate}) tools->addWidget(button);
    QObject::connect(m_copy, &QToolButton::clicked, this, [this] { copyBody(); });
    QObject::connect(m_paste, &QToolButton::clicked, this, [this] { pasteBody(); });
    QObject::connect(m_format, &QToolButton::clicked, this, [this] { formatBody(); });
    QObject::connect(m_regenerate, &QToolButton::clicked, this, [this] { regenerateBody(); });
    column->addLayout(tools);
    column->addWidget(Theme::createDivider(Qt::Horizontal, tab));

    m_editor = new CodeEditor(tab);
    m_editor->setObjectName(QStringLiteral("bodyEditor"));
    column->addWidget(m_editor, 1);
    auto* checkTimer = new QTimer(this);
    // start() restarts a running timer, so a burst of typing leads to one check, 200 ms after its
    // last change.
    checkTimer->setSingleShot(true);
    checkTimer->setInterval(kCheckDelayMs);
    QObject::connect(checkTimer, &QTimer::timeout, this, [this] { checkBody(m_editor->value()); });
    QObject::connect(m_editor, &CodeEditor::changed, this, [this, checkTimer](const QString& text) {
        // The text goes to the workspace at once; only the XML check waits for the pause.
        bodyEdited(text);
        checkTimer->start();
    });
    QObject::connect(m_editor, &CodeEditor::submitted, this, [this] { send(); });
    return tab;
}

QWidget* RequestView::buildHeaderTab() {
    auto [scroll, tab, column] = pieces::scrollingTab(this, 12);
    // scrollingTab() returns scroll area, page and column, bound here by position. The page is
    // handed to the scroll area at the end, once its content is in place.
    column->setSpacing(12);
    m_headerHint = new QLabel(tab);
    m_headerHint->setObjectName(QStringLiteral("headerHint"));
    m_headerHint->setWordWrap(true);
    m_headerHint->setTextFormat(Qt::RichText);
    Theme::setRole(m_headerHint, "muted");
    column->addWidget(m_headerHint);
    m_headers = new HeaderTable(tab);
    m_headers->setObjectName(QStringLiteral("headerTable"));
    QObject::connect(m_headers, &HeaderTable::headersChanged, this,
                     [this](const std::vector<model::Header>& headers) {
                         // Capturing the reference is enough, since editRequest() runs the change
                         // before it returns.
                         editRequest([&headers](model::SoapRequest& request) { request.headers = headers; });
                     });
    column->addWidget(m_headers);
    column->addStretch();
    scroll->setWidget(tab);
    return scroll;
}

QWidget* RequestView::buildAuthTab() {
    auto [scroll, tab, column] = pieces::scrollingTab(this, 12);
    m_auth = new AuthEditor(tab);
    m_auth->setObjectName(QStringLiteral("authEditor"));
    QObject::connect(m_auth, &AuthEditor::authChanged, this,
                     [this](const std::optional<model::AuthSettings>& auth) {
                         // An empty optional is stored too: it means the request has no
                         // authentication settings of its own.
                         editRequest([&auth](model::SoapRequest& request) { request.auth = auth; });
                     });
    column->addWidget(m_auth);
    scroll->setWidget(tab);
    return scroll;
}

QWidget* RequestView::buildSettingsTab() {
    auto [scroll, tab, column] = pieces::scrollingTab(this, 14);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(2, 1);
    m_timeoutLabel = new QLabel(QStringLiteral("Timeout"), tab);
    m_timeout = new QSpinBox(tab);
    m_timeout->setObjectName(QStringLiteral("timeout"));
    // The spin box holds an int, so refresh() clamps the stored timeout to this same range before
    // showing it.
    m_timeout->setRange(0, INT_MAX);
    m_timeout->setSingleStep(1000);
    m_timeout->setMinimumWidth(120);
    m_timeoutUnit = new QLabel(tab);
    Theme::setRole(m_timeoutUnit, "muted");
    QObject::connect(m_timeout, &QSpinBox::valueChanged, this, [this](int value) {
        editRequest([value](model::SoapRequest& request) { request.timeoutMs = value; });
    });
    grid->addWidget(m_timeoutLabel, 0, 0);
    grid->addWidget(m_timeout, 0, 1);
    grid->addWidget(m_timeoutUnit, 0, 2);
    m_soapActionLabel = new QLabel(QStringLiteral("SOAPAction"), tab);
    m_soapAction = new QLineEdit(tab);
    m_soapAction->setObjectName(QStringLiteral("soapAction"));
    // The value comes from the operation, not from the request, so it cannot be edited here.
    m_soapAction->setReadOnly(true);
    grid->addWidget(m_soapActionLabel, 1, 0);
    grid->addWidget(m_soapAction, 1, 1, 1, 2);
    m_descriptionLabel = new QLabel(tab);
    m_descriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_description = new QLabel(tab);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setWordWrap(true);
    // The documentation is shown as it is written; markup in it is not interpreted.
    m_description->setTextFormat(Qt::PlainText);
    m_description->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_descriptionLabel, 2, 0, Qt::AlignTop);
    grid->addWidget(m_description, 2, 1, 1, 2);
    column->addLayout(grid);
    column->addStretch();
    scroll->setWidget(tab);
    return scroll;
}

QLabel* RequestView::addBadge(int tab) { return pieces::addTabBadge(*m_tabs, tab); }

void RequestView::setBadge(QLabel* badge, const QString& text) { pieces::setTabBadge(*m_tabs, *badge, text); }

// Uses the same lookup as shownNode() in step mode, so a step accepted here can be displayed, and
// one whose interface or operation is missing is refused.
bool RequestView::canShowStep(const model::Node& stepNode) { return stepRequestNode(stepNode).has_value(); }

std::optional<model::Node> RequestView::shownNode() const {
    // Looked up again on each call, so a deleted or changed node is noticed. In step mode the node
    // comes back with interface, operation and request filled in; otherwise it must be a request
    // node. Callers take an empty result as "nothing to show or edit".
    const auto node = m_services.workspace.node(m_requestId);
    if (!node) return std::nullopt;
    if (m_stepMode) return stepRequestNode(*node);
    if (node->kind == model::NodeKind::Request && node->request) return node;
    return std::nullopt;
}

void RequestView::showStep(const std::string& stepId) {
    // Must be set before showRequest(), which leaves the mode alone for a step and clears it for
    // other nodes.
    m_stepMode = true;
    showRequest(stepId);
}

void RequestView::showRequest(const std::string& requestNodeId) {
    // A step is shown through showStep, which sets the mode first.
    if (const auto plain = m_services.workspace.node(requestNodeId); plain && plain->kind != model::NodeKind::TestStep) {
        // An id the workspace does not know leaves the mode as it was.
        m_stepMode = false;
    }
    // shownNode() works from m_requestId, so the id has to change before the lookup below.
    m_requestId = requestNodeId;
    const auto node = shownNode();
    const bool isRequest = node.has_value();
    m_projectId = isRequest ? node->project->id : std::string();
    m_operationId = isRequest ? node->operation->id : std::string();
    m_invalidXml->hide();
    if (isRequest) {
        // Loading the text may report a change; the flag makes bodyEdited() ignore it, so that
        // showing a request does not count as editing it.
        m_loadingDocument = true;
        m_editor->setDocument("request/" + requestNodeId, node->request->body, EditorLanguage::Xml);
        m_loadingDocument = false;
        // The body is checked at once instead of after the typing delay, and this also makes the
        // result of a check still running for the previous body stale.
        checkBody(m_editor->value());
    }
    // An empty id tells the step parts that no step is shown.
    m_stepParts->setStep(m_stepMode ? m_requestId : std::string(), kBodyTab);
    m_operationField->setVisible(m_stepMode);
    m_board->setVisible(!m_stepMode);
    m_addAsStep->setVisible(!m_stepMode && m_services.tests != nullptr);
    // Mode and language both decide this text and the tooltip, so retranslate() sets them in the
    // same way.
    m_send->setText(ui::tr(m_stepMode ? "step.run" : "request.send"));
    m_send->setToolTip(ui::tr(m_stepMode ? "request.runStep.title" : "request.send.title",
                              {{"key", m_services.bridge.joinKeys("Mod+Enter")}}));
    refresh();
    refreshExchange();
    // For a node that cannot be shown, the project id is empty here.
    m_projectSnapshot->setProject(m_projectId);
}

void RequestView::editRequest(const std::function<void(model::SoapRequest&)>& change) {
    const auto node = shownNode();
    if (!node) return;
    // The change is made on a copy, which is compared with the stored request and written back as
    // a whole. Widgets can therefore report values freely: only a real difference reaches the
    // workspace.
    model::SoapRequest updated = *node->request;
    change(updated);
    if (updated == *node->request) return;  // the echo of a shown value, or no change
    // The lambda moves the copy into the workspace's request, so updated must not be used after
    // this call.
    m_services.workspace.edit(m_requestId, [&updated](const model::EditableNode& editable) {
        if (model::SoapRequest* request = editableRequest(editable)) *request = std::move(updated);
    });
}

void RequestView::refresh() {
    // This runs after edits made in this very view as well, so fields that already hold the right
    // value must not be disturbed: the list, the address and the timeout are compared before they
    // are set.
    const auto node = shownNode();
    if (!node) {
        setEditable(false);
        return;
    }
    setEditable(true);
    const model::SoapRequest& request = *node->request;

    QStringList endpoints;
    for (const auto& endpoint : node->iface->endpoints) endpoints << qs(endpoint);
    QStringList shownEndpoints;
    for (int i = 0; i < m_endpoint->count(); ++i) shownEndpoints << m_endpoint->itemText(i);
    const QString endpoint = qs(request.endpoint);
    {
        // clear() empties the edit field; unblocked, that would be taken for input and wipe the
        // request's endpoint.
        const QSignalBlocker block(m_endpoint);
        if (shownEndpoints != endpoints) {
            m_endpoint->clear();
            m_endpoint->addItems(endpoints);
            // Filling an empty list selects its first entry. The selection is removed so that the
            // field shows the request's own address, which need not be in the list.
            m_endpoint->setCurrentIndex(-1);
            m_endpoint->setEditText(endpoint);
        }
        // Text the user has just typed comes back equal, which leaves the field and its cursor
        // alone.
        if (m_endpoint->currentText() != endpoint) {
            m_endpoint->setEditText(endpoint);
            // A long address shows its start (the scheme and host) unless the user is typing in it.
            if (!m_endpoint->hasFocus()) m_endpoint->lineEdit()->setCursorPosition(0);
        }
    }

    // If the editor reports this as a change, bodyEdited() finds the body equal to the stored one
    // and stops.
    m_editor->setValue(request.body);

    m_headers->setHeaders(request.headers);
    // Of three headers, one disabled and one without a name, the badge shows 1. With none left,
    // the empty text hides it.
    const int headerCount = enabledNamedHeaders(request.headers);
    setBadge(m_headerBadge, headerCount > 0 ? QString::number(headerCount) : QString());
    // The label interprets rich text, so the translated part is escaped and only the two code
    // elements act as markup.
    m_headerHint->setText(QStringLiteral("<code>Content-Type</code>, <code>SOAPAction</code>: ") +
                          ui::tr("request.headers.hint",
                                 {{"version", std::string(model::soapVersionName(node->iface->soapVersion))}})
                              .toHtmlEscaped());

    m_auth->setAuth(request.auth, true, node->project->auth);
    // The badge names the request's own type only; without own settings it is hidden, even if the
    // project has some.
    setBadge(m_authBadge, request.auth
                              ? ui::tr("auth.type." + std::string(model::authTypeName(request.auth->type)))
                              : QString());

    {
        const QSignalBlocker block(m_timeout);
        // A stored timeout outside the spin box's range is shown at the nearest limit. As signals
        // are blocked, showing it does not change the stored value.
        const int timeout = static_cast<int>(std::clamp<std::int64_t>(request.timeoutMs, 0, INT_MAX));
        if (m_timeout->value() != timeout) m_timeout->setValue(timeout);
    }
    m_soapAction->setText(qs(node->operation->soapAction));
    // Missing and empty documentation are treated alike: label and text both disappear.
    const bool documented = node->operation->documentation && !node->operation->documentation->empty();
    m_descriptionLabel->setVisible(documented);
    m_description->setVisible(documented);
    m_description->setText(documented ? qs(*node->operation->documentation) : QString());

    m_regenerate->setEnabled(m_services.soap.canRegenerate(*node->iface, *node->project));
    if (m_stepMode) {
        m_operationField->setText(qs(node->iface->name + " › " + node->operation->name));
        m_stepParts->refresh();
    }
    const bool onBoard = m_services.workspace.isOnBoard(m_requestId);
    m_board->setChecked(onBoard);
    m_board->setIcon(icons::icon(onBoard ? "boardOn" : "board"));
    m_board->setToolTip(
        withKey(ui::tr(onBoard ? "board.remove" : "board.add"), m_services.bridge.joinKeys("Mod+B")));
}

void RequestView::refreshExchange() {
    if (m_stepMode) {
        // In step mode the step parts fill the response view and set the send button, so the code
        // below handles plain requests only.
        m_stepParts->showExchange(*m_response, *m_send, shownNode().has_value());
        return;
    }
    const auto node = m_services.workspace.node(m_requestId);
    const bool isRequest = node && node->kind == model::NodeKind::Request;
    // The exchange stays null for a node that is no request, and the response view is given that
    // null as well.
    const model::Exchange* exchange = isRequest ? m_services.workspace.response(m_requestId) : nullptr;
    m_response->setExchange(m_requestId, exchange);
    // Sending is off while an exchange is running and comes back with the refresh that follows its
    // end.
    m_send->setEnabled(isRequest && !(exchange && exchange->running));
}

void RequestView::openAddAsStepMenu() {
    if (m_stepMode || !shownNode()) return;
    popupAddAsStepMenu(m_services, m_requestId, *m_addAsStep);
}

void RequestView::setEditable(bool editable) {
    m_endpoint->setEnabled(editable);
    m_board->setEnabled(editable);
    m_tabs->setEnabled(editable);
    // The button is only switched off here. refreshExchange() switches it on, since that also
    // depends on whether an exchange is running.
    if (!editable) m_send->setEnabled(false);
}

void RequestView::send() {
    // Enter in the address field, the editor's submit signal and the button all end up here. The
    // first two do not pass through the button's enabled state, so the conditions are tested again
    // below.
    if (m_stepMode) {
        m_stepParts->run(*m_send, shownNode().has_value());
        return;
    }
    const auto node = m_services.workspace.node(m_requestId);
    if (!node || node->kind != model::NodeKind::Request) return;
    if (const model::Exchange* exchange = m_services.workspace.response(m_requestId);
        exchange && exchange->running) {
        return;
    }
    // The workspace keeps the exchange and reports it through responseChanged.
    m_services.workspace.send(m_requestId);
}

void RequestView::bodyEdited(const QString& text) {
    // Set while showRequest() loads a document.
    if (m_loadingDocument) return;
    const auto node = shownNode();
    if (!node) return;
    // Compared and set on its own: bodies can be large, the rest of the request need not be copied.
    std::string body = utf8(text);
    if (body == node->request->body) return;
    setBody(m_services.workspace, m_requestId, body);
}

void RequestView::checkBody(const std::string& body) {
    // Each check takes a new number, small bodies included, so an older background result can be
    // told from the current one.
    const std::uint64_t check = ++m_bodyCheck;
    // Below 512 KiB the answer is there at once; larger bodies are parsed on a worker thread to
    // keep typing responsive.
    if (body.size() < kBackgroundCheckSize) {
        m_invalidXml->setVisible(isInvalidXml(body));
        return;
    }
    // A watcher owned by the view: Qt asserts when the context of QFuture::then is gone first.
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, check] {
        // If check 7 is still parsing when an edit starts check 8, the result of 7 no longer
        // matches m_bodyCheck and is dropped.
        if (check == m_bodyCheck) m_invalidXml->setVisible(watcher->result());
        watcher->deleteLater();
    });
    // The finished handler is connected before the future is set, so even a very quick result is
    // reported. The body is copied into the lambda, so the worker touches neither the view nor the
    // editor.
    watcher->setFuture(QtConcurrent::run([body] { return isInvalidXml(body); }));
}

void RequestView::copyBody() {
    QGuiApplication::clipboard()->setText(qs(m_editor->value()));
    m_services.dialogs.notify(model::text("request.bodyCopied"));
}

void RequestView::pasteBody() {
    const QString text = QGuiApplication::clipboard()->text();
    // An empty clipboard, or one without text, gives a message and leaves the body as it is.
    if (text.isEmpty()) {
        m_services.dialogs.error(model::text("request.clipboardEmpty"));
        return;
    }
    // One undoable edit in the editor, which reports the new text as a change.
    m_editor->setValue(normalizedLineEnds(utf8(text)));
}

void RequestView::formatBody() {
    const std::string body = m_editor->value();
    // A body that does not parse is left exactly as it is; the marker beside the tools already
    // reports it.
    if (!soap::tryParseXml(body)) return;
    m_editor->setValue(soap::prettyPrintXml(body, kIndentUnit));  // one undo step
}

void RequestView::regenerateBody() {
    if (m_operationId.empty()) return;
    // The sample arrives later, so the ids are fixed now: the result belongs to this request even
    // if another one is shown by then. The QPointer becomes null if the view is deleted meanwhile.
    regenerate(QPointer<RequestView>(this), m_services, m_requestId, m_operationId);
}

QCoro::Task<> RequestView::regenerate(QPointer<RequestView> view, WindowServices services,
                                      std::string requestId, std::string operationId) {
    // The parameters are taken by value because the coroutine goes on after regenerateBody() has
    // returned; it must not rely on references into the view.
    Result<std::optional<std::string>> sample = co_await services.soap.generateBody(std::move(operationId));
    if (!sample) {
        services.dialogs.error(sample.error());
        co_return;
    }
    // Success without a sample leaves the body unchanged and shows no message.
    if (!*sample) co_return;
    // With the view still there, the text can go through its editor. Otherwise it is written
    // straight to the workspace, so closing the view does not lose the result.
    if (view) {
        view->applyBody(requestId, **sample);
        co_return;
    }
    setBody(services.workspace, requestId, **sample);
}

void RequestView::applyBody(const std::string& requestId, const std::string& body) {
    // The user may have moved to another request during the wait. Setting the editor then would
    // overwrite the wrong body, so the text goes to its own request in the workspace.
    if (requestId == m_requestId) {
        m_editor->setValue(body);  // one undo step; the editor reports the change
        return;
    }
    setBody(m_services.workspace, requestId, body);
}

void RequestView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width may cross the limit below which the response has to go under the request.
    m_split->apply();
}

void RequestView::retranslate() {
    // Style sheets hold fixed colour values, so they are written again for each theme.
    m_method->setStyleSheet(QStringLiteral("color: %1;").arg(icons::methodColor("POST").name()));
    m_endpoint->lineEdit()->setPlaceholderText(ui::tr("request.endpoint"));
    m_send->setText(ui::tr(m_stepMode ? "step.run" : "request.send"));
    m_send->setToolTip(ui::tr(m_stepMode ? "request.runStep.title" : "request.send.title",
                              {{"key", m_services.bridge.joinKeys("Mod+Enter")}}));
    m_send->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Primary, palette()));
    m_addAsStep->setToolTip(ui::tr("request.addAsStep.title"));
    m_tabs->setTabText(kAuthTab, ui::tr("auth.title"));
    m_tabs->setTabText(kSettingsTab, ui::tr("settings.title"));
    m_invalidXmlText->setText(ui::tr("request.invalidXml"));
    m_invalidXml->setToolTip(ui::tr("request.invalidXml.title"));
    const QColor error = errorAccentColor(palette());
    m_invalidXmlText->setStyleSheet(QStringLiteral("color: %1;").arg(error.name()));
    // The icon label is found by the object name given in buildBodyTab(); the two names must stay
    // the same, as the result is used without a null test.
    m_invalidXml->findChild<QLabel*>(QStringLiteral("invalidXmlIcon"))
        ->setPixmap(icons::icon("error", error).pixmap(14, 14));
    m_copy->setToolTip(ui::tr("request.copyBody"));
    m_paste->setToolTip(ui::tr("request.pasteBody", {{"key", m_services.bridge.joinKeys("Mod+Z")}}));
    m_format->setToolTip(ui::tr("common.format"));
    m_regenerate->setToolTip(ui::tr("request.regenerate"));
    m_timeoutUnit->setText(ui::tr("request.timeout.unit"));
    m_descriptionLabel->setText(ui::tr("request.description"));
    // Renews the icon and tooltip of the layout toggle, which depend on palette and language.
    m_split->apply();
    // The header hint, the authentication badge and the board tooltip are translated in refresh(),
    // together with the values they contain.
    refresh();
}

}  // namespace quillmar::ui
