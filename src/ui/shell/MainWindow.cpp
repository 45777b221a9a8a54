/*
 * Builds the main window and ties its parts to the shared stores. Clicks, menu entries and keys
 * call the workspace or the view store; their signals then run the update methods, which redraw
 * title, tabs, breadcrumb, rail and main view from the stores' current state. The widgets must be
 * built before the constructor connects the signals, since the update methods use them unchecked.
 * An event filter on the whole application handles hover menus and shortcuts wherever the focus
 * is. Work that waits for a dialog or a file runs in coroutines that are started and left to
 * finish on their own.
 */
#include "ui/shell/MainWindow.h"

#include "ui/shell/BoardPanel.h"
#include "ui/editor/CodeEditor.h"
#include "ui/common/Icons.h"
#include "ui/editor/Scintilla.h"
#include "ui/shell/NavMenu.h"
#include "ui/common/Theme.h"
#include "ui/shell/CollectionsPanel.h"

#include "ui/shell/NodeOverview.h"
#include "ui/shell/ProjectTree.h"
#include "ui/project/ImportDialog.h"
#include "ui/project/InterfaceView.h"
#include "ui/mock/MockFeature.h"
#include "ui/project/OperationView.h"
#include "ui/project/ProjectView.h"
#include "ui/project/EnvironmentSelect.h"
#include "ui/shell/QuickOpenDialog.h"
#include "ui/request/RequestView.h"
#include "ui/request/ResponseView.h"
#include "ui/rest/RestNewDialog.h"
#include "rest/CurlImport.h"
#include "rest/CurlParse.h"
#include "rest/soapui/SoapUiWorkspace.h"
#include "ui/rest/RestNodeView.h"
#include "ui/rest/RestRequestView.h"
#include "ui/tests/TestLook.h"
#include "ui/tests/TestNodeView.h"
#include "ui/tests/TestTreeActions.h"
#include "testing/TestsStore.h"
#include "ui/common/UiText.h"
#include "ui/shell/WelcomePage.h"
#include "ui/load/LoadTestView.h"
#include "testing/TestsStore.h"
#include "model/BoardRows.h"
#include "model/NodeDisplay.h"
#include "model/NodeStatus.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmar::ui {
namespace {

// Hides a widget now and deletes it once its events are done: it may be the sender of the signal
// being handled.
void retire(QWidget* widget) {
    // QLayoutItem::widget() is null for spacers and nested layouts, so callers may pass its result
    // on unchecked.
    if (!widget) return;
    widget->hide();
    widget->deleteLater();
}

QKeySequence keys(const char* shortcut) {
    // Mod is Ctrl for Qt (Qt maps Ctrl to Command on macOS itself).
    QString text = QString::fromLatin1(shortcut);
    // For example "Mod+Shift+S" becomes "Ctrl+Shift+S".
    text.replace(QStringLiteral("Mod"), QStringLiteral("Ctrl"));
    return QKeySequence(text);
}

QToolButton* toolButton(QWidget* parent, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAutoRaise(true);
    // Without this a click would take the focus from the editor, and the Edit menu acts on the
    // widget that has the focus.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton* iconButton(QWidget* parent, std::string_view icon) {
    auto* button = new QToolButton(parent);
    button->setIcon(icons::icon(icon));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Adapts the icon lookup to the provider signature; the board panel and the project tree receive
// it as a function pointer.
QIcon nodeIcon(const QString& name) { return icons::icon(name.toStdString()); }

QString keyLabel(const char* shortcut) {
    return qs(model::joinKeys(shortcut, model::currentPlatform(), model::MessageCatalogue::instance().language()));
}

QString withKeys(const QString& text, const char* shortcut) { return text + QStringLiteral(" (") + keyLabel(shortcut) + QStringLiteral(")"); }

}  // namespace

// Runs in three stages: build the widgets, connect the stores' signals, then draw the first state
// by hand. MockFeature and TestTreeActions are given the tree and the main stack, so they follow
// the build calls.
MainWindow::MainWindow(WindowServices services, QWidget* parent) : QMainWindow(parent), m_services(std::move(services)) {
    resize(1320, 840);
    setMinimumSize(900, 560);

    auto* central = new QWidget(this);
    auto* layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_rail = buildRail();
    m_splitter = new QSplitter(Qt::Horizontal, central);
    m_splitter->setHandleWidth(1);
    // The sidebar cannot be dragged to nothing; it disappears through setSidebarCollapsed(), which
    // shows the rail in its place.
    m_splitter->setChildrenCollapsible(false);
    m_sidebar = buildSidebar();
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(buildMainArea());
    // Extra width goes to the main area when the window grows.
    m_splitter->setStretchFactor(1, 1);
    // 280 and 1040 add up to the 1320 set by resize() above.
    m_splitter->setSizes({280, 1040});
    layout->addWidget(m_rail);
    layout->addWidget(m_splitter, 1);
    setCentralWidget(central);
    // Sidebar and rail stand in for each other; the window starts with the sidebar.
    m_rail->hide();
    m_nav = new NavMenu(m_services.workspace, this);
    m_mocks = new MockFeature(m_services, *m_mainStack, *m_tree, this);
    new TestTreeActions(m_services, *m_tree, this);
    QObject::connect(m_nav, &NavMenu::contextMenuRequested, this,
                     [this](const std::string& id, const QPoint& at) { showContextMenu(id, at); });
    m_flyoutClose = new QTimer(this);
    m_flyoutClose->setSingleShot(true);
    m_flyoutClose->setInterval(300);
    QObject::connect(m_flyoutClose, &QTimer::timeout, this, [this] {
        // The pointer is checked again when the time is up: a flyout stays open while the pointer
        // rests on it or on its button.
        if (m_flyout && !m_flyout->underMouse() && !(m_flyoutButton && m_flyoutButton->underMouse())) m_flyout->close();
    });

    buildMenu();
    // Installed on the application, so eventFilter sees events of the rail buttons, crumbs and
    // editors before they do.
    qApp->installEventFilter(this);

    auto& workspace = m_services.workspace;
    QObject::connect(&workspace, &model::Workspace::selectionChanged, this, [this] {
        updateTitle();
        updateBreadcrumb();
        updateMainView();
        updateTabs();
        updateRail();
    });
    // The reaction to changed records. It leaves the main view alone, because the views follow
    // their records themselves.
    const auto structural = [this] {
        updatePanels();
        updateTitle();
        updateBreadcrumb();
        updateTabs();
        updateRail();
        // The overview has to be refreshed from here. While it is hidden this can be skipped,
        // since updateMainView() calls show() on it before bringing it to the front.
        if (m_mainStack->currentWidget() == m_overview) m_overview->refresh();
    };
    QObject::connect(&workspace, &model::Workspace::projectChanged, this, structural);
    QObject::connect(&workspace, &model::Workspace::entriesChanged, this, structural);
    QObject::connect(&workspace, &model::Workspace::dirtyChanged, this, structural);
    QObject::connect(&workspace, &model::Workspace::pathChanged, this, structural);
    QObject::connect(&m_services.view, &model::ViewStore::tabsChanged, this, [this] { updateTabs(); });
    // The status dot on a request's tab is derived from its last response.
    QObject::connect(&workspace, &model::Workspace::responseChanged, this, [this] { updateTabs(); });
    QObject::connect(&m_services.view, &model::ViewStore::historyChanged, this, [this] { updateHistoryButtons(); });
    // The settings for showing tabs, board and collections are read in these two methods.
    QObject::connect(&m_services.view, &model::ViewStore::panelsChanged, this, [this] {
        updateTabs();
        updatePanels();
    });
    // The tests store is optional; without it the tree gets no status source here.
    if (testing::TestsStore* store = m_services.tests) {
        // Test rows and tabs show the marks of the last results; a run's many updates are gathered.
        m_tree->treeModel().setStatusSource([this, store](const model::TreeRow& row) -> std::optional<model::NodeStatus> {
            // The row's node may be gone by the time the mark is asked for; it then has none.
            const auto node = m_services.workspace.node(row.id);
            return node ? tests::testNodeMark(*store, *node) : std::nullopt;
        });
        auto* marks = new QTimer(this);
        marks->setSingleShot(true);
        marks->setInterval(50);
        QObject::connect(marks, &QTimer::timeout, this, [this] {
            m_tree->treeModel().statusesChanged();
            updateTabs();
        });
        const auto later = [marks] {
            // A running timer is not restarted. Changes at 0, 20 and 40 ms lead to one update at
            // about 50 ms, and a steady stream still updates regularly; restarting would put the
            // update off until the stream ends.
            if (!marks->isActive()) marks->start();
        };
        QObject::connect(store, &testing::TestsStore::caseResultChanged, this, later);
        QObject::connect(store, &testing::TestsStore::suiteResultChanged, this, later);
        QObject::connect(store, &testing::TestsStore::activeChanged, this, later);
    }
    QObject::connect(&model::MessageCatalogue::instance(), &model::MessageCatalogue::languageChanged, this,
                     [this] { retranslate(); });
    // The builders leave tooltips empty and no signal has arrived yet, so each part is filled once
    // here. retranslate() also builds the menu again, and draws the breadcrumb and the tabs.
    retranslate();
    updateTitle();
    updateTabs();
    updateMainView();
    updatePanels();
    updateHistoryButtons();
}

// The child widgets are destroyed after this body, when this class's members are already gone;
// their events must no longer reach eventFilter.
MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

QWidget* MainWindow::buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    Theme::setRole(sidebar, "sidebar");
    // These limits also bound how far the splitter handle can be dragged.
    sidebar->setMinimumWidth(200);
    sidebar->setMaximumWidth(520);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleBar = new QHBoxLayout;
    titleBar->setContentsMargins(12, 8, 6, 6);
    m_sidebarTitle = new QLabel(QStringLiteral("Quillmar"), sidebar);
    QFont bold = m_sidebarTitle->font();
    bold.setWeight(QFont::DemiBold);
    m_sidebarTitle->setFont(bold);
    titleBar->addWidget(m_sidebarTitle);
    titleBar->addStretch();
    // Makes one title bar button and remembers its text key for retranslate(), which sets the
    // tooltip. A shortcut is joined to the key with a bar, as in "app.newProject|Mod+N"; without
    // one the key stands alone.
    const auto add = [&](std::string_view icon, const char* key, const char* shortcut, auto slot) {
        QToolButton* button = iconButton(sidebar, icon);
        QObject::connect(button, &QToolButton::clicked, this, slot);
        std::string label(key);
        if (shortcut) label.append("|").append(shortcut);
        m_sidebarButtons.emplace_back(button, std::move(label));
        titleBar->addWidget(button);
    };
    add("newProject", "app.newProject", "Mod+N", [this] { newProject(); });
    add("import", "import.title", "Mod+I", [this] { importDefinition(); });
    add("newRest", "restNew.title", "Shift+Mod+N", [this] { newRestRequest(); });
    add("sidebarCollapse", "app.sidebar.collapse", nullptr, [this] { setSidebarCollapsed(true); });
    column->addLayout(titleBar);
    m_board = new BoardPanel(m_services.workspace, m_services.settings, &nodeIcon, sidebar);
    column->addWidget(m_board);
    m_collectionsPanel = new CollectionsPanel(m_services.collections, m_services.workspace, m_services.dialogs,
                                              m_services.settings, sidebar);
    column->addWidget(m_collectionsPanel);
    m_tree = new ProjectTree(m_services.workspace, m_services.dialogs, &nodeIcon, sidebar);
    QObject::connect(m_tree, &ProjectTree::contextMenuRequested, this, &MainWindow::showContextMenu);
    QObject::connect(m_tree, &ProjectTree::actionRequested, this, &MainWindow::runRowAction);
    // The stretch gives the tree the height that the board and the collections leave over.
    column->addWidget(m_tree, 1);
    return sidebar;
}

