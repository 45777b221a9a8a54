#pragma once

#include "NavigationHistory.h"
#include "SettingsStore.h"
#include "TabList.h"

#include <QObject>

#include <optional>
#include <string>

namespace quillmar::model {

class Workspace;

// The settings keys of the view store.
inline constexpr const char* showTabsKey = "quillmar.showTabs";
inline constexpr const char* showBoardKey = "quillmar.showBoard";
inline constexpr const char* showCollectionsKey = "quillmar.showCollections";
inline constexpr const char* tabsKey = "quillmar.tabs";

// The view store: which panels show, the open tabs (stored) and the back/forward history (not
// stored). It follows the workspace's selection and node index. Main thread only.
class ViewStore : public QObject {
    Q_OBJECT
public:
    ViewStore(Workspace& workspace, SettingsStore& settings, QObject* parent = nullptr);

    bool showTabs() const { return m_showTabs; }
    bool showBoard() const { return m_showBoard; }
    bool showCollections() const { return m_showCollections; }
    void setShowTabs(bool on);
    void setShowBoard(bool on);
    void setShowCollections(bool on);

    const std::vector<Tab>& tabs() const { return m_tabs.tabs(); }
    void close(const std::string& id);
    // Closes the selected node's tab; false when it has none.
    bool closeCurrent();
    void closeOthers(const std::string& id);
    void closeLeft(const std::string& id);
    void closeRight(const std::string& id);
    void closeAll();
    void togglePin(const std::string& id);
    bool move(std::size_t from, std::size_t to);
    void cycle(int direction);

    // While projects are being reopened at start, tabs of the ones not open yet must not be
    // dropped: pruning waits until the restore is over.
    void holdPruning(bool hold);

    void go(int direction);
    bool canGoBack() const;
    bool canGoForward() const;

Q_SIGNALS:
    void tabsChanged();
    void historyChanged();
    void panelsChanged();

private:
    void onSelectionChanged();
    void onIndexChanged();
    void selectIfAny(const std::optional<std::string>& id);
    void storeTabs();
    bool exists(const std::string& id) const;

    Workspace& m_workspace;
    SettingsStore& m_settings;
    TabList m_tabs;
    NavigationHistory m_history;
    std::optional<std::string> m_previousSelection;
    bool m_goingThroughHistory = false;
    bool m_pruningHeld = false;
    bool m_showTabs = true;
    bool m_showBoard = true;
    bool m_showCollections = true;
};

}  // namespace quillmar::model
