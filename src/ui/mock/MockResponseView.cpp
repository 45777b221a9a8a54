/*
 * Edits one response of a mock operation: status, content type, delay, headers and body. Input
 * signals go through editResponse, which changes a copy and stores it only if it differs; the
 * workspace's change signals lead to refresh, which puts the stored values back into the widgets.
 * Some of these widgets also signal when the code sets them, so refresh blocks them, and the
 * comparison in editResponse stops what still gets through. A ProjectSnapshot supplies the
 * placeholder hooks for the headers and the body and has to follow the project of the shown node.
 */
#include "ui/mock/MockResponseView.h"

#include "mock/MockLogText.h"
#include "model/Messages.h"
#include "soap/XmlUtilities.h"
#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "ui/editor/CodeEditor.h"
#include "ui/mock/MockPieces.h"
#include "ui/request/HeaderTable.h"
#include "ui/request/ProjectSnapshot.h"
#include "ui/request/RequestPieces.h"

#include <nlohmann/json.hpp>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

using K = model::NodeKind;

// The language depends on the media type and the body together, so it can change while either is
// being edited; refresh compares it for that reason. Any result other than "json" or "xml" is
// shown as plain text.
EditorLanguage bodyLanguage(const model::MockResponseDef& response) {
    const std::string language = mock::responseBodyLanguage(response.mediaType, response.body);
    if (language == "json") return EditorLanguage::Json;
    if (language == "xml") return EditorLanguage::Xml;
    return EditorLanguage::PlainText;
}

// The response the operation answers with when nothing else chooses: the named one, else the first.
bool isDefault(const model::MockOperation& operation, const model::MockResponseDef& response) {
    // With no default name, the first of two responses counts as the default. With the name
    // "Error", the one called "Error" does, wherever it stands in the list.
    if (!operation.defaultResponse.empty()) return operation.defaultResponse == response.name;
    return !operation.responses.empty() && operation.responses.front().id == response.id;
}

}  // namespace