// Builds the narrow column shown instead of the sidebar. Its project buttons come later, from
// updateRail().
QWidget* MainWindow::buildRail() {
    auto* rail = new QWidget(this);
    rail->setObjectName(QStringLiteral("rail"));
    Theme::setRole(rail, "sidebar");
    rail->setFixedWidth(44);
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(6);
    QToolButton* expand = iconButton(rail, "sidebarExpand");
    QObject::connect(expand, &QToolButton::clicked, this, [this] { setSidebarCollapsed(false); });
    m_sidebarButtons.emplace_back(expand, "app.sidebar.expand");
    column->addWidget(expand, 0, Qt::AlignHCenter);
    // The project buttons get a container of their own, so updateRail() can empty its layout
    // without touching the expand button or the flyout buttons.
    auto* projects = new QWidget(rail);
    auto* projectColumn = new QVBoxLayout(projects);
    projectColumn->setContentsMargins(0, 0, 0, 0);
    projectColumn->setSpacing(4);
    column->addWidget(projects);
    column->addSpacing(8);
    m_railBoard = iconButton(rail, "board");
    m_railCollections = iconButton(rail, "collections");
    for (QToolButton* flyout : {m_railBoard, m_railCollections}) {
        flyout->setPopupMode(QToolButton::InstantPopup);
        column->addWidget(flyout, 0, Qt::AlignHCenter);
    }
    auto* boardMenu = new QMenu(m_railBoard);
    // Filled each time it opens, so the menu shows the current board whether a click or the hover
    // in eventFilter brought it up.
    QObject::connect(boardMenu, &QMenu::aboutToShow, boardMenu, [this, boardMenu] { fillBoardFlyout(*boardMenu); });
    m_railBoard->setMenu(boardMenu);
    auto* collectionsMenu = new QMenu(m_railCollections);
    QObject::connect(collectionsMenu, &QMenu::aboutToShow, collectionsMenu,
                     [this, collectionsMenu] { fillCollectionsFlyout(*collectionsMenu); });
    m_railCollections->setMenu(collectionsMenu);
    column->addStretch();
    m_railProjects = projectColumn;
    return rail;
}

