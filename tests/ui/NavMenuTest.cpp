/*
 * Opens a cascading menu over a small project and checks its rows, the place of its columns, and
 * its reaction to pointer, keys and presses. A column lists one node: the node itself as header,
 * then its children, with separators between the groups. Going into a row with children adds a
 * column; choosing a header or a leaf selects that node in the workspace and closes the cascade.
 * The tests open the menu with a node id and an anchor button, send Qt events, and read the
 * columns back. Places are compared in window coordinates, which is why window and anchor have
 * fixed sizes.
 */
#include "ui/shell/NavMenu.h"

#include "support/UiStores.h"
#include "ui/common/Theme.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace quillmar::ui {
namespace {

// The menu in a plain window on the real workspace: a project with one interface of three
// operations (the first with two requests) and one REST service.
class NavMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        const std::string projectId = stores.workspace->newProject();
        // The ids are set by hand, so that the tests can name nodes directly. For "getCustomer"
        // the loop makes the operation "op-getCustomer" with the request "r-getCustomer".
        stores.workspace->edit(projectId, [](const model::EditableNode& node) {
            model::Interface iface;
            iface.id = "if";
            iface.name = "ShopSoap";
            for (const char* name : {"getCustomer", "placeOrder", "cancelOrder"}) {
                model::Operation operation;
                operation.id = std::string("op-") + name;
                operation.name = name;
                model::SoapRequest request;
                request.id = std::string("r-") + name;
                request.name = "Request 1";
                operation.requests.push_back(request);
                // push_back copies the operation, so its request has to be in it before this line.
                iface.operations.push_back(operation);
            }
            model::SoapRequest second;
            second.id = "r-second";
            second.name = "Request 2";
            // Only the first operation, getCustomer, gets a second request.
            iface.operations.front().requests.push_back(second);
            node.project->interfaces.push_back(iface);
            model::RestService service;
            service.id = "rs";
            service.name = "Catalog";
            node.project->restServices.push_back(service);
        });
        project = projectId;
        window.resize(800, 600);
        anchor = new QPushButton(QStringLiteral("crumb"), &window);
        anchor->setGeometry(20, 10, 80, 24);
        window.show();
        // The window is the parent and deletes the menu.
        menu = new NavMenu(*stores.workspace, &window);
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // The texts of a column from top to bottom. A row without a node is a separator and is given
    // as "---".
    QStringList rows(int column) {
        QStringList texts;
        QListWidget& list = menu->column(column)->list();
        for (int row = 0; row < list.count(); ++row) {
            const auto id = menu->column(column)->nodeOf(list.item(row));
            texts << (id ? list.item(row)->text() : QStringLiteral("---"));
        }
        return texts;
    }
    // Only moves the pointer; opening is left to the menu's delay. Item rectangles are relative to
    // the viewport, so the event goes there and not to the list. The node must be listed in that
    // column.
    void pointAt(int column, const std::string& nodeId) {
        QListWidget& list = menu->column(column)->list();
        const QRect rect = list.visualItemRect(menu->column(column)->itemOf(nodeId));
        QTest::mouseMove(list.viewport(), rect.center());
    }

    // Declared before the window, so the workspace outlives the menu that refers to it.
    test::UiStores stores;
    std::string project;
    QWidget window;
    QPushButton* anchor = nullptr;
    NavMenu* menu = nullptr;
};

TEST_F(NavMenuTest, ListsTheHeaderThenTheChildrenWithASeparatorBetweenKinds) {
    menu->open(project, anchor, NavMenu::Placement::Below);
    ASSERT_EQ(menu->columnCount(), 1);
    const QString name = QString::fromStdString(stores.workspace->entry(project)->project.name);
    EXPECT_EQ(rows(0), (QStringList{name, QStringLiteral("---"), QStringLiteral("ShopSoap"), QStringLiteral("---"),
                                    QStringLiteral("Catalog")}));
    // Below the anchor, aligned with it.
    EXPECT_EQ(menu->column(0)->x(), anchor->x());
    // bottom() is the last pixel inside the anchor, here 10 + 24 - 1 = 33, so the column must
    // start at 34 or lower.
    EXPECT_GT(menu->column(0)->y(), anchor->geometry().bottom());
}

