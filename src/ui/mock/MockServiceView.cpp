/*
 * Binds a page of controls to one mock service in the workspace, looked up by m_nodeId. Edits
 * travel from a control through editMock into the workspace, and the workspace, mock store and
 * language signals lead back to refresh, which rereads the service and its running state. Stopping
 * is a direct call, while starting is a coroutine that may outlive the page. The constructor
 * builds and wires the controls but loads no service, so showNode has to be called before the page
 * has data.
 */
#include "ui/mock/MockServiceView.h"

#include "model/Messages.h"
#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"
#include "ui/mock/MockLogPanel.h"
#include "ui/mock/MockPieces.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

using K = model::NodeKind;

// The page may be destroyed while the start is awaited. The id is taken by value so that it lives
// in the coroutine's frame, and the page is held by a QPointer that turns null with it. The mock
// store is only a reference and must outlive the wait.
QCoro::Task<> startMock(QPointer<MockServiceView> view, mock::Mocks& mocks, std::string id, bool* starting) {
    *starting = true;
    Result<std::uint16_t> started = co_await mocks.start(std::move(id));  // failures are shown by the store
    (void)started;
    // The flag is a member of the page, so the pointer to it may be used only while the page still
    // exists. It is cleared after a failure too, which allows another try.
    if (view) *starting = false;
}

}  // namespace

MockServiceView::MockServiceView(WindowServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("mockServiceView"));
    QVBoxLayout* column = view::scrollingPage(this);
    auto* top = new QHBoxLayout;
    // The title gets a callback instead of an id because m_nodeId is still empty here and changes
    // with each showNode.
    m_title = mockview::editableTitle(this, m_services.workspace, [this] { return m_nodeId; });
    m_startStop = new QPushButton(this);
    m_startStop->setObjectName(QStringLiteral("startStop"));
    m_startStop->setCursor(Qt::PointingHandCursor);
    m_startStop->setMinimumHeight(controlHeight(*this));
    connect(m_startStop, &QPushButton::clicked, this, [this] { toggleRunning(); });
    top->addWidget(m_title, 1);
    top->addWidget(m_startStop);
    column->addLayout(top);
    column->addSpacing(6);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_status = view::hintLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setWordWrap(false);
    m_url = new QLabel(this);
    m_url->setObjectName(QStringLiteral("url"));
    m_url->setTextFormat(Qt::PlainText);
    m_url->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_copyUrl = new QToolButton(this);
    m_copyUrl->setObjectName(QStringLiteral("copyUrl"));
    m_copyUrl->setIcon(icons::icon("copy"));
    m_copyUrl->setAutoRaise(true);
    Theme::setRole(m_copyUrl, "flat");
    connect(m_copyUrl, &QToolButton::clicked, this, [this] {
        // Copies the label as shown; refresh hides this button and empties the label while the
        // mock is stopped.
        QGuiApplication::clipboard()->setText(m_url->text());
        m_services.dialogs.notify(model::text("mock.urlCopied"));
    });
    statusRow->addWidget(m_status);
    statusRow->addWidget(m_url);
    statusRow->addWidget(m_copyUrl);
    statusRow->addStretch();
    column->addLayout(statusRow);
    column->addSpacing(18);

    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(8);
    fields->setColumnStretch(1, 1);
    m_portLabel = new QLabel(QStringLiteral("Port"), this);
    m_port = new QSpinBox(this);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setRange(1, 65535);
    m_port->setMinimumWidth(110);
    // valueChanged also fires when code sets the value, so refresh has to block the spin box's
    // signals or its own update would come back as an edit.
    connect(m_port, &QSpinBox::valueChanged, this,
            [this](int value) { editMock([value](model::MockService& mock) { mock.port = value; }); });
    m_pathLabel = new QLabel(this);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("path"));
    // textEdited reports the user's typing but not setText, so refresh can fill this field without
    // a signal blocker.
    connect(m_path, &QLineEdit::textEdited, this, [this](const QString& text) {
        editMock([path = utf8(text)](model::MockService& mock) { mock.path = path; });
    });
    m_public = new QCheckBox(this);
    m_public->setObjectName(QStringLiteral("public"));
    connect(m_public, &QCheckBox::toggled, this,
            [this](bool on) { editMock([on](model::MockService& mock) { mock.isPublic = on; }); });
    m_locked = view::hintLabel(this);
    m_locked->setObjectName(QStringLiteral("locked"));
    fields->addWidget(m_portLabel, 0, 0);
    fields->addWidget(m_port, 0, 1, Qt::AlignLeft);
    fields->addWidget(m_pathLabel, 1, 0);
    fields->addWidget(m_path, 1, 1);
    fields->addWidget(m_public, 2, 1);
    fields->addWidget(m_locked, 3, 1);
    column->addLayout(fields);

    column->addSpacing(24);
    m_operationsHeading = view::sectionHeading(this);
    m_operationsHint = view::hintLabel(this);
    column->addWidget(m_operationsHeading);
    column->addSpacing(4);
    column->addWidget(m_operationsHint);
    column->addSpacing(8);
    m_operations = new QWidget(this);
    m_operations->setObjectName(QStringLiteral("operations"));
    m_operationRows = new QVBoxLayout(m_operations);
    m_operationRows->setContentsMargins(0, 0, 0, 0);
    m_operationRows->setSpacing(2);
    column->addWidget(m_operations);
    column->addSpacing(8);
    auto* addRow = new QHBoxLayout;
    m_addRest = mockview::button(this, "add", "addRest");
    m_addSoap = mockview::button(this, "add", "addSoap");
    connect(m_addRest, &QPushButton::clicked, this,
            [this] { m_services.mocks.addOperation(m_nodeId, model::MockKind::Rest); });
    connect(m_addSoap, &QPushButton::clicked, this,
            [this] { m_services.mocks.addOperation(m_nodeId, model::MockKind::Soap); });
    addRow->addWidget(m_addRest);
    addRow->addWidget(m_addSoap);
    addRow->addStretch();
    column->addLayout(addRow);

    column->addSpacing(28);
    m_log = new MockLogPanel(m_services, this);
    m_log->setObjectName(QStringLiteral("log"));
    column->addWidget(m_log, 1);

    // The style sheets are built from the palette of the moment, so they have to be built again
    // after a theme change.
    const auto restyle = [this] {
        for (QPushButton* button : {m_addRest, m_addSoap}) {
            button->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Secondary, palette()));
        }
        m_startStop->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Primary, palette()));
    };
    restyle();
    connect(Theme::instance(), &Theme::changed, this, restyle);
    // Neither workspace signal is filtered by project, so a change elsewhere costs a refresh too,
    // whereas runningChanged below is compared with the shown id.
    connect(&m_services.workspace, &model::Workspace::projectChanged, this, [this] { refresh(); });
    connect(&m_services.workspace, &model::Workspace::entriesChanged, this, [this] { refresh(); });
    connect(&m_services.mocks, &mock::Mocks::runningChanged, this, [this](const std::string& id) {
        if (id == m_nodeId) refresh();
    });
    // Both calls are needed: retranslate sets the fixed texts, refresh those that depend on the
    // running state and the operations.
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this, [this] {
        retranslate();
        refresh();
    });
    retranslate();
}