// Builds the tab row, the title bar with the breadcrumb, and the stack of views. Each tab stores
// its node id as tab data, and the handlers here go from a tab index to a node through it.
QWidget* MainWindow::buildMainArea() {
    auto* area = new QWidget(this);
    Theme::setRole(area, "main");
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new QTabBar(area);
    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setElideMode(Qt::ElideRight);
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // updateTabs() removes and adds tabs, and each step can change the current index; without
        // the flag those changes would select nodes. The index is negative when no tab is left.
        if (m_updatingTabs || index < 0) return;
        m_services.workspace.select(utf8(m_tabs->tabData(index).toString()));
    });
    QObject::connect(m_tabs, &QTabBar::tabCloseRequested, this, [this](int index) {
        const std::string id = utf8(m_tabs->tabData(index).toString());
        // With Alt held, the close button keeps this tab and closes the others.
        if (QApplication::keyboardModifiers() & Qt::AltModifier) {
            m_services.view.closeOthers(id);
        } else {
            m_services.view.close(id);
        }
    });
    QObject::connect(m_tabs, &QTabBar::tabMoved, this, [this](int from, int to) {
        if (m_updatingTabs) return;
        // The bar has already moved the tab when this signal arrives. If the store refuses the
        // move, drawing the tabs again restores the store's order.
        if (!m_services.view.move(static_cast<std::size_t>(from), static_cast<std::size_t>(to))) updateTabs();
    });
    QObject::connect(m_tabs, &QTabBar::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int index = m_tabs->tabAt(pos);
        if (index < 0) return;
        const std::string id = utf8(m_tabs->tabData(index).toString());
        auto& view = m_services.view;
        const auto& tabs = view.tabs();
        // The index comes from the tab bar, so it is checked against the store's list before it is
        // used there.
        const bool pinned = index < static_cast<int>(tabs.size()) && tabs[static_cast<std::size_t>(index)].pinned;
        auto* menu = new QMenu(this);
        // popup() returns at once, so the menu lives on the heap and deletes itself when closed.
        // Its actions hold a copy of the id for the same reason.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(ui::tr(pinned ? "tabs.unpin" : "tabs.pin"), this, [&view, id] { view.togglePin(id); });
        menu->addAction(ui::tr("common.rename"), this, [this, id] { m_tree->rename(id); });
        menu->addSeparator();
        menu->addAction(ui::tr("tabs.close"), this, [&view, id] { view.close(id); });
        menu->addAction(ui::tr("tabs.closeOthers"), this, [&view, id] { view.closeOthers(id); })->setEnabled(tabs.size() > 1);
        // With three tabs, index 0 has nothing to its left and this entry is disabled; at index 2
        // the next entry is, since 2 + 1 is not less than 3.
        menu->addAction(ui::tr("tabs.closeLeft"), this, [&view, id] { view.closeLeft(id); })->setEnabled(index > 0);
        menu->addAction(ui::tr("tabs.closeRight"), this, [&view, id] { view.closeRight(id); })
            ->setEnabled(index + 1 < static_cast<int>(tabs.size()));
        menu->addAction(ui::tr("tabs.closeAll"), this, [&view] { view.closeAll(); });
        menu->popup(m_tabs->mapToGlobal(pos));
    });
    QObject::connect(m_tabs, &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        // A double-click on the empty part of the bar reports a negative index.
        if (index >= 0) m_tree->rename(utf8(m_tabs->tabData(index).toString()));
    });
    m_tabs->installEventFilter(this);
    m_allTabs = iconButton(area, "chevronDown");
    m_allTabs->setPopupMode(QToolButton::InstantPopup);
    auto* allTabsMenu = new QMenu(m_allTabs);
    QObject::connect(allTabsMenu, &QMenu::aboutToShow, allTabsMenu, [this, allTabsMenu] {
        // Refilled from the tab bar at each opening, which also gives access to tabs scrolled out
        // of sight.
        allTabsMenu->clear();
        for (int i = 0; i < m_tabs->count(); ++i) {
            const std::string id = utf8(m_tabs->tabData(i).toString());
            allTabsMenu->addAction(m_tabs->tabText(i), this, [this, id] { m_services.workspace.select(id); });
        }
    });
    m_allTabs->setMenu(allTabsMenu);
    // Tabs and list button share this container, so updateTabs() can hide both together.
    m_tabRow = new QWidget(area);
    auto* tabRow = new QHBoxLayout(m_tabRow);
    tabRow->setContentsMargins(0, 0, 4, 0);
    tabRow->setSpacing(0);
    tabRow->addWidget(m_tabs, 1);
    tabRow->addWidget(m_allTabs);
    column->addWidget(m_tabRow);

    auto* bar = new QWidget(area);
    bar->setObjectName(QStringLiteral("titleBar"));
    Theme::setRole(bar, "titleBar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);
    m_back = iconButton(bar, "back");
    m_forward = iconButton(bar, "forward");
    QObject::connect(m_back, &QToolButton::clicked, this, [this] { m_services.view.go(-1); });
    QObject::connect(m_forward, &QToolButton::clicked, this, [this] { m_services.view.go(1); });
    row->addWidget(m_back);
    row->addWidget(m_forward);
    row->addSpacing(6);
    // Stays empty here; updateBreadcrumb() fills it. The stretch that follows keeps the crumbs to
    // the left.
    m_crumbs = new QHBoxLayout;
    m_crumbs->setSpacing(0);
    row->addLayout(m_crumbs);
    row->addStretch();
    m_environments = new EnvironmentSelect(m_services, bar);
    row->addWidget(m_environments);
    m_revealButton = iconButton(bar, "reveal");
    m_quickButton = iconButton(bar, "search");
    QObject::connect(m_revealButton, &QToolButton::clicked, this, [this] { reveal(); });
    QObject::connect(m_quickButton, &QToolButton::clicked, this, [this] { quickOpen(); });
    row->addWidget(m_revealButton);
    row->addWidget(m_quickButton);
    column->addWidget(bar);

    m_mainStack = new QStackedWidget(area);
    m_welcome = new WelcomePage(m_mainStack);
    m_overview = new NodeOverview(m_services.workspace, m_mainStack);
    // The stack starts with these two pages. The views for the single node kinds are added when
    // one is first needed.
    m_mainStack->addWidget(m_welcome);
    m_mainStack->addWidget(m_overview);
    QObject::connect(m_welcome, &WelcomePage::newProject, this, [this] { newProject(); });
    QObject::connect(m_welcome, &WelcomePage::openProject, this, [this] { openProject(); });
    QObject::connect(m_welcome, &WelcomePage::importDefinition, this, [this] { importDefinition(); });
    QObject::connect(m_welcome, &WelcomePage::importSoapUi, this, [this] { importSoapUiProject(); });
    QObject::connect(m_welcome, &WelcomePage::newRestRequest, this, [this] { newRestRequest(); });
    column->addWidget(m_mainStack, 1);
    return area;
}

void MainWindow::buildMenu() {
    // retranslate() builds the menus again for a new language, so the old ones are taken out
    // first.
    menuBar()->clear();
    QMenu* file = menuBar()->addMenu(ui::tr("menu.file"));
    file->addAction(ui::tr("app.newProject"), keys("Mod+N"), this, [this] { newProject(); });
    file->addAction(ui::tr("menu.openProject"), keys("Mod+O"), this, [this] { openProject(); });
    file->addSeparator();
    file->addAction(ui::tr("menu.save"), keys("Mod+S"), this, [this] { saveProject(false); });
    file->addAction(ui::tr("menu.saveAs"), keys("Mod+Shift+S"), this, [this] { saveProject(true); });
    file->addSeparator();
    file->addAction(ui::tr("menu.importWsdl"), keys("Mod+I"), this, [this] { importDefinition(); });
    file->addAction(ui::tr("menu.newRestDialog"), keys("Mod+Shift+N"), this, [this] { newRestRequest(); });
    file->addAction(ui::tr("menu.importSoapUi"), this, [this] { importSoapUiProject(); });
    file->addSeparator();
    file->addAction(ui::tr("tabs.close"), keys("Mod+W"), this, [this] { closeTab(); });
    file->addAction(ui::tr("menu.closeProject"), keys("Mod+Shift+W"), this, [this] { closeProject(); });
    file->addSeparator();
    file->addAction(ui::tr("menu.settings"), keys("Mod+,"), this, [this] {
        // openSettings may be unset; the entry then does nothing.
        if (m_services.openSettings) m_services.openSettings(this);
    });
    file->addSeparator();
    // Quitting goes through close() and therefore through the question about unsaved changes in
    // closeEvent().
    file->addAction(ui::tr("menu.quit"), keys("Mod+Q"), this, [this] { close(); });

    QMenu* edit = menuBar()->addMenu(ui::tr("menu.edit"));
    // Makes an action that calls the named slot on whatever widget has the focus when it is
    // triggered. The slot is looked up by name at run time, so editors and text fields need no
    // common base; on a widget without such a slot the call has no effect. The name is kept as a
    // pointer, so it must be a string literal.
    const auto forward = [](const char* slot) {
        return [slot] {
            if (QWidget* focused = QApplication::focusWidget()) QMetaObject::invokeMethod(focused, slot);
        };
    };
    edit->addAction(ui::tr("menu.undo"), QKeySequence::Undo, this, forward("undo"));
    edit->addAction(ui::tr("menu.redo"), QKeySequence::Redo, this, forward("redo"));
    edit->addSeparator();
    edit->addAction(ui::tr("menu.cut"), QKeySequence::Cut, this, forward("cut"));
    edit->addAction(ui::tr("menu.copy"), QKeySequence::Copy, this, forward("copy"));
    edit->addAction(ui::tr("menu.paste"), QKeySequence::Paste, this, forward("paste"));
    edit->addAction(ui::tr("menu.selectAll"), QKeySequence::SelectAll, this, forward("selectAll"));

    QMenu* window = menuBar()->addMenu(ui::tr("menu.window"));
    window->addAction(ui::tr("menu.minimize"), this, [this] { showMinimized(); });
    window->addAction(ui::tr("menu.fullscreen"), this, [this] { isFullScreen() ? showNormal() : showFullScreen(); });

    QMenu* help = menuBar()->addMenu(ui::tr("menu.help"));
    help->addAction(ui::tr("menu.handbook"), this, [this] {
        m_services.dialogs.notify("https://quillmar.example/manual");
    });
    help->addAction(ui::tr("menu.checkUpdates"), this, [this] {
        if (m_services.openSettings) m_services.openSettings(this);
    });
}

