/*
 * Presents one operation node and lets the user add a request to it. showNode stores the node's id
 * and refresh derives everything visible from a new lookup, including whether the button can be
 * used. Workspace and language changes take the same path, so there is no separate step for
 * translation.
 */
#include "ui/project/OperationView.h"

#include "ui/common/DialogLook.h"
#include "ui/common/Icons.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "ui/common/ViewLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmar::ui {

OperationView::OperationView(WindowServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    QVBoxLayout* column = view::scrollingPage(this);
    m_title = view::pageTitle(this);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_documentation = wrappedLabel(this, QStringLiteral("documentation"));
    m_documentation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_documentation);
    column->addSpacing(20);

    m_newRequest = new QPushButton(this);
    m_newRequest->setObjectName(QStringLiteral("newRequest"));
    m_newRequest->setCursor(Qt::PointingHandCursor);
    m_newRequest->setMinimumHeight(controlHeight(*this));
    // Both the style sheet and the icon are made with colours of the current theme, so both have
    // to be renewed when it changes.
    const auto restyle = [this] {
        m_newRequest->setStyleSheet(buttonStyleSheet(model::ButtonStyle::Primary, palette()));
        // On the accent, in the colour of the text beside it.
        m_newRequest->setIcon(icons::icon("add", Theme::current().accentText));
    };
    restyle();
    connect(Theme::instance(), &Theme::changed, this, restyle);
    // Passes on just the id; the view changes nothing in itself here and follows the workspace's
    // signals instead.
    connect(m_newRequest, &QPushButton::clicked, this, [this] {
        if (!m_nodeId.empty()) m_services.soap.addRequest(m_nodeId);
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_newRequest);
    buttons->addStretch();
    column->addLayout(buttons);
    column->addStretch(1);

    const auto follow = [this] { refresh(); };
    connect(&m_services.workspace, &model::Workspace::projectChanged, this, follow);
    connect(&m_services.workspace, &model::Workspace::entriesChanged, this, follow);
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this, follow);
    // No node is set yet, so this first run gives the button its text, disables it and hides the
    // empty documentation.
    refresh();
}

void OperationView::showNode(const std::string& nodeId) {
    m_nodeId = nodeId;
    refresh();
}

// Safe to call at any time, as it sets every state in both directions: a node that vanishes
// disables the button, and one that comes back enables it.
void OperationView::refresh() {
    m_newRequest->setText(ui::tr("rest.newRequest"));
    const auto node = m_services.workspace.node(m_nodeId);
    // The kind decides whether node->operation may be read, so the uses below all depend on this
    // flag.
    const bool shown = node && node->kind == model::NodeKind::Operation;
    m_newRequest->setEnabled(shown);
    m_title->setText(shown ? qs(node->operation->name) : QString());
    // Missing and empty documentation both become an empty string, and the label is then hidden
    // instead of leaving a blank line.
    const std::string documentation = shown ? node->operation->documentation.value_or("") : std::string();
    m_documentation->setText(qs(documentation));
    m_documentation->setVisible(!documentation.empty());
}

}  // namespace quillmar::ui
