/*
 * Fills a combo box with the environments of one project and writes the user's choice back to the
 * workspace. showNode derives the project from a node, refresh rebuilds the view from the
 * workspace, and choose handles the other direction. Workspace and language signals lead back to
 * refresh, so the workspace stays the source of the selection.
 */
#include "ui/project/EnvironmentSelect.h"

#include "ui/common/UiText.h"

#include <QSignalBlocker>

namespace quillmar::ui {

EnvironmentSelect::EnvironmentSelect(WindowServices services, QWidget* parent)
    : QComboBox(parent), m_services(std::move(services)) {
    setObjectName(QStringLiteral("environmentSelect"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires for a user's choice but not for setCurrentIndex, so refresh cannot trigger
    // choose.
    connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
    model::Workspace& workspace = m_services.workspace;
    const auto followProject = [this](const std::string& projectId) {
        if (projectId == m_projectId) refresh();
    };
    connect(&workspace, &model::Workspace::projectChanged, this, followProject);
    connect(&workspace, &model::Workspace::activeEnvironmentChanged, this, followProject);
    connect(&workspace, &model::Workspace::entriesChanged, this, [this] { refresh(); });
    connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
            [this] { refresh(); });
    refresh();
}

// An unknown node clears the project id, and refresh then finds no entry and hides the box.
void EnvironmentSelect::showNode(const std::string& nodeId) {
    const auto node = m_services.workspace.node(nodeId);
    m_projectId = node ? node->project->id : std::string();
    refresh();
}

void EnvironmentSelect::refresh() {
    setToolTip(ui::tr("env.select.title"));
    const model::ProjectEntry* entry = m_services.workspace.entry(m_projectId);
    std::vector<std::pair<QString, QString>> items;  // label, environment id
    int current = 0;
    if (entry && !entry->project.environments.empty()) {
        items.emplace_back(ui::tr("env.none"), QString());
        const std::optional<std::string> activeId = m_services.workspace.activeEnvironment(m_projectId);
        for (const auto& environment : entry->project.environments) {
            // The size before appending is the index this item will get. The empty choice holds 0,
            // so the second environment gets 2; without a match the selection stays at 0.
            if (activeId == environment.id) current = static_cast<int>(items.size());
            items.emplace_back(environment.name.empty() ? ui::tr("env.unnamed") : qs(environment.name),
                               qs(environment.id));
        }
    }
    const QSignalBlocker blocker(this);
    // Compares labels and ids first, so an unchanged list is not cleared and filled again, and
    // only the selection is updated.
    bool same = count() == static_cast<int>(items.size());
    for (int i = 0; same && i < count(); ++i) {
        const auto& [label, id] = items[static_cast<std::size_t>(i)];
        same = itemText(i) == label && itemData(i).toString() == id;
    }
    if (!same) {
        clear();
        for (const auto& [label, id] : items) addItem(label, id);
    }
    setCurrentIndex(items.empty() ? -1 : current);
    // Shown only with environments to choose from; a select without a parent opens no window.
    if (items.empty() || parentWidget() != nullptr) setVisible(!items.empty());
}

// The first item carries an empty id, which becomes nullopt and so clears the active environment.
void EnvironmentSelect::choose(int index) {
    const QString id = itemData(index).toString();
    m_services.workspace.setActiveEnvironment(
        m_projectId, id.isEmpty() ? std::nullopt : std::optional<std::string>(utf8(id)));
}

}  // namespace quillmar::ui