// Sets again the texts that depend on the language, and is called once by the constructor for the
// first texts. The buttons built by the sidebar and the rail are reached through m_sidebarButtons.
void MainWindow::retranslate() {
    buildMenu();
    for (auto& [button, key] : m_sidebarButtons) {
        // For "app.newProject|Mod+N" the bar is at 14: the first 14 characters are the text key,
        // and the shortcut starts at 15 and runs to the end of the string. Without a bar the whole
        // string is the key.
        const auto bar = key.find('|');
        const QString text = ui::tr(key.substr(0, bar));
        button->setToolTip(bar == std::string::npos ? text : withKeys(text, key.c_str() + bar + 1));
    }
    m_back->setToolTip(withKeys(ui::tr("app.back"), "Alt+Mod+Left"));
    m_forward->setToolTip(withKeys(ui::tr("app.forward"), "Alt+Mod+Right"));
    m_allTabs->setToolTip(ui::tr("tabs.all"));
    m_railBoard->setToolTip(QStringLiteral("Board"));
    m_railCollections->setToolTip(QStringLiteral("Collections"));
    m_revealButton->setToolTip(withKeys(ui::tr("welcome.keys.reveal"), "Alt+F1"));
    m_quickButton->setToolTip(withKeys(ui::tr("quick.title"), "Mod+P"));
    m_tree->retranslate();
    m_board->retranslate();
    m_collectionsPanel->rebuild();
    m_welcome->retranslate();
    m_overview->refresh();
    // Crumbs and tabs carry translated tooltips, so they are made again.
    updateBreadcrumb();
    updateTabs();
}

// A selected project named Shop with unsaved changes gives "Shop • – Quillmar"; without a
// selection the program name stands alone.
QString MainWindow::titleText() const {
    const auto selected = m_services.workspace.selected();
    if (!selected) return QStringLiteral("Quillmar");
    QString title = qs(selected->project->name);
    if (selected->entry && selected->entry->dirty) title += QStringLiteral(" •");
    return title + QStringLiteral(" – Quillmar");
}

void MainWindow::updateTitle() { setWindowTitle(titleText()); }

// Empties the tab bar and fills it again from the view store, which owns the order, the pins and
// the choice of open tabs.
void MainWindow::updateTabs() {
    // Must stay set until the current tab has been chosen at the end. Adding the first tab already
    // makes it current and emits currentChanged, before its node id is stored.
    m_updatingTabs = true;
    const auto& workspace = m_services.workspace;
    const bool show = m_services.view.showTabs();
    // The row goes away when tabs are switched off and also when there are none.
    m_tabRow->setVisible(show && !m_services.view.tabs().empty());
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    // Stays at -1, which means no current tab, when the selected node has no tab.
    int current = -1;
    for (const auto& tab : m_services.view.tabs()) {
        const auto node = workspace.node(tab.id);
        // A tab whose node cannot be found is left out of the bar.
        if (!node) continue;
        const model::NodeDisplay display = model::displayOf(*node);
        QString label = qs(display.label);
        if (display.method) label = qs(*display.method) + QLatin1Char(' ') + label;
        const int index = m_tabs->addTab(icons::icon(display.icon), label);
        // Left of the label: the pin mark (a click unpins) and the node's status dot.
        const bool requestNode = node->kind == model::NodeKind::Request || node->kind == model::NodeKind::RestRequest;
        std::optional<model::NodeStatus> status;
        if (requestNode) status = model::requestStatus(workspace.response(tab.id));
        // The status from a response wins; the mark from the tests store fills in where there is
        // none.
        if (m_services.tests) status = status ? status : tests::testNodeMark(*m_services.tests, *node);
        // Tabs with neither a pin nor a status get no extra widget, so their labels keep the full
        // width.
        if (tab.pinned || status) {
            auto* marks = new QWidget(m_tabs);
            auto* row = new QHBoxLayout(marks);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(2);
            if (tab.pinned) {
                auto* pin = iconButton(marks, "pin");
                pin->setToolTip(ui::tr("tabs.pinned"));
                // A copy, since the click comes long after this loop and tab refers to an element
                // of the store's list.
                const std::string pinnedId = tab.id;
                QObject::connect(pin, &QToolButton::clicked, this, [this, pinnedId] { m_services.view.togglePin(pinnedId); });
                row->addWidget(pin);
            }
            if (status.has_value()) {
                const model::NodeStatus shown = status.value_or(model::NodeStatus::Ok);
                auto* dot = new QLabel(marks);
                dot->setPixmap(icons::statusDot(shown).pixmap(10, 10));
                dot->setToolTip(ui::tr("nodeStatus." + std::string(model::nodeStatusName(shown))));
                row->addWidget(dot);
            }
            // The tab bar takes ownership of the widget.
            m_tabs->setTabButton(index, QTabBar::LeftSide, marks);
        }
        // The link from the tab back to its node; the handlers set up in buildMainArea() and the
        // middle click in eventFilter read it.
        m_tabs->setTabData(index, qs(tab.id));
        QStringList path;
        for (const auto& id : model::nodePath(*node)) {
            if (const auto step = workspace.node(id)) path << qs(model::displayOf(*step).label);
        }
        // The tooltip shows the labels along the node's path, which tells tabs with equal labels
        // apart.
        m_tabs->setTabToolTip(index, path.join(QStringLiteral(" › ")));
        // The style decides on which side the close button sits, so there may be none here.
        if (QWidget* close = m_tabs->tabButton(index, QTabBar::RightSide)) {
            close->setToolTip(ui::tr(node->entry && node->entry->dirty ? "tabs.closeDirty" : "tabs.closeHint"));
        }
        if (workspace.selectedId() == tab.id) current = index;
    }
    m_tabs->setCurrentIndex(current);
    m_updatingTabs = false;
}

// Rebuilds the path to the selected node as a row of buttons. A click on a crumb opens a
// navigation menu below it, and a double-click, handled in eventFilter, selects its node.
void MainWindow::updateBreadcrumb() {
    while (QLayoutItem* item = m_crumbs->takeAt(0)) {
        retire(item->widget());  // may be the crumb whose click got us here
        delete item;
    }
    const auto selected = m_services.workspace.selected();
    if (!selected) return;
    const auto path = model::nodePath(*selected);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto node = m_services.workspace.node(path[i]);
        if (!node) continue;
        if (i > 0) {
            auto* separator = new QLabel(QStringLiteral("›"), this);
            separator->setEnabled(false);
            separator->setContentsMargins(4, 0, 4, 0);
            m_crumbs->addWidget(separator);
        }
        const model::NodeDisplay display = model::displayOf(*node);
        QString label = qs(display.label);
        if (display.method) label = qs(*display.method) + QLatin1Char(' ') + label;
        auto* crumb = toolButton(this, label);
        crumb->setIcon(icons::icon(display.icon));
        crumb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        crumb->setToolTip(ui::tr("app.crumb"));
        // Marks the button as a crumb for eventFilter, which reads the node id from this property.
        crumb->setProperty("crumbNode", qs(path[i]));
        // The crumb's children, or its parent's for a leaf (the project always lists its own).
        std::string listed = path[i];
        // In a path of four nodes the last one, i = 3, lists the children of path[2] if it has
        // none itself, so its siblings can be reached from there.
        if (model::navigationChildren(*node).empty() && i > 0) listed = path[i - 1];
        QObject::connect(crumb, &QToolButton::clicked, this, [this, listed, crumb] {
            m_nav->open(listed, crumb, NavMenu::Placement::Below);
        });
        m_crumbs->addWidget(crumb);
    }
}