MockResponseView::MockResponseView(WindowServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("mockResponseView"));
    // Created before the editors, because the header table and the body editor take their hooks
    // from it further down.
    m_snapshot = new ProjectSnapshot(m_services.workspace, m_services.settings, this);
    QVBoxLayout* column = view::scrollingPage(this);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_title = mockview::editableTitle(this, m_services.workspace, [this] { return m_nodeId; });
    m_makeDefault = mockview::button(this, "pin", "makeDefault");
    connect(m_makeDefault, &QPushButton::clicked, this, [this] {
        const auto node = m_services.workspace.node(m_nodeId);
        if (!node || node->kind != K::MockResponse) return;
        const std::string name = node->mockResponse->name;
        // The edit goes to the response's own id, yet changes the operation around it, which the
        // workspace hands out along with the response. The name was copied beforehand, so the
        // change does not depend on the node looked up above.
        m_services.workspace.edit(m_nodeId, [&name](const model::EditableNode& edited) {
            if (edited.mockOperation) edited.mockOperation->defaultResponse = name;
        });
    });
    m_duplicate = mockview::button(this, "duplicate", "duplicate");
    connect(m_duplicate, &QPushButton::clicked, this, [this] {
        const auto node = m_services.workspace.node(m_nodeId);
        // The operation's id says where the new response goes; this response's id is passed as the
        // second argument.
        if (node && node->kind == K::MockResponse)
            m_services.mocks.addResponse(node->mockOperation->id, m_nodeId);
    });
    top->addWidget(m_title, 1);
    top->addWidget(m_makeDefault);
    top->addWidget(m_duplicate);
    column->addLayout(top);
    column->addSpacing(20);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(8);
    fields->setColumnStretch(1, 1);
    m_status = new QSpinBox(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setRange(100, 599);
    m_status->setMinimumWidth(110);
    // valueChanged is also emitted for setValue, unlike the user-only signals of a line edit,
    // hence the blockers in refresh.
    connect(m_status, &QSpinBox::valueChanged, this, [this](int value) {
        editResponse([value](model::MockResponseDef& response) { response.status = value; });
    });
    m_mediaType = new QComboBox(this);
    m_mediaType->setObjectName(QStringLiteral("mediaType"));
    m_mediaType->setEditable(true);
    m_mediaType->setMinimumWidth(300);
    m_mediaType->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& suggestion : mock::mediaTypeSuggestions()) m_mediaType->addItem(qs(suggestion));
    // Follows both typed text and a picked suggestion, as the box is editable. NoInsert keeps
    // typed types out of the suggestion list.
    connect(m_mediaType, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        editResponse([value = utf8(text)](model::MockResponseDef& response) { response.mediaType = value; });
    });
    m_delayLabel = new QLabel(this);
    m_delay = new QSpinBox(this);
    m_delay->setObjectName(QStringLiteral("delay"));
    m_delay->setRange(0, 120000);
    m_delay->setSingleStep(100);
    m_delay->setMinimumWidth(110);
    connect(m_delay, &QSpinBox::valueChanged, this, [this](int value) {
        editResponse([value](model::MockResponseDef& response) { response.delayMs = value; });
    });
    fields->addWidget(new QLabel(QStringLiteral("Status"), this), 0, 0);
    fields->addWidget(m_status, 0, 1, Qt::AlignLeft);
    fields->addWidget(new QLabel(QStringLiteral("Content-Type"), this), 1, 0);
    fields->addWidget(m_mediaType, 1, 1, Qt::AlignLeft);
    fields->addWidget(m_delayLabel, 2, 0);
    fields->addWidget(m_delay, 2, 1, Qt::AlignLeft);
    column->addLayout(fields);

    column->addSpacing(22);
    m_headersHeading = view::sectionHeading(this);
    column->addWidget(m_headersHeading);
    column->addSpacing(6);
    m_headers = new HeaderTable(this);
    m_headers->setObjectName(QStringLiteral("headerTable"));
    connect(m_headers, &HeaderTable::headersChanged, this, [this](const std::vector<model::Header>& headers) {
        editResponse([&headers](model::MockResponseDef& response) { response.headers = headers; });
    });
    column->addWidget(m_headers);

    column->addSpacing(22);
    auto* bodyHead = new QHBoxLayout;
    bodyHead->addWidget(view::sectionHeading(this, QStringLiteral("Body")));
    bodyHead->addStretch();
    m_format = pieces::flatButton(this, "format", "formatBody");
    connect(m_format, &QToolButton::clicked, this, [this] { formatBody(); });
    bodyHead->addWidget(m_format);
    column->addLayout(bodyHead);
    column->addSpacing(6);
    m_body = new CodeEditor(this);
    m_body->setObjectName(QStringLiteral("body"));
    m_body->setMinimumHeight(320);
    m_body->setPlaceholderHooks(m_snapshot->hooks());
    m_headers->setPlaceholderHooks(m_snapshot->hooks());
    connect(m_body, &CodeEditor::changed, this, [this](const QString& text) {
        editResponse([value = utf8(text)](model::MockResponseDef& response) { response.body = value; });
    });
    // The project data can arrive after the body is shown, so the editor has to look at its
    // placeholders again then.
    connect(m_snapshot, &ProjectSnapshot::loaded, m_body, &CodeEditor::refreshPlaceholders);
    column->addWidget(m_body, 1);

    const auto restyle = [this] {
        for (QPushButton* button : {m_makeDefault, m_duplicate})
            button->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Secondary, palette()));
    };
    restyle();
    connect(Theme::instance(), &Theme::changed, this, restyle);
    connect(&m_services.workspace, &model::Workspace::projectChanged, this, [this] { refresh(); });
    connect(&m_services.workspace, &model::Workspace::entriesChanged, this, [this] { refresh(); });
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this, [this] {
        retranslate();
        refresh();
    });
    retranslate();
}

