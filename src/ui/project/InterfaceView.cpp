/*
 * Presents one interface node of the workspace as read-only facts. The view keeps just the node's
 * id: showNode stores it, and refresh looks the node up anew each time, so no pointer into the
 * model outlives a change. Workspace signals lead back to refresh, while a language change first
 * passes through retranslate, which sets the row labels and the button text. Those labels are
 * matched to the form rows by position, which ties retranslate to the order in which the
 * constructor adds the facts.
 */
#include "ui/project/InterfaceView.h"

#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar::ui {

InterfaceView::InterfaceView(WindowServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    QVBoxLayout* column = view::scrollingPage(this);
    m_title = view::pageTitle(this);
    column->addWidget(m_title);
    column->addSpacing(18);

    m_facts = new QFormLayout;
    m_facts->setContentsMargins(0, 0, 0, 0);
    m_facts->setHorizontalSpacing(28);
    m_facts->setVerticalSpacing(10);
    m_facts->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_facts->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addLayout(m_facts);
    // The order of these calls fixes the row numbers that retranslate relies on: a fact added or
    // moved here needs the same change in its label array.
    m_soapVersion = addFact("soapVersion");
    m_operations = addFact("operations");
    m_wsdl = addFact("wsdl");
    m_wsdlCache = addFact("wsdlCache");
    m_endpoints = addFact("endpoints");
    column->addSpacing(24);

    m_mockFromWsdl = new QPushButton(icons::icon("server"), QString(), this);
    m_mockFromWsdl->setObjectName(QStringLiteral("mockFromWsdl"));
    m_mockFromWsdl->setCursor(Qt::PointingHandCursor);
    m_mockFromWsdl->setMinimumHeight(controlHeight(*this));
    m_mockFromWsdl->setEnabled(false);  // until mock services can be created
    // The style sheet has the colours of the current palette written into it, so it is built once
    // now and again on each theme change.
    const auto restyle = [this] {
        m_mockFromWsdl->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Secondary, palette()));
    };
    restyle();
    connect(Theme::instance(), &Theme::changed, this, restyle);
    // The id is read at the click, not when connecting, so the handler gets the node shown last.
    connect(m_mockFromWsdl, &QPushButton::clicked, this, [this] {
        if (m_createMock && !m_nodeId.empty()) m_createMock(m_nodeId);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_mockFromWsdl);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch(1);

    // The signals' arguments are ignored: a change in any project reads the node again, which also
    // empties the view once the node is gone.
    const auto follow = [this] { refresh(); };
    connect(&m_services.workspace, &model::Workspace::projectChanged, this, follow);
    connect(&m_services.workspace, &model::Workspace::entriesChanged, this, follow);
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this, [this] {
        retranslate();
        refresh();
    });
    retranslate();
}

// Needs m_facts to exist already. The row's label is created without text, which retranslate fills
// in; the returned value label is filled by refresh. Plain text format keeps names and addresses
// from being read as markup.
QLabel* InterfaceView::addFact(const char* objectName) {
    auto* value = new QLabel(this);
    value->setObjectName(QLatin1String(objectName));
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* label = view::hintLabel(this);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_facts->addRow(label, value);
    return value;
}

// An empty function is allowed and disables the button again.
void InterfaceView::setMockFromWsdl(std::function<void(const std::string& interfaceId)> create) {
    m_createMock = std::move(create);
    m_mockFromWsdl->setEnabled(static_cast<bool>(m_createMock));
}

void InterfaceView::showNode(const std::string& nodeId) {
    m_nodeId = nodeId;
    refresh();
}

// An unknown id and a node of another kind are treated alike: the facts are emptied. The kind is
// tested before node->iface is used.
void InterfaceView::refresh() {
    const auto node = m_services.workspace.node(m_nodeId);
    if (!node || node->kind != model::NodeKind::Interface) {
        for (QLabel* label : {m_title, m_soapVersion, m_operations, m_wsdl, m_wsdlCache, m_endpoints})
            label->clear();
        return;
    }
    const model::Interface& iface = *node->iface;
    const model::Language language = model::MessageCatalogue::instance().language();
    m_title->setText(qs(iface.name));
    m_soapVersion->setText(qs(model::soapVersionName(iface.soapVersion)));
    m_operations->setText(qs(model::formatCount(static_cast<long long>(iface.operations.size()), language)));
    m_wsdl->setText(qs(iface.definitionUrl));
    // The stored files are kept per definition URL. A URL without an entry counts as 0 and gives
    // the "none" text, just as an entry without files does; an entry with 3 files gives the
    // counted text for 3.
    const auto stored = node->project->definitions.find(iface.definitionUrl);
    const long long files =
        stored == node->project->definitions.end() ? 0 : static_cast<long long>(stored->second.size());
    m_wsdlCache->setText(files == 0 ? ui::tr("app.wsdlCache.none")
                                    : qs(model::countText("app.wsdlCache.files", files)));
    QStringList endpoints;
    for (const auto& endpoint : iface.endpoints) endpoints << qs(endpoint);
    m_endpoints->setText(endpoints.join(QLatin1Char('\n')));
}

void InterfaceView::retranslate() {
    // One text per form row, in the order of the addFact calls: row 0 is the SOAP version, row 4
    // the endpoints. With more rows than texts the loop below would read past the array.
    const QString labels[] = {ui::tr("app.soapVersion"), ui::tr("mock.operations"), QStringLiteral("WSDL"),
                              QStringLiteral("WSDL-Cache"), ui::tr("rest.endpoints")};
    for (int row = 0; row < m_facts->rowCount(); ++row) {
        if (auto* label = qobject_cast<QLabel*>(m_facts->itemAt(row, QFormLayout::LabelRole)->widget())) {
            label->setText(labels[row]);
        }
    }
    m_mockFromWsdl->setText(ui::tr("tree.mockFromWsdl"));
}

}  // namespace quillmar::ui