// Chooses the page of the main stack for the selected node: the welcome page without one, then the
// mock views, then the view of its kind, and the overview if none fits.
void MainWindow::updateMainView() {
    const auto& selected = m_services.workspace.selectedId();
    m_environments->showNode(selected ? *selected : std::string());
    // The selected id may name a node that cannot be found; that counts as no selection.
    if (!selected || !m_services.workspace.node(*selected)) {
        m_mainStack->setCurrentWidget(m_welcome);
        return;
    }
    // Each kind's view is made on first use and kept; it follows the records itself.
    const auto show = [this]<typename View>(View*& view, const std::string& id, auto showIn) {
        if (!view) {
            // The view type is deduced from the member passed in, so a view used here must have a
            // constructor taking the services and a parent. The member is set through the
            // reference, which is why the next call finds the view.
            view = new View(m_services, m_mainStack);
            m_mainStack->addWidget(view);
        }
        (view->*showIn)(id);
        m_mainStack->setCurrentWidget(view);
    };
    // Asked first; null means that the mocks do not show this node and its kind decides.
    if (QWidget* mockView = m_mocks->showNode(*selected)) {
        m_mainStack->setCurrentWidget(mockView);
        return;
    }
    switch (m_services.workspace.node(*selected)->kind) {
        case model::NodeKind::Project: show(m_projectView, *selected, &ProjectView::showNode); return;
        case model::NodeKind::TestSuite:
        case model::NodeKind::TestCase:
        case model::NodeKind::TestStep: show(m_testView, *selected, &TestNodeView::showNode); return;
        case model::NodeKind::Interface:
            show(m_interfaceView, *selected, &InterfaceView::showNode);
            m_mocks->connectInterfaceView(*m_interfaceView);
            return;
        case model::NodeKind::Operation: show(m_operationView, *selected, &OperationView::showNode); return;
        case model::NodeKind::Request: show(m_requestView, *selected, &RequestView::showRequest); return;
        case model::NodeKind::RestRequest:
            show(m_restRequestView, *selected, &RestRequestView::showRequest);
            return;
        case model::NodeKind::RestService:
        case model::NodeKind::RestResource:
        case model::NodeKind::RestMethod:
            // Made here instead of in show(), so that its two signals are connected once, at
            // creation. show() below then finds it already there.
            if (!m_restNodeView) {
                m_restNodeView = new RestNodeView(m_services, m_mainStack);
                m_mainStack->addWidget(m_restNodeView);
                QObject::connect(m_restNodeView, &RestNodeView::newRestRequested, this,
                                 [this](const std::string& url) { newRestRequest(url); });
                QObject::connect(m_restNodeView, &RestNodeView::newRequestFormRequested, this,
                                 [this](const std::string& id) { restRequestForm(id, false); });
            }
            show(m_restNodeView, *selected, &RestNodeView::showNode);
            return;
        case model::NodeKind::LoadTest:
            // Without a tests store a load test falls through to the overview.
            if (!m_services.tests) break;
            if (!m_loadTestView) {
                // Needs the tests store as a further argument, so the general show() cannot create
                // it.
                m_loadTestView = new LoadTestView(m_services, *m_services.tests, m_mainStack);
                m_mainStack->addWidget(m_loadTestView);
            }
            m_loadTestView->showNode(*selected);
            m_mainStack->setCurrentWidget(m_loadTestView);
            return;
        default: break;
    }
    // Reached by the kinds without a case of their own and by a case that broke off.
    m_overview->show(*selected);
    m_mainStack->setCurrentWidget(m_overview);
}

