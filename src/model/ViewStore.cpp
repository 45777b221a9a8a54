/*
 * Ties the tabs and the visit history to the workspace selection and saves the tabs and panel
 * switches when they change. Control runs in a circle: methods here ask the workspace to select a
 * node, and its selectionChanged signal leads back to onSelectionChanged, which updates history
 * and tabs. Changes to the workspace's projects or entries lead to pruning instead. Settings are
 * read once, on construction.
 */
#include "ViewStore.h"

#include "Workspace.h"

namespace quillmar::model {
namespace {

// A missing or non-boolean value counts as on, so a panel shows until it has been switched off.
bool readFlag(const SettingsStore& settings, const char* key) {
    const auto stored = settings.value(key);
    return stored && stored->is_boolean() ? stored->get<bool>() : true;
}

std::vector<Tab> readTabs(const SettingsStore& settings) {
    std::vector<Tab> tabs;
    const auto stored = settings.value(tabsKey);
    if (!stored || !stored->is_array()) return tabs;
    for (const auto& item : *stored) {
        // A malformed item is skipped by itself and the other tabs survive; a missing or
        // non-boolean pinned reads as unpinned.
        if (!item.is_object() || !item.contains("id") || !item["id"].is_string()) continue;
        const bool pinned = item.contains("pinned") && item["pinned"].is_boolean() && item["pinned"].get<bool>();
        tabs.push_back(Tab{item["id"].get<std::string>(), pinned});
    }
    return tabs;
}

}  // namespace

ViewStore::ViewStore(Workspace& workspace, SettingsStore& settings, QObject* parent)
    : QObject(parent),
      m_workspace(workspace),
      m_settings(settings),
      m_tabs(readTabs(settings)),
      m_showTabs(readFlag(settings, showTabsKey)),
      m_showBoard(readFlag(settings, showBoardKey)),
      m_showCollections(readFlag(settings, showCollectionsKey)) {
    // Taken over at the start so that the first newly opened tab can go beside the node selected
    // by then.
    m_previousSelection = m_workspace.selectedId();
    QObject::connect(&m_workspace, &Workspace::selectionChanged, this, [this] { onSelectionChanged(); });
    QObject::connect(&m_workspace, &Workspace::projectChanged, this, [this] { onIndexChanged(); });
    QObject::connect(&m_workspace, &Workspace::entriesChanged, this, [this] { onIndexChanged(); });
}

bool ViewStore::exists(const std::string& id) const { return m_workspace.node(id).has_value(); }

// Hiding the tabs leaves the list as it is, but selections made meanwhile open no new ones.
void ViewStore::setShowTabs(bool on) {
    if (on == m_showTabs) return;
    m_showTabs = on;
    m_settings.setValue(showTabsKey, on);
    Q_EMIT panelsChanged();
}

void ViewStore::setShowBoard(bool on) {
    if (on == m_showBoard) return;
    m_showBoard = on;
    m_settings.setValue(showBoardKey, on);
    Q_EMIT panelsChanged();
}

void ViewStore::setShowCollections(bool on) {
    if (on == m_showCollections) return;
    m_showCollections = on;
    m_settings.setValue(showCollectionsKey, on);
    Q_EMIT panelsChanged();
}

void ViewStore::onSelectionChanged() {
    const std::optional<std::string> selected = m_workspace.selectedId();
    // A selection made by go() is a step within the history and must not be recorded as a new
    // visit.
    if (selected && !m_goingThroughHistory) {
        m_history.visit(*selected);
        Q_EMIT historyChanged();
    }
    if (selected && m_showTabs && m_tabs.open(*selected, m_previousSelection)) {
        storeTabs();
        Q_EMIT tabsChanged();
    }
    // Updated last, because open() above needs the old selection to place the new tab after it.
    m_previousSelection = selected;
}

// While held, tabs of vanished nodes stay; letting go runs the check at once to catch up.
void ViewStore::holdPruning(bool hold) {
    m_pruningHeld = hold;
    if (!hold) onIndexChanged();
}

void ViewStore::onIndexChanged() {
    // Without entries no id would be found, and pruning would empty the saved tab list.
    if (m_pruningHeld || m_workspace.entries().empty()) return;
    if (m_tabs.prune([this](const std::string& id) { return exists(id); })) {
        storeTabs();
        Q_EMIT tabsChanged();
    }
    // Sent even if no tab went, since canGoBack and canGoForward depend on which nodes exist.
    Q_EMIT historyChanged();
}

void ViewStore::storeTabs() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& tab : m_tabs.tabs()) {
        nlohmann::json item = {{"id", tab.id}};
        // Written only when true; readTabs takes a missing flag as unpinned.
        if (tab.pinned) item["pinned"] = true;
        list.push_back(std::move(item));
    }
    m_settings.setValue(tabsKey, list);
}

void ViewStore::selectIfAny(const std::optional<std::string>& id) {
    // Saving and announcing come before select, which can lead back into onSelectionChanged; the
    // closed tab is gone from the list by then.
    storeTabs();
    Q_EMIT tabsChanged();
    if (id) m_workspace.select(*id);
}

void ViewStore::close(const std::string& id) { selectIfAny(m_tabs.close(id, m_workspace.selectedId())); }

bool ViewStore::closeCurrent() {
    const auto selected = m_workspace.selectedId();
    // False tells the caller that there was no tab to close.
    if (!selected || !m_tabs.indexOf(*selected)) return false;
    close(*selected);
    return true;
}

void ViewStore::closeOthers(const std::string& id) { selectIfAny(m_tabs.closeOthers(id, m_workspace.selectedId())); }
void ViewStore::closeLeft(const std::string& id) { selectIfAny(m_tabs.closeLeft(id, m_workspace.selectedId())); }
void ViewStore::closeRight(const std::string& id) { selectIfAny(m_tabs.closeRight(id, m_workspace.selectedId())); }
void ViewStore::closeAll() { selectIfAny(m_tabs.closeAll(m_workspace.selectedId())); }

void ViewStore::togglePin(const std::string& id) {
    m_tabs.togglePin(id);
    storeTabs();
    Q_EMIT tabsChanged();
}

bool ViewStore::move(std::size_t from, std::size_t to) {
    if (!m_tabs.move(from, to)) return false;
    storeTabs();
    Q_EMIT tabsChanged();
    return true;
}

void ViewStore::cycle(int direction) {
    if (!m_showTabs) return;
    if (auto next = m_tabs.cycle(direction, m_workspace.selectedId())) m_workspace.select(*next);
}

void ViewStore::go(int direction) {
    const auto landed = m_history.go(direction, [this](const std::string& id) { return exists(id); });
    if (!landed) return;
    // The flag covers just this call, so it relies on selectionChanged arriving before select
    // returns.
    m_goingThroughHistory = true;
    m_workspace.select(*landed);
    m_goingThroughHistory = false;
    Q_EMIT historyChanged();
}

bool ViewStore::canGoBack() const {
    return m_history.canGo(-1, [this](const std::string& id) { return exists(id); });
}

bool ViewStore::canGoForward() const {
    return m_history.canGo(1, [this](const std::string& id) { return exists(id); });
}

}  // namespace quillmar::model