void MockResponseView::showNode(const std::string& nodeId) {
    m_nodeId = nodeId;
    // The snapshot is set before the refresh, so the editors are filled with the right project in
    // place. For an unknown id it keeps its project, and refresh returns without changing
    // anything.
    if (const auto node = m_services.workspace.node(nodeId)) m_snapshot->setProject(node->project->id);
    refresh();
}

void MockResponseView::editResponse(const std::function<void(model::MockResponseDef&)>& change) {
    const auto node = m_services.workspace.node(m_nodeId);
    if (!node || node->kind != K::MockResponse) return;
    // The change is made on a copy, so that the result can be compared before the workspace is
    // touched. An edit that changes nothing never reaches Workspace::edit and cannot set off
    // another refresh.
    model::MockResponseDef changed = *node->mockResponse;
    change(changed);
    if (changed == *node->mockResponse) return;  // a refresh putting the same value back
    m_services.workspace.edit(m_nodeId, [&changed](const model::EditableNode& edited) {
        if (edited.mockResponse) *edited.mockResponse = std::move(changed);
    });
}

void MockResponseView::formatBody() {
    const std::string body = m_body->value();
    if (m_body->language() == EditorLanguage::Json) {
        // Parsing without exceptions gives a discarded value for invalid or empty text, and the
        // body is then left as it is. Objects are kept sorted by key, so {"b":1,"a":2} comes out
        // with "a" first. The false passed to dump keeps non-ASCII characters instead of escaping
        // them.
        const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
        if (!parsed.is_discarded())
            m_body->setValue(parsed.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    } else if (m_body->language() == EditorLanguage::Xml && soap::tryParseXml(body)) {
        m_body->setValue(soap::prettyPrintXml(body, "   "));
    }
}

void MockResponseView::refresh() {
    const auto node = m_services.workspace.node(m_nodeId);
    // Past this point the response and its operation are dereferenced without further tests.
    if (!node || node->kind != K::MockResponse) return;
    const model::MockResponseDef& response = *node->mockResponse;
    mockview::showTitle(*m_title, response.name);
    const bool isDefaultResponse = isDefault(*node->mockOperation, response);
    m_makeDefault->setEnabled(!isDefaultResponse);
    m_makeDefault->setText(ui::tr(isDefaultResponse ? "mockResponse.default" : "mockResponse.asDefault"));
    m_makeDefault->setToolTip(
        ui::tr(isDefaultResponse ? "mockResponse.isDefault" : "mockResponse.makeDefault"));
    {
        // The spin boxes clamp what they are given: a stored delay of 200000 is shown as 120000.
        // With the signals blocked, showing it does not write the clamped number back.
        const QSignalBlocker blockStatus(m_status);
        const QSignalBlocker blockDelay(m_delay);
        const QSignalBlocker blockType(m_mediaType);
        m_status->setValue(static_cast<int>(response.status));
        m_delay->setValue(static_cast<int>(response.delayMs));
        // Text being typed is left alone, since setting it again would move the cursor.
        if (!m_mediaType->lineEdit()->hasFocus()) m_mediaType->setEditText(qs(response.mediaType));
    }
    // No blocker here: if the table reports these headers back, editResponse finds them equal and
    // drops the edit.
    m_headers->setHeaders(response.headers);
    const EditorLanguage language = bodyLanguage(response);
    const std::string key = "mockResponse/" + response.id;
    // The document is loaded for another response, another text or another language. After
    // ordinary typing all three agree, and the editor keeps its state.
    if (m_body->modelKey() != key || m_body->value() != response.body || m_body->language() != language) {
        const QSignalBlocker block(m_body);
        m_body->setDocument(key, response.body, language);
    }
}

void MockResponseView::retranslate() {
    m_duplicate->setText(ui::tr("common.duplicate"));
    m_delayLabel->setText(ui::tr("mockResponse.delay"));
    m_headersHeading->setText(ui::tr("response.tabName.headers"));
    m_format->setToolTip(ui::tr("common.format"));
}

}  // namespace quillmar::ui