// Makes one button for each open project. The buttons are replaced as a whole, so each change of
// name or selection is picked up without comparing.
void MainWindow::updateRail() {
    QVBoxLayout* column = m_railProjects;
    while (QLayoutItem* item = column->takeAt(0)) {
        retire(item->widget());  // may be the button whose click got us here
        delete item;
    }
    const auto selected = m_services.workspace.selected();
    for (const model::ProjectEntry* entry : m_services.workspace.entries()) {
        const QString name = qs(entry->project.name);
        // A project named shop shows "S"; one without a name shows "?".
        auto* button = toolButton(m_rail, name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
        button->setToolTip(name);
        button->setCheckable(true);
        button->setChecked(selected && selected->project->id == entry->project.id);
        const std::string id = entry->project.id;
        QObject::connect(button, &QToolButton::clicked, this, [this, id] { m_services.workspace.select(id); });
        // Marks the button for eventFilter, which opens the project's navigation menu when the
        // pointer enters it.
        button->setProperty("railProject", qs(id));
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(button, &QToolButton::customContextMenuRequested, this,
                         [this, id, button](const QPoint& pos) { showContextMenu(id, button->mapToGlobal(pos)); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
}

// Shows a rail menu beside its button and records both, since the closing timer has to know where
// the pointer may rest.
void MainWindow::openFlyout(QMenu* menu, QWidget* button) {
    // The old flyout is closed before m_flyout is overwritten; afterwards nothing here would point
    // to it any more.
    if (m_flyout && m_flyout != menu) m_flyout->close();
    m_flyout = menu;
    m_flyoutButton = button;
    // A close still pending from the previous flyout must not hit the new one.
    m_flyoutClose->stop();
    // popup, not exec or showMenu: those run a nested event loop.
    menu->popup(button->mapToGlobal(QPoint(button->width() + 2, 0)));
}

// Lists the board rows for the rail. The menu is used again and again, so it is emptied first.
void MainWindow::fillBoardFlyout(QMenu& menu) {
    menu.clear();
    menu.addSection(QStringLiteral("Board"));
    const auto rows = model::boardRows(m_services.workspace);
    // A disabled entry keeps the menu from opening without an explanation.
    if (rows.empty()) menu.addAction(ui::tr("app.flyout.noBoard"))->setEnabled(false);
    const bool mac = model::currentPlatform() == model::Platform::Mac;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QString text = rows[i].method ? qs(*rows[i].method) + QLatin1Char(' ') + qs(rows[i].label) : qs(rows[i].label);
        // QMenu puts the text after a tab character into its shortcut column. It is display only;
        // the key itself is handled in handleShortcut().
        if (const auto hint = model::boardKeyHint(i, mac)) text += QLatin1Char('\t') + qs(*hint);
        const std::string id = rows[i].id;
        QAction* action = menu.addAction(icons::icon(rows[i].icon), text, this, [this, id] { m_services.workspace.select(id); });
        // Once there is a status for the node's response, its dot replaces the icon of the node.
        if (const auto status = model::requestStatus(m_services.workspace.response(id))) {
            action->setIcon(icons::statusDot(*status));
        }
    }
}

void MainWindow::fillCollectionsFlyout(QMenu& menu) {
    menu.clear();
    const auto rows = m_services.collections.collections();
    if (rows.empty()) menu.addAction(ui::tr("app.flyout.noCollections"))->setEnabled(false);
    // The project name helps to tell entries apart, and is left out while a single project is
    // open.
    const bool several = m_services.workspace.entries().size() > 1;
    for (const auto& row : rows) {
        menu.addSection(qs(row.name));
        if (row.items.empty()) menu.addAction(ui::tr("flyout.stillEmpty"))->setEnabled(false);
        for (const auto& item : row.items) {
            QString text = qs(item.label);
            if (several) text += QLatin1Char('\t') + qs(row.projectName);
            // The entry is triggered after this list is gone, so the handler keeps its own copy.
            const model::CollectionItemRow copy = item;
            QAction* action = menu.addAction(text, this, [this, copy] { m_services.collections.open(copy); });
            action->setEnabled(!item.missing);
        }
    }
}

void MainWindow::updatePanels() {
    m_railBoard->setVisible(m_services.view.showBoard());
    m_railCollections->setVisible(m_services.view.showCollections());
    // The board in the sidebar also needs an open project, whereas its button on the rail depends
    // on the setting alone.
    m_board->setVisible(m_services.view.showBoard() && !m_services.workspace.entries().empty());
    m_collectionsPanel->setVisible(m_services.view.showCollections());
}

void MainWindow::updateHistoryButtons() {
    m_back->setEnabled(m_services.view.canGoBack());
    m_forward->setEnabled(m_services.view.canGoForward());
}

// Swaps sidebar and rail, so exactly one of them is set visible, and stores the choice as "1" or
// "0".
void MainWindow::setSidebarCollapsed(bool collapsed) {
    m_sidebar->setVisible(!collapsed);
    m_rail->setVisible(collapsed);
    m_services.settings.setValue("quillmar.sidebarCollapsed", collapsed ? "1" : "0");
    // The project buttons are made again, so the rail is current when it appears.
    updateRail();
}

namespace {

// The step types a test case offers in its menus, in menu order.
constexpr const char* stepTypes[] = {"transfer", "properties", "delay", "goto", "script"};

// An entry of a feature whose store is not part of this version yet: shown, so the menus keep
// their shape, but disabled.
void addUnavailable(QMenu& menu, const QString& text) { menu.addAction(text)->setEnabled(false); }
void addUnavailable(QMenu& menu, const char* key) { addUnavailable(menu, ui::tr(key)); }

}  // namespace

// Adds the entries for a test suite, a test case or a test step. The caller must have checked that
// there is a tests store and that the node is one of these three kinds, as both are used
// unchecked.
void MainWindow::addTestEntries(QMenu& menu, const model::Node& node) {
    testing::TestsStore& store = *m_services.tests;
    model::Workspace& workspace = m_services.workspace;
    using K = model::NodeKind;
    if (node.kind == K::TestSuite) {
        const std::string suiteId = node.suite->id;
        menu.addAction(icons::icon("testCase"), ui::tr("tree.newCase"), this, [&store, suiteId] { store.addCase(suiteId); });
        return;
    }
    // A step's node gives its test case as well, because a new step is added to that case.
    const std::string caseId = node.testCase->id;
    // Empty for a test case. For a step it holds the step's id, so the new step is placed after it
    // and the entry's text says so.
    const std::optional<std::string> afterId =
        node.kind == K::TestStep ? std::optional<std::string>(node.step->id) : std::nullopt;
    for (const char* type : stepTypes) {
        const auto kind = model::parseStepType(type);
        // A name that does not parse to a step type is left out of the menu.
        if (!kind) continue;
        const QString label = tests::stepLabel(*kind);
        const QString text = afterId ? ui::tr("menu.stepAfter", {{"type", utf8(label)}}) : label;
        // The handlers run after the caller has returned, since the menu is shown without waiting.
        // They therefore hold copies of the ids and not the node; the two references are to
        // services that live longer than the window's menus.
        menu.addAction(icons::icon(tests::stepIconName(*kind)), text, this, [&store, &workspace, caseId, afterId, kind] {
            testing::TestsStore::StepOptions options;
            options.afterId = afterId;
            // The new step is selected if the store made one.
            if (const auto id = store.addStep(caseId, *kind, options)) workspace.select(*id);
        });
    }
    // Load tests belong to a test case, so a step does not offer them.
    if (!afterId) {
        menu.addAction(icons::icon("gauge"), ui::tr("menu.newLoadTest"), this, [&store, &workspace, caseId] {
            if (const auto id = store.addLoadTest(caseId)) workspace.select(*id);
        });
    }
    const std::string nodeId = afterId ? *afterId : caseId;
    menu.addAction(icons::icon("duplicate"), ui::tr("common.duplicate"), this, [&store, nodeId] { store.duplicate(nodeId); });
}

// Builds the menu for a node of the tree, the rail or a navigation menu. An id that names no node
// leaves just the two general entries at the end.
void MainWindow::showContextMenu(const std::string& nodeId, const QPoint& globalPos) {
    auto* menu = new QMenu(this);
    // popup() at the end does not wait, so the menu has to delete itself after closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    using K = model::NodeKind;
    if (const auto node = m_services.workspace.node(nodeId)) {
        // The tree decides what can be renamed, because it also does the renaming.
        if (m_tree->canRename(nodeId)) {
            menu->addAction(icons::icon("rename"), ui::tr("common.rename") + QStringLiteral("\tF2"), this,
                            [this, nodeId] { m_tree->rename(nodeId); });
            menu->addSeparator();
        }
        switch (node->kind) {
            case K::Project:
                menu->addAction(icons::icon("newRest"), ui::tr("menu.newRest"), this, [this] { newRestRequest(); });
                menu->addAction(icons::icon("import"), ui::tr("menu.importWsdl"), this, [this] { importDefinition(); });
                if (m_services.tests) {
                    menu->addAction(icons::icon("suite"), ui::tr("project.newSuite"), this,
                                    [this, nodeId] { m_services.tests->addSuite(nodeId); });
                } else {
                    addUnavailable(*menu, "project.newSuite");
                }
                m_mocks->addMenuEntries(*menu, *node);
                break;
            case K::Interface: m_mocks->addMenuEntries(*menu, *node); break;
            case K::Operation:
                menu->addAction(icons::icon("add"), ui::tr("rest.newRequest"), this,
                                [this, nodeId] { m_services.soap.addRequest(nodeId); });
                break;
            case K::Request:
                menu->addAction(icons::icon("duplicate"), ui::tr("common.duplicate"), this,
                                [this, nodeId] { m_services.workspace.duplicateRequest(nodeId); });
                break;
            case K::RestService: {
                // The new request starts from the service's first endpoint.
                const std::string endpoint = node->restService->endpoints.empty() ? std::string()
                                                                                  : node->restService->endpoints.front();
                // Without an endpoint the string is empty and the dialog starts with no address.
                menu->addAction(icons::icon("newRest"), ui::tr("menu.newRest"), this,
                                [this, endpoint] { newRestRequest(endpoint); });
                m_mocks->addMenuEntries(*menu, *node);
                break;
            }
            case K::RestResource:
                menu->addAction(icons::icon("add"), ui::tr("menu.newRequestDots"), this,
                                [this, nodeId] { restRequestForm(nodeId, false); });
                break;
            case K::RestRequest:
                // Duplicating a REST request first asks for method and name, unlike the SOAP
                // request above, which is copied at once.
                menu->addAction(icons::icon("duplicate"), ui::tr("menu.duplicateDots"), this,
                                [this, nodeId] { restRequestForm(nodeId, true); });
                break;
            case K::TestSuite:
            case K::TestCase:
            case K::TestStep:
                if (m_services.tests) {
                    addTestEntries(*menu, *node);
                } else if (node->kind == K::TestSuite) {
                    addUnavailable(*menu, "tree.newCase");
                }
                break;
            case K::MockService:
            case K::MockOperation: m_mocks->addMenuEntries(*menu, *node); break;
            default: break;
        }
        // The collection rules live in the store's own test, so this menu needs no list of kinds.
        if (model::Collections::canCollect(node->kind)) {
            menu->addAction(icons::icon("addToCollection"), ui::tr("menu.addToCollection"), this,
                            [this, nodeId] { runRowAction(nodeId, "collect"); });
        }
        // Projects and operations get no remove entry; the other kinds do. A project is closed
        // through runRowAction() or closeProject().
        if (node->kind != K::Project && node->kind != K::Operation) {
            menu->addAction(icons::icon("remove"), ui::tr("common.remove"), this,
                            [this, nodeId] { m_services.workspace.deleteNode(nodeId); });
        }
        menu->addSeparator();
    }
    menu->addAction(icons::icon("newProject"), ui::tr("app.newProject"), this, [this] { newProject(); });
    menu->addAction(icons::icon("collections"), ui::tr("menu.newCollection"), this, [this] { newCollection(); });
    menu->popup(globalPos);
}

// Waits for a workspace action and shows its error, if any. The task is taken by value and so
// lives in this coroutine, which callers start without keeping the result. The bool inside a
// successful result is not looked at.
QCoro::Task<> MainWindow::runAction(QCoro::Task<Result<bool>> action) {
    Result<bool> result = co_await std::move(action);
    if (!result) m_services.dialogs.error(result.error());
}

namespace {

// Stands among option values that are otherwise collection ids, so it must differ from them. The
// form and the flow below both compare with it.
constexpr const char* kNewCollectionValue = "\x01new";

std::optional<std::string> newCollectionHint(const model::FormValues&) { return std::nullopt; }
// Shows the name field while the entry for a new collection is chosen.
bool newNameVisible(const model::FormValues& values) {
    const auto chosen = values.find("collection");
    return chosen != values.end() && chosen->second == kNewCollectionValue;
}

// Asks for a collection, creates one if wanted, and adds the node to it. The id is taken by value
// because it is used again after the wait; the three services are held by reference and must
// outlive the dialog.
QCoro::Task<> addToCollectionFlow(model::DialogService& dialogs, model::Collections& collections,
                                  model::Workspace& workspace, std::string nodeId) {
    const auto node = workspace.node(nodeId);
    if (!node) co_return;
    const std::string name = node->name();
    model::FormRequest form;
    form.title = model::text("collections.addTitle");
    form.message = model::text("collections.addMessage", {{"name", name}});
    form.confirm = "Aufnehmen";
    model::DialogField choice;
    choice.key = "collection";
    choice.label = "Collection";
    for (const auto& row : collections.forNode(nodeId)) choice.options.push_back({row.id, row.name});
    // Added last and in each case, so front() below is valid even without collections. With none,
    // the entry for a new one is preselected and the name field shows at once; with two, the first
    // of them is.
    choice.options.push_back({kNewCollectionValue, model::text("menu.newCollection")});
    choice.value = choice.options.front().value;
    model::DialogField newName;
    newName.key = "name";
    newName.label = model::text("collections.newName");
    newName.visible = &newNameVisible;
    newName.hint = &newCollectionHint;
    form.fields = {choice, newName};
    std::optional<model::FormValues> answer = co_await dialogs.form(std::move(form));
    // No answer means that the form was cancelled.
    if (!answer) co_return;
    std::string collectionId = (*answer)["collection"];
    std::string collectionName;
    if (collectionId == kNewCollectionValue) {
        const auto created = collections.create((*answer)["name"], nodeId);
        // No id came back, so there is no collection to add the node to.
        if (!created) co_return;
        collectionId = *created;
    }
    // The name is looked up after the form was answered, when a collection created just now is in
    // the list too.
    for (const auto& row : collections.forNode(nodeId)) {
        if (row.id == collectionId) collectionName = row.name;
    }
    // The message appears when add() reports success.
    if (collections.add(collectionId, nodeId)) {
        dialogs.notify(model::text("collections.added", {{"name", collectionName}}));
    }
}

}  // namespace

namespace {

// Asks for method and name, then creates a request below the node or copies the node itself.
// nodeId is a copy, as it is needed again after the wait.
QCoro::Task<> restRequestFlow(model::DialogService& dialogs, model::Workspace& workspace, std::string nodeId,
                              bool duplicate) {
    const auto node = workspace.node(nodeId);
    if (!node) co_return;
    model::FormRequest form;
    form.title = model::text(duplicate ? "rest.duplicateTitle" : "rest.newRequestTitle");
    form.confirm = model::text(duplicate ? "common.duplicate" : "restNew.create");
    model::DialogField method;
    method.key = "method";
    method.label = "Method";
    for (const model::HttpMethod each : model::httpMethods()) {
        const std::string name(model::httpMethodName(each));
        method.options.push_back({name, name});
    }
    // Duplicating needs a REST request node, as its method and request records are read here and
    // below; showContextMenu() passes true for that kind alone. A new request starts as GET with
    // the name "Request".
    method.value = duplicate ? std::string(model::httpMethodName(node->restMethod->method)) : "GET";
    model::DialogField name;
    name.key = "name";
    name.label = model::text("common.name");
    name.value = duplicate ? model::text("common.copyName", {{"name", node->restRequest->name}}) : "Request";
    form.fields = {method, name};
    std::optional<model::FormValues> answer = co_await dialogs.form(std::move(form));
    if (!answer) co_return;
    const auto chosen = model::parseHttpMethod((*answer)["method"]);
    // A method name that does not parse ends the flow without a change.
    if (!chosen) co_return;
    if (duplicate) {
        workspace.duplicateRestRequest(nodeId, *chosen, (*answer)["name"]);
    } else {
        workspace.addRestRequest(nodeId, *chosen, (*answer)["name"]);
    }
}


}  // namespace

// Starts the flow and drops its task; the coroutine has copied the id and runs on until the form
// is answered.
void MainWindow::restRequestForm(const std::string& nodeId, bool duplicate) {
    restRequestFlow(m_services.dialogs, m_services.workspace, nodeId, duplicate);
}

void MainWindow::newCollection() { promptNewCollection(m_services.dialogs, m_services.collections); }

// Carries out an action named by the project tree or the context menu. Other names are ignored.
void MainWindow::runRowAction(const std::string& nodeId, const std::string& action) {
    if (action == "closeProject") {
        m_services.workspace.closeProject(nodeId);
    } else if (action == "newRequest") {
        m_services.soap.addRequest(nodeId);
    } else if (action == "collect") {
        addToCollectionFlow(m_services.dialogs, m_services.collections, m_services.workspace, nodeId);
    }
}

void MainWindow::newProject() { m_services.workspace.newProject(); }

void MainWindow::openProject(std::optional<std::string> path) {
    runAction(m_services.workspace.openProject(std::move(path)));
}

void MainWindow::saveProject(bool saveAs) {
    const auto entry = m_services.workspace.selectedEntry();
    // Saving acts on the project of the selected node, so without one there is nothing to save.
    if (!entry) return;
    runAction(m_services.workspace.saveProject(entry->project.id, saveAs));
}

void MainWindow::closeProject() {
    if (!m_services.workspace.selectedEntry()) return;
    m_services.workspace.closeProject();
}

// Closes the current tab. If tabs are switched off, or closeCurrent() reports that it closed none,
// the project is closed instead.
void MainWindow::closeTab() {
    if (m_services.view.showTabs() && m_services.view.closeCurrent()) return;
    closeProject();
}

void MainWindow::importDefinition() { ImportDialog::openFor(m_services, this); }

void MainWindow::importSoapUiProject(std::optional<std::string> path) {
    runAction(rest::importSoapUi(m_services.workspace, std::move(path)));
}

void MainWindow::newRestRequest(std::string initialUrl) {
    RestNewDialog::openFor(m_services, curlImport(m_services.workspace), initialUrl, this);
}

// Bundles two functions for the dialog: read turns a pasted command into a preview and changes
// nothing, create adds the request and returns a string for it. create parses the text again, so
// it does not depend on an earlier read. It keeps a reference to the workspace, which must outlive
// the dialog.
CurlImport MainWindow::curlImport(model::Workspace& workspace) {
    CurlImport curl;
    curl.read = [](std::string_view text) -> Result<CurlPreview> {
        Result<rest::ParsedCurl> parsed = rest::parseCurl(text);
        if (!parsed) return Error{parsed.error()};
        CurlPreview preview;
        preview.method = parsed->method;
        preview.url = parsed->url;
        // The preview carries the number of headers, not the headers themselves.
        preview.headers = parsed->headers.size();
        preview.body = !parsed->body.empty();
        preview.basicAuth = parsed->basicAuth.has_value();
        preview.ignored = parsed->ignored;
        return preview;
    };
    curl.create = [&workspace](std::string_view text) -> Result<std::string> {
        Result<rest::ParsedCurl> parsed = rest::parseCurl(text);
        if (!parsed) return Error{parsed.error()};
        return rest::addCurlRequest(workspace, *parsed);
    };
    return curl;
}

void MainWindow::quickOpen(const QString& query) {
    auto* dialog = new QuickOpenDialog(m_services.workspace, this);
    // The dialog is not kept in a member; it deletes itself when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->start(query);
}

// Opens a dialog or a section by name. Names for sections take effect if the view they belong to
// is the one on show, and are ignored otherwise.
void MainWindow::showPart(const QString& name) {
    if (name == QLatin1String("import")) importDefinition();
    if (name == QLatin1String("restNew")) newRestRequest();
    // The prefix "restNew:" has 8 characters, so mid(8) is the rest: "restNew:abc" passes on
    // "abc". The plain name is handled by the line above and does not match here.
    if (name.startsWith(QLatin1String("restNew:"))) newRestRequest(utf8(name.mid(8)));
    if (name == QLatin1String("tls") && m_projectView && m_mainStack->currentWidget() == m_projectView)
        m_projectView->showTlsSection();
    ResponseView* shown = nullptr;
    if (m_requestView && m_mainStack->currentWidget() == m_requestView) shown = &m_requestView->responseView();
    if (m_restRequestView && m_mainStack->currentWidget() == m_restRequestView) {
        shown = &m_restRequestView->responseView();
        if (name == QLatin1String("params")) m_restRequestView->showTab(RestRequestView::kParamsTab);
    }
    // The names that follow address a response view, which the SOAP and REST request views have.
    if (!shown) return;
    ResponseView& response = *shown;
    if (name == QLatin1String("hex")) response.setBinaryMode(ResponseView::BinaryMode::Hex);
    for (const auto tab : {ResponseView::Tab::Pretty, ResponseView::Tab::Raw, ResponseView::Tab::Headers,
                           ResponseView::Tab::Sent}) {
        if (name == qs(ResponseView::tabName(tab))) response.setCurrentTab(tab);
    }
}

void MainWindow::reveal() {
    const auto& selected = m_services.workspace.selectedId();
    if (!selected) return;
    // The tree is inside the sidebar, so a collapsed sidebar is opened first for the row to be
    // seen.
    if (!m_sidebar->isVisible()) setSidebarCollapsed(false);
    m_tree->reveal(*selected);
}

// Asks about the open projects and closes the window if that is allowed.
QCoro::Task<> MainWindow::confirmAndClose() {
    std::vector<std::string> ids;
    // Ids are collected instead of entries, because the list of projects may change while the
    // question is open.
    for (const auto* entry : m_services.workspace.entries()) ids.push_back(entry->project.id);
    const bool allowed = co_await m_services.workspace.confirmClose(std::move(ids));
    if (!allowed) co_return;
    // Set before the second close(), so that closeEvent() lets it pass without asking again.
    m_closeConfirmed = true;
    // Queued: when the answer came at once we are still inside the close event that asked, and a
    // nested close() is ignored by Qt.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// The answer arrives later, but a close event must be decided now. With unsaved changes the first
// event is refused and the question asked; after a yes, confirmAndClose() sets the flag and calls
// close() again, and that event is accepted here.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_closeConfirmed || !m_services.workspace.hasUnsavedChanges()) {
        event->accept();
        return;
    }
    event->ignore();
    confirmAndClose();
}

// The back and forward buttons of a mouse step through the history, like the two buttons in the
// title bar.
void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) m_services.view.go(-1);
    if (event->button() == Qt::ForwardButton) m_services.view.go(1);
    QMainWindow::mousePressEvent(event);
}