void MockServiceView::showNode(const std::string& nodeId) {
    m_nodeId = nodeId;
    m_log->showMock(nodeId);
    refresh();
}

// A start takes effect only after an await, during which isRunning may still be false. m_starting
// bridges that gap, so a second click does not request a second start.
void MockServiceView::toggleRunning() {
    if (m_nodeId.empty() || m_starting) return;
    if (m_services.mocks.isRunning(m_nodeId)) {
        m_services.mocks.stop(m_nodeId);
    } else {
        startMock(QPointer<MockServiceView>(this), m_services.mocks, m_nodeId, &m_starting);
    }
}

// Applies a change to the shown service, unless the node is gone, is of another kind or is
// running. The running check repeats the lock on the fields, so a signal that arrives anyway
// changes nothing. The change is captured by reference and must therefore be applied before edit
// returns.
void MockServiceView::editMock(const std::function<void(model::MockService&)>& change) {
    const auto node = m_services.workspace.node(m_nodeId);
    if (!node || node->kind != K::MockService || m_services.mocks.isRunning(m_nodeId)) return;
    m_services.workspace.edit(m_nodeId, [&change](const model::EditableNode& edited) {
        if (edited.mock) change(*edited.mock);
    });
}

// Leaves the controls as they were when the node is missing or is no mock service, which includes
// the time before the first showNode.
void MockServiceView::refresh() {
    const auto node = m_services.workspace.node(m_nodeId);
    if (!node || node->kind != K::MockService) return;
    const model::MockService& mock = *node->mock;
    const bool running = m_services.mocks.isRunning(mock.id);
    mockview::showTitle(*m_title, mock.name);
    m_startStop->setText(ui::tr(running ? "mock.stop" : "load.start"));
    m_startStop->setIcon(icons::icon(running ? "mockStop" : "mockStart", Theme::current().accentText));
    m_status->setText(ui::tr(running ? "mock.runningAt" : "mock.stopped"));
    m_url->setText(running ? qs(m_services.mocks.mockUrl(mock)) : QString());
    m_url->setVisible(running);
    m_copyUrl->setVisible(running);
    {
        // Without the blockers, showing a value could store it. With a stored port of 0 and the
        // mock bound to 50000, the box shows 50000; once stopped, setValue(0) is clamped to the
        // range's minimum of 1, and an unblocked signal would write that 1 over the stored 0.
        const QSignalBlocker blockPort(m_port);
        const QSignalBlocker blockPublic(m_public);
        // While the mock runs, the port it is bound to (another one when the stored port is 0).
        const auto bound = m_services.mocks.running().find(mock.id);
        const long long port = bound != m_services.mocks.running().end() ? bound->second : mock.port;
        if (m_port->value() != port) m_port->setValue(static_cast<int>(port));
        m_public->setChecked(mock.isPublic);
    }
    // A field with focus is left alone so that a refresh caused by typing does not replace the
    // text or move the cursor. Equal text is not set again either.
    if (!m_path->hasFocus() && utf8(m_path->text()) != mock.path) m_path->setText(qs(mock.path));
    for (QWidget* field :
         {static_cast<QWidget*>(m_port), static_cast<QWidget*>(m_path), static_cast<QWidget*>(m_public)})
        field->setEnabled(!running);
    m_locked->setVisible(running);
    refreshOperations();
}