TEST_F(NavMenuTest, PointingAtARowWithChildrenOpensTheNextColumnAfterTheDelay) {
    menu->open(project, anchor, NavMenu::Placement::Below);
    pointAt(0, "if");
    // The checks fall at one third of the delay and at two and a third, which leaves room on both
    // sides for an imprecise timer.
    QTest::qWait(NavMenu::hoverDelayMs / 3);
    EXPECT_EQ(menu->columnCount(), 1) << "opened before the delay";
    QTest::qWait(NavMenu::hoverDelayMs * 2);
    ASSERT_EQ(menu->columnCount(), 2);
    EXPECT_EQ(menu->column(1)->listedId(), "if");
    // Beside the first column, overlapping it by 2 px and 5 px above the row.
    EXPECT_EQ(menu->column(1)->x(), menu->column(0)->geometry().right() + 1 - 2);
    // The row's rectangle belongs to the list's viewport and the column's place to the window, so
    // the corner is mapped before the two are compared.
    const QRect row = menu->column(0)->list().visualItemRect(menu->column(0)->itemOf("if"));
    EXPECT_EQ(menu->column(1)->y(), menu->column(0)->list().viewport()->mapTo(&window, row.topLeft()).y() - 5);
}

TEST_F(NavMenuTest, KeysMoveOpenCloseAndChoose) {
    menu->open(project, anchor, NavMenu::Placement::Below);
    QListWidget& first = menu->column(0)->list();
    // The keys go to the window and not to the menu, which has to pick them up while it is open.
    // The first Down takes the header, the second steps over the separator to the interface.
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Down);
    EXPECT_EQ(menu->column(0)->nodeOf(first.currentItem()), "if");
    // Right opens the next column and makes the first child current there, not the header.
    QTest::keyClick(&window, Qt::Key_Right);
    ASSERT_EQ(menu->columnCount(), 2);
    EXPECT_EQ(menu->column(1)->nodeOf(menu->column(1)->list().currentItem()), "op-getCustomer");
    QTest::keyClick(&window, Qt::Key_Up);
    QTest::keyClick(&window, Qt::Key_Up);  // wraps past the header to the last row
    EXPECT_EQ(menu->column(1)->nodeOf(menu->column(1)->list().currentItem()), "op-cancelOrder");
    // Left closes the last column. The first one keeps its current row, so Enter can open the same
    // interface again.
    QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_EQ(menu->columnCount(), 1);
    QTest::keyClick(&window, Qt::Key_Enter);
    ASSERT_EQ(menu->columnCount(), 2);
    QTest::keyClick(&window, Qt::Key_Enter);  // an operation with requests opens again
    ASSERT_EQ(menu->columnCount(), 3);
    QTest::keyClick(&window, Qt::Key_Enter);  // a request is chosen
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(stores.workspace->selectedId(), "r-getCustomer");

    // The same menu object can be opened again after it has closed.
    menu->open(project, anchor, NavMenu::Placement::Below);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(menu->isOpen());
}

TEST_F(NavMenuTest, ClickingTheHeaderOrALeafSelectsAndCloses) {
    menu->open("op-getCustomer", anchor, NavMenu::Placement::Below);
    QListWidget& list = menu->column(0)->list();
    // Row 0 is the operation itself. It has children, but as header it is chosen and does not open
    // a column.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(0)).center());
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(stores.workspace->selectedId(), "op-getCustomer");

    menu->open("op-getCustomer", anchor, NavMenu::Placement::Below);
    // The column is fetched again after reopening; the reference from the first opening is not
    // used any more.
    QListWidget& again = menu->column(0)->list();
    QTest::mouseClick(again.viewport(), Qt::LeftButton, {},
                      again.visualItemRect(menu->column(0)->itemOf("r-second")).center());
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(stores.workspace->selectedId(), "r-second");
}