// Sees the events of the whole application, so each branch first checks that the object is one of
// its own, by pointer or by property. Returning true consumes the event; false lets it reach its
// target.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter && watched->property("railProject").isValid()) {
        // Pointing at a project on the rail opens its navigation menu beside it.
        auto* button = static_cast<QWidget*>(watched);
        if (m_flyout) m_flyout->close();
        // Pointing again at the button whose menu is already open must not open it a second time.
        if (m_nav->anchor() != button) {
            m_nav->open(utf8(watched->property("railProject").toString()), button, NavMenu::Placement::Beside, true);
        }
        return false;
    }
    if ((watched == m_railBoard || watched == m_railCollections) && event->type() == QEvent::Enter) {
        auto* button = static_cast<QToolButton*>(watched);
        // The navigation menu of a project and a flyout of the rail are not shown together.
        m_nav->closeAll();
        if (!button->menu()->isVisible()) openFlyout(button->menu(), button);
        return false;
    }
    // A rail flyout closes 300 ms after the pointer has left both it and its button.
    if (m_flyout && (watched == m_flyout || watched == m_flyoutButton)) {
        if (event->type() == QEvent::Leave) m_flyoutClose->start();
        if (event->type() == QEvent::Enter) m_flyoutClose->stop();
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched->property("crumbNode").isValid()) {
        // The first click of the pair opens the crumb's navigation menu, so it is closed before
        // the node is selected.
        m_nav->closeAll();
        m_services.workspace.select(utf8(watched->property("crumbNode").toString()));
        return true;
    }
    if (watched == m_tabs && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = m_tabs->tabAt(mouse->position().toPoint());
        // A middle click beside the tabs has a negative index and passes through.
        if (mouse->button() == Qt::MiddleButton && index >= 0) {
            m_services.view.close(utf8(m_tabs->tabData(index).toString()));
            return true;
        }
    }
    // Keys pressed in other windows come by here too, and are left alone while this window is not
    // the active one. Running before the focused widget keeps an editor from using up the
    // shortcuts.
    if (event->type() == QEvent::KeyPress && isActiveWindow()) {
        if (handleShortcut(static_cast<QKeyEvent*>(event))) return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

namespace {

// The text selected in the focused editor or text field (one line), for quick open and the filter.
QString focusedSelection() {
    QWidget* focused = QApplication::focusWidget();
    QString text;
    if (auto* editor = qobject_cast<QsciScintilla*>(focused)) text = editor->selectedText();
    if (auto* field = qobject_cast<QLineEdit*>(focused)) text = field->selectedText();
    // A selection over several lines is no search text and gives an empty string.
    return text.contains(QLatin1Char('\n')) ? QString() : text.trimmed();
}

}  // namespace

// Handles the shortcuts that have no menu entry. True means that the key is used up; false passes
// it on to the focused widget.
bool MainWindow::handleShortcut(QKeyEvent* event) {
    // While a dialog is shown, the keys belong to it.
    if (m_services.dialogShown && m_services.dialogShown()) return false;
    // Keeps four modifiers and drops the keypad flag, which Qt sets for keys of the number pad
    // and, on macOS, for the arrows. The exact comparisons below would fail with it.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    const int key = event->key();
    const bool mac = model::currentPlatform() == model::Platform::Mac;
    // Board rows by number: Alt+1…9 (Ctrl+1…9 on macOS).
    const Qt::KeyboardModifier boardModifier = mac ? Qt::MetaModifier : Qt::AltModifier;
    if (mods == boardModifier && key >= Qt::Key_1 && key <= Qt::Key_9) {
        // The boards of the open projects are joined in order, leaving out ids without a node.
        // With two nodes in each of two projects, the key for 3 gives position 2, the first node
        // of the second project.
        std::vector<std::string> board;
        for (const auto* entry : m_services.workspace.entries()) {
            for (const auto& id : entry->project.board) {
                if (m_services.workspace.node(id)) board.push_back(id);
            }
        }
        const auto position = static_cast<std::size_t>(key - Qt::Key_1);
        if (position < board.size()) m_services.workspace.select(board[position]);
        // A number beyond the end of the board selects nothing but is still used up.
        return true;
    }
    // With tabs switched off these keys go on to the focused widget.
    if (m_services.view.showTabs()) {
        if ((key == Qt::Key_Tab && mods == Qt::ControlModifier) || (key == Qt::Key_PageDown && mods == Qt::ControlModifier)) {
            m_services.view.cycle(1);
            return true;
        }
        // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with Shift.
        if ((key == Qt::Key_Backtab && mods == (Qt::ControlModifier | Qt::ShiftModifier)) ||
            (key == Qt::Key_PageUp && mods == Qt::ControlModifier)) {
            m_services.view.cycle(-1);
            return true;
        }
    }
    if (key == Qt::Key_F1 && mods == Qt::AltModifier) {
        reveal();
        return true;
    }
    // The load-test view's send action starts its load test, or cancels it while it runs.
    if (mods == Qt::ControlModifier && (key == Qt::Key_Return || key == Qt::Key_Enter) && m_loadTestView &&
        m_mainStack->currentWidget() == m_loadTestView) {
        // This has to come before the general Ctrl+Enter branch further down, which would send the
        // selected node instead.
        m_loadTestView->sendShortcut();
        return true;
    }
    if (mods == (Qt::ControlModifier | Qt::AltModifier) && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        m_services.view.go(key == Qt::Key_Left ? -1 : 1);
        return true;
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_P) {
        quickOpen(focusedSelection());
        return true;
    }
    if (mods == Qt::ControlModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // The current view's send action: a request node is sent, a test node run, a mock service
        // started or stopped.
        if (m_testView && m_mainStack->currentWidget() == m_testView) {
            m_testView->send();
        } else if (const auto& id = m_services.workspace.selectedId()) {
            // The mocks are asked first; if submit() does not take the node, the workspace sends
            // it.
            if (!m_mocks->submit(*id)) m_services.workspace.send(*id);
        }
        return true;
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_B) {
        if (const auto& id = m_services.workspace.selectedId()) m_services.workspace.toggleBoard(*id);
        return true;
    }
    if (mods == (Qt::ControlModifier | Qt::AltModifier) && key == Qt::Key_F) {
        m_tree->focusFilter(focusedSelection());
        return true;
    }
    // Qt reports Command as Control on macOS, so this is Command+1 there and does not clash with
    // the board rows, which use the Control key.
    if (mods == Qt::ControlModifier && key == Qt::Key_1) {
        m_tree->focusTree();
        return true;
    }
    if (mods == Qt::ControlModifier && key == Qt::Key_2) {
        // The main view's first editor that is shown.
        for (CodeEditor* editor : m_mainStack->currentWidget()->findChildren<CodeEditor*>()) {
            // Editors on hidden pages are found as well, so the visible one has to be picked out.
            if (editor->isVisible()) {
                editor->focusEditor();
                break;
            }
        }
        // Used up even if the view has no visible editor.
        return true;
    }
    return false;
}

}  // namespace quillmar::ui
