#pragma once

#include "model/Collections.h"
#include "model/DialogService.h"
#include "model/HostBridge.h"
#include "model/SettingsStore.h"
#include "model/ViewStore.h"
#include "model/Workspace.h"
#include "ui/shell/WindowServices.h"
#include "soap/SoapWorkspace.h"

#include <QCoroTask>
#include <QMainWindow>
#include <QPointer>

#include <functional>

class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTimer;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace quillmar::ui {

class BoardPanel;
class CollectionsPanel;
class ProjectTree;
class WelcomePage;
class NodeOverview;
class NavMenu;
class RequestView;
class ProjectView;
class InterfaceView;
class OperationView;
class RestNodeView;
class RestRequestView;
class TestNodeView;
struct CurlImport;
class EnvironmentSelect;
class MockFeature;
class LoadTestView;

// The full face: the sidebar with the project tree, the tab bar, back/forward, the breadcrumb and
// the main view of the selection; the application menu; the window title; the close question.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(WindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    ProjectTree& tree() { return *m_tree; }
    QTabBar& tabBar() { return *m_tabs; }
    // The window's title for the current selection.
    QString titleText() const;

    // The actions of the shell; failures become error notices.
    void newProject();
    void openProject(std::optional<std::string> path = std::nullopt);
    // Opens a SoapUI project as a new project (without a path the file chooser asks) and shows
    // its report.
    void importSoapUiProject(std::optional<std::string> path = std::nullopt);
    void saveProject(bool saveAs);
    void closeProject();
    void closeTab();
    void importDefinition();
    void newRestRequest(std::string initialUrl = {});
    // How the new-REST-request dialog reads and adds a pasted cURL command.
    static CurlImport curlImport(model::Workspace& workspace);
    void quickOpen(const QString& query = {});
    void reveal();
    void setSidebarCollapsed(bool collapsed);
    // For screenshots: shows a part of the main view by name ("pretty", "raw", "headers", "sent",
    // "hex" of the response; "params" the parameters of a REST request; "import" opens the import
    // dialog, "restNew" the new-REST-request dialog and "restNew:TEXT" the same with TEXT in its
    // field). Unknown names do nothing.
    void showPart(const QString& name);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildRail();
    QWidget* buildMainArea();
    void buildMenu();
    void retranslate();
    void updateTitle();
    void updateTabs();
    void updateBreadcrumb();
    void updateMainView();
    void updateRail();
    void updateHistoryButtons();
    void updatePanels();
    void openFlyout(QMenu* menu, QWidget* button);
    void fillBoardFlyout(QMenu& menu);
    void fillCollectionsFlyout(QMenu& menu);
    void restRequestForm(const std::string& nodeId, bool duplicate);
    void newCollection();
    void runRowAction(const std::string& nodeId, const std::string& action);
    void showContextMenu(const std::string& nodeId, const QPoint& globalPos);
    // The context menu entries of test suites, cases and steps.
    void addTestEntries(QMenu& menu, const model::Node& node);
    bool handleShortcut(QKeyEvent* event);
    QCoro::Task<> runAction(QCoro::Task<Result<bool>> action);
    QCoro::Task<> confirmAndClose();

    WindowServices m_services;
    ProjectTree* m_tree = nullptr;
    BoardPanel* m_board = nullptr;
    CollectionsPanel* m_collectionsPanel = nullptr;
    QTabBar* m_tabs = nullptr;
    QWidget* m_tabRow = nullptr;
    QToolButton* m_allTabs = nullptr;
    QWidget* m_sidebar = nullptr;
    QWidget* m_rail = nullptr;
    QVBoxLayout* m_railProjects = nullptr;
    QToolButton* m_railBoard = nullptr;
    QToolButton* m_railCollections = nullptr;
    NavMenu* m_nav = nullptr;        // breadcrumb and rail project menus
    QPointer<QMenu> m_flyout;           // the rail flyout shown, if any
    QPointer<QWidget> m_flyoutButton;   // the rail button it belongs to
    QTimer* m_flyoutClose = nullptr;
    QSplitter* m_splitter = nullptr;
    QHBoxLayout* m_crumbs = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_revealButton = nullptr;
    QToolButton* m_quickButton = nullptr;
    QLabel* m_sidebarTitle = nullptr;
    std::vector<std::pair<QToolButton*, std::string>> m_sidebarButtons;  // button, catalogue key
    QStackedWidget* m_mainStack = nullptr;
    WelcomePage* m_welcome = nullptr;
    NodeOverview* m_overview = nullptr;
    // The main views, made on first use.
    ProjectView* m_projectView = nullptr;
    InterfaceView* m_interfaceView = nullptr;
    OperationView* m_operationView = nullptr;
    RequestView* m_requestView = nullptr;
    RestRequestView* m_restRequestView = nullptr;
    RestNodeView* m_restNodeView = nullptr;
    TestNodeView* m_testView = nullptr;
    EnvironmentSelect* m_environments = nullptr;
    MockFeature* m_mocks = nullptr;  // the views and menu entries of mock services
    bool m_closeConfirmed = false;
    bool m_updatingTabs = false;
    LoadTestView* m_loadTestView = nullptr;  // the view of load-test nodes, made on first use
};

}  // namespace quillmar::ui