TEST_F(NavMenuTest, ColumnsStayFourPixelsInsideTheWindow) {
    // The anchor sits in the bottom right corner, at 770, 570, so there is no room below it. The
    // column is pushed back until it ends at 795 across and 595 down.
    anchor->setGeometry(window.width() - 30, window.height() - 30, 20, 20);
    menu->open(project, anchor, NavMenu::Placement::Below);
    const QRect first = menu->column(0)->geometry();
    EXPECT_EQ(first.right(), window.width() - 1 - 4);
    EXPECT_EQ(first.bottom(), window.height() - 1 - 4);
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Down);
    QTest::keyClick(&window, Qt::Key_Right);
    ASSERT_EQ(menu->columnCount(), 2);
    // Nothing fits to the right of the first column here. The second is held only to the limits,
    // not to an exact place.
    const QRect second = menu->column(1)->geometry();
    EXPECT_LE(second.right(), window.width() - 1 - 4);
    EXPECT_GE(second.left(), 4);
    EXPECT_LE(second.bottom(), window.height() - 1 - 4);
}

TEST_F(NavMenuTest, APressOutsideClosesAndAPressOnTheAnchorGoesNoFurther) {
    int anchorClicks = 0;
    QObject::connect(anchor, &QPushButton::clicked, anchor, [&] { ++anchorClicks; });
    menu->open(project, anchor, NavMenu::Placement::Below);
    // The point has to be clear of both the anchor and the open column.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(700, 500));
    EXPECT_FALSE(menu->isOpen());

    menu->open(project, anchor, NavMenu::Placement::Below);
    // The press closes the menu and is used up by that. If it reached the button, one that opens
    // the menu on a click would open it again at once.
    QTest::mouseClick(anchor, Qt::LeftButton);
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(anchorClicks, 0);
}

TEST_F(NavMenuTest, OnTheRailItClosesAfterThePointerLeft) {
    menu->open(project, anchor, NavMenu::Placement::Beside, true);
    // The anchor's last pixel is 20 + 80 - 1 = 99, so the column starts at 99 + 1 + 3 - 1 = 102.
    EXPECT_EQ(menu->column(0)->x(), anchor->geometry().right() + 1 + 3 - 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(anchor, &leave);
    // The cursor is moved away as well, so that it is over neither anchor nor menu when the delay
    // ends.
    QCursor::setPos(window.mapToGlobal(QPoint(700, 500)));
    // 150 ms more than the delay, as slack for the timer.
    QTest::qWait(NavMenu::railCloseDelayMs + 150);
    EXPECT_FALSE(menu->isOpen());
}

// Not a check: pictures of an open cascade in both looks, for looking at them; only when
// QUILLMAR_SNAPSHOT_DIR names a folder.
TEST_F(NavMenuTest, Snapshots) {
    const QByteArray folder = qgetenv("QUILLMAR_SNAPSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLMAR_SNAPSHOT_DIR is not set";
    QDir().mkpath(QString::fromLocal8Bit(folder));
    for (const bool dark : {false, true}) {
        // The look is set before the menu opens, so that the columns are built and painted in it.
        Theme::apply(*qApp, dark ? Theme::Mode::Dark : Theme::Mode::Light);
        menu->open(project, anchor, NavMenu::Placement::Below);
        // These keys leave three columns open: the project, its interface, and the first operation
        // with its requests.
        QTest::keyClick(&window, Qt::Key_Down);
        QTest::keyClick(&window, Qt::Key_Down);
        QTest::keyClick(&window, Qt::Key_Right);
        QTest::keyClick(&window, Qt::Key_Right);
        // grab paints the child widgets too, and so the columns as well.
        window.grab().save(QString::fromLocal8Bit(folder) + (dark ? QStringLiteral("/navmenu-dark.png")
                                                                  : QStringLiteral("/navmenu-light.png")));
        menu->closeAll();
    }
    // The theme belongs to the application and would last beyond this test, so it ends on the
    // light one.
    Theme::apply(*qApp, Theme::Mode::Light);
}

}  // namespace
}  // namespace quillmar::ui