// Rebuilds the rows from nothing on each refresh, so no row has to be matched to its operation.
// The old rows go before the node is checked, which leaves the list empty if the lookup fails.
void MockServiceView::refreshOperations() {
    mockview::clearRows(m_operationRows);
    const auto node = m_services.workspace.node(m_nodeId);
    if (!node || node->kind != K::MockService) return;
    for (const model::MockOperation& operation : node->mock->operations) {
        auto* row = new QWidget(m_operations);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        QString kind;
        // The accent colour stays for SOAP and for REST operations without a method, which answer
        // under the label for all methods; a set method brings its own colour.
        QColor color = Theme::accent();
        if (operation.kind == model::MockKind::Soap) {
            kind = QStringLiteral("SOAP");
        } else if (operation.method) {
            kind = qs(model::httpMethodName(*operation.method));
            color = icons::methodColor(model::httpMethodName(*operation.method));
        } else {
            kind = ui::tr("mock.allMethods");
        }
        line->addWidget(mockview::badge(row, kind, color));
        auto* name = new QToolButton(row);
        name->setText(qs(operation.name));
        name->setAutoRaise(true);
        name->setCursor(Qt::PointingHandCursor);
        name->setStyleSheet(QStringLiteral("QToolButton { padding: 3px 6px; }"));
        // The id is copied into the handler because the operation reference does not last beyond
        // this loop, while the button does.
        connect(name, &QToolButton::clicked, this,
                [this, id = operation.id] { m_services.workspace.select(id); });
        line->addWidget(name);
        auto* count = view::hintLabel(
            row, qs(model::countText("count.responses", static_cast<long long>(operation.responses.size()))));
        count->setWordWrap(false);
        line->addWidget(count);
        line->addStretch();
        m_operationRows->addWidget(row);
    }
}

// Sets only texts that do not depend on the service. The start button, the status and the response
// counts change with its state and are set during refresh.
void MockServiceView::retranslate() {
    m_pathLabel->setText(ui::tr("rest.path"));
    m_path->setPlaceholderText(ui::tr("mock.path.placeholder"));
    m_public->setText(ui::tr("mock.public"));
    m_locked->setText(ui::tr("mock.locked"));
    m_copyUrl->setToolTip(ui::tr("mock.copyUrl"));
    m_operationsHeading->setText(ui::tr("mock.operations"));
    m_operationsHint->setText(ui::tr("mock.operations.hint"));
    m_addRest->setText(ui::tr("mock.addRest"));
    m_addSoap->setText(ui::tr("mock.addSoap"));
}

}  // namespace quillmar::ui
