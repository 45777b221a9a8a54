/*
 * Fills a read-only page for one node of the workspace: a large title, a muted subtitle and a form
 * of labelled values. show stores only the node's id, and refresh looks the node up again and
 * rebuilds the form, so the page holds no pointer into the project between calls. The node's kind
 * decides the subtitle and the rows; kinds without a case of their own get just the path of labels
 * leading to them. Nothing here listens to the workspace, so a change appears after the next call
 * of show or refresh.
 */
#include "ui/shell/NodeOverview.h"

#include "ui/common/UiText.h"
#include "model/NodeDisplay.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

struct Counts {
    long long interfaces = 0, operations = 0, requests = 0, restRequests = 0, testCases = 0;
};

// Requests of SOAP operations and of REST methods are kept apart, so neither total includes the
// other. Two interfaces with 3 and 2 operations, each operation holding one request, give 2
// interfaces, 5 operations and 5 requests, and 0 REST requests if there are no REST services.
Counts countsOf(const model::Project& project) {
    Counts counts;
    counts.interfaces = static_cast<long long>(project.interfaces.size());
    for (const auto& iface : project.interfaces) {
        counts.operations += static_cast<long long>(iface.operations.size());
        for (const auto& operation : iface.operations) counts.requests += static_cast<long long>(operation.requests.size());
    }
    for (const auto& service : project.restServices) {
        for (const auto& resource : service.resources) {
            for (const auto& method : resource.methods) counts.restRequests += static_cast<long long>(method.requests.size());
        }
    }
    for (const auto& suite : project.testSuites) counts.testCases += static_cast<long long>(suite.testCases.size());
    return counts;
}

QString number(long long n) { return qs(model::formatCount(n, model::MessageCatalogue::instance().language())); }

}  // namespace

NodeOverview::NodeOverview(model::Workspace& workspace, QWidget* parent) : QWidget(parent), m_workspace(workspace) {
    m_title = new QLabel(this);
    QFont big = m_title->font();
    // Sized from the label's own font, so the title keeps its proportion to the other text: 10 pt
    // becomes 15 pt.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setWeight(QFont::DemiBold);
    m_title->setFont(big);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_subtitle = new QLabel(this);
    m_subtitle->setEnabled(false);
    m_subtitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_facts = new QFormLayout;
    m_facts->setHorizontalSpacing(24);
    m_facts->setVerticalSpacing(8);
    m_facts->setLabelAlignment(Qt::AlignLeft);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 24);
    layout->setSpacing(8);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
    layout->addSpacing(12);
    layout->addLayout(m_facts);
    // The stretch takes the spare height, so the rows stay together at the top.
    layout->addStretch();
}

// Takes the id but does not make the widget visible. It also hides QWidget::show() for calls
// through this type.
void NodeOverview::show(const std::string& nodeId) {
    m_nodeId = nodeId;
    refresh();
}

void NodeOverview::addRow(const QString& label, const QString& value) {
    auto* text = new QLabel(label, this);
    // Disabled just to get the palette's muted text colour.
    text->setEnabled(false);
    auto* shown = new QLabel(value, this);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setWordWrap(true);
    m_facts->addRow(text, shown);
}

// The old rows go first because addRow only appends; removeRow also deletes their labels.
void NodeOverview::refresh() {
    while (m_facts->rowCount() > 0) m_facts->removeRow(0);
    const auto node = m_workspace.node(m_nodeId);
    if (!node) return;
    const model::NodeDisplay display = model::displayOf(*node);
    m_title->setText(qs(display.label));
    switch (node->kind) {
        case model::NodeKind::Project: {
            m_subtitle->setText(node->entry->path ? qs(*node->entry->path) : ui::tr("project.unsaved"));
            const Counts counts = countsOf(*node->project);
            addRow(ui::tr("project.stats.interfaces"), number(counts.interfaces));
            addRow(ui::tr("project.stats.operations"), number(counts.operations));
            addRow(ui::tr("project.stats.requests"), number(counts.requests));
            addRow(ui::tr("project.stats.restRequests"), number(counts.restRequests));
            addRow(ui::tr("project.stats.testCases"), number(counts.testCases));
            break;
        }
        case model::NodeKind::Interface: {
            const model::Interface& iface = *node->iface;
            m_subtitle->setText(qs(iface.definitionUrl));
            addRow(ui::tr("app.soapVersion"), qs(model::soapVersionName(iface.soapVersion)));
            addRow(ui::tr("project.stats.operations"), number(static_cast<long long>(iface.operations.size())));
            // Stored files are looked up by the definition URL; a URL without an entry counts as 0
            // files and gets the "none" text.
            const auto stored = node->project->definitions.find(iface.definitionUrl);
            const long long files = stored == node->project->definitions.end() ? 0 : static_cast<long long>(stored->second.size());
            addRow(QStringLiteral("WSDL"),
                   files == 0 ? ui::tr("app.wsdlCache.none")
                              : qs(model::MessageCatalogue::instance().countText("app.wsdlCache.files", files)));
            QStringList endpoints;
            for (const auto& endpoint : iface.endpoints) endpoints << qs(endpoint);
            addRow(ui::tr("rest.endpoints"), endpoints.join(QLatin1Char('\n')));
            break;
        }
        case model::NodeKind::Operation:
            m_subtitle->setText(qs(node->operation->soapAction));
            addRow(ui::tr("project.stats.requests"), number(static_cast<long long>(node->operation->requests.size())));
            break;
        default: {
            QStringList path;
            // An id that no longer resolves is left out of the path instead of ending it.
            for (const auto& id : model::nodePath(*node)) {
                if (const auto step = m_workspace.node(id)) path << qs(model::displayOf(*step).label);
            }
            m_subtitle->setText(path.join(QStringLiteral(" › ")));
            break;
        }
    }
}

}  // namespace quillmar::ui
