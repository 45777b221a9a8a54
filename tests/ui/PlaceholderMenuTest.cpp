/*
 * Checks the menu that writes property placeholders such as ${#Project#host} into a text field.
 * attach ties it to a line edit with two hooks: one supplies the properties to list, the other
 * takes a selected value and returns the expression to put in its place. The fixture gives both
 * hooks fixed answers and notes each extract request in asked. The menu appears as a child of the
 * field and is deleted after it closes, which the tests follow with a QPointer.
 */
#include "ui/editor/PlaceholderMenu.h"
#include "ui/editor/PlaceholderList.h"
#include "ui/common/UiText.h"

#include "model/Messages.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {

// Four properties in three scopes. The token has 60 characters, so that its preview must be cut.
model::ExpansionSnapshot sampleSnapshot() {
    model::ExpansionSnapshot snapshot;
    snapshot.scopes.Project = {{"host", "shop.example.com"}, {"token", std::string(60, 't')}};
    snapshot.scopes.TestSuite = {{"suiteHost", "suite.example.com"}};
    snapshot.env = {{"HOME", "/home/tester"}};
    return snapshot;
}

// Finishes without suspending, so the result is there at once and the field can be checked right
// after the click. The parameter is taken by value and lives in the coroutine.
QCoro::Task<std::optional<std::string>> readyExpression(std::optional<std::string> expression) {
    co_return expression;
}

class PlaceholderMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        window.resize(900, 700);
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        layout->addWidget(field, 0, Qt::AlignTop);
        hooks.snapshot = [] { return std::optional(sampleSnapshot()); };
        hooks.extractProperty = [this](std::string value, std::string suggested) {
            asked.emplace_back(value, suggested);
            // The answer comes without ${ and }; the menu adds them when it writes to the field.
            return readyExpression(std::string("#Project#extracted"));
        };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The event is sent and handled before the search, so the menu is already there if it opened;
    // otherwise the result is null. It attaches on each call, so a test calls it once.
    PlaceholderMenu* openByRightClick() {
        PlaceholderMenu::attach(field, hooks);
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(field, &event);
        return field->findChild<PlaceholderMenu*>();
    }

    static std::vector<std::string> rows(const PlaceholderMenu& menu) {
        std::vector<std::string> texts;
        for (int row = 0; row < menu.list()->count(); ++row) texts.push_back(utf8(menu.list()->item(row)->text()));
        return texts;
    }

    QWidget window;
    QLineEdit* field = nullptr;
    PlaceholderHooks hooks;
    std::vector<std::pair<std::string, std::string>> asked;
};

TEST_F(PlaceholderMenuTest, staysClearOfTheWindowsRightAndBottomEdges) {
    const QRect area(100, 50, 900, 700);
    struct Case {
        const char* name;
        QPoint pointer;
        QPoint expected;
    };
    // The expected values stand for a menu of 340 by 320. The area ends at 100 + 900 = 1000 and 50
    // + 700 = 750: from 950 the menu moves back to 660, and from 740 up to 430. A pointer outside
    // gives the area's top left corner.
    const Case cases[] = {
        {"room enough", {200, 100}, {200, 100}},
        {"near the right edge", {950, 100}, {1000 - 340, 100}},
        {"near the bottom edge", {200, 740}, {200, 750 - 320}},
        {"outside to the top left", {0, 0}, {100, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceholderMenu::placement(c.pointer, area), c.expected);
    }
}

TEST_F(PlaceholderMenuTest, listsFiltersAndInsertsInPlaceOfTheSelection) {
    field->setText(QStringLiteral("http://old:80/path"));
    field->setSelection(7, 3);
    QPointer<PlaceholderMenu> menu = openByRightClick();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The list is sorted by scope, with the test suite before the project and the environment
    // last, whatever order the snapshot was filled in.
    EXPECT_EQ(rows(*menu), (std::vector<std::string>{"#TestSuite#suiteHost", "#Project#host", "#Project#token", "#Env#HOME"}));
    EXPECT_EQ(menu->list()->item(1)->data(Qt::UserRole + 1).toString(), QStringLiteral("Project · shop.example.com"));
    // A long value is cut to 39 characters and an ellipsis, 40 in all.
    EXPECT_EQ(menu->list()->item(2)->data(Qt::UserRole + 1).toString(),
              QStringLiteral("Project · ") + QString(39, u't') + u'…');
    EXPECT_EQ(menu->filterField()->placeholderText(), QStringLiteral("Filter properties …"));

    // Capitals find "suiteHost" and "host", so the filter ignores case.
    QTest::keyClicks(menu->filterField(), QStringLiteral("HOST"));
    EXPECT_EQ(rows(*menu), (std::vector<std::string>{"#TestSuite#suiteHost", "#Project#host"}));
    // Typing adds to the filter, which is now "HOSTzzz" and matches nothing.
    QTest::keyClicks(menu->filterField(), QStringLiteral("zzz"));
    EXPECT_TRUE(rows(*menu).empty());
    EXPECT_TRUE(menu->noneLabel()->isVisible());
    EXPECT_EQ(menu->noneLabel()->text(), QStringLiteral("No matching property."));
    menu->filterField()->clear();
    EXPECT_FALSE(menu->noneLabel()->isVisible());

    // Up from the first row wraps to the last, Down from the last back to the first.
    QTest::keyClick(menu->filterField(), Qt::Key_Up);
    EXPECT_EQ(menu->list()->currentRow(), 3);
    QTest::keyClick(menu->filterField(), Qt::Key_Down);
    EXPECT_EQ(menu->list()->currentRow(), 0);
    // Down moves from row 0 to row 1, the project's host, and Return inserts it over the selection
    // only.
    QTest::keyClick(menu->filterField(), Qt::Key_Down);
    QTest::keyClick(menu->filterField(), Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("http://${#Project#host}:80/path"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }, 2000));
}

TEST_F(PlaceholderMenuTest, escapeClosesAndModShiftPOpensFromTheKeyboard) {
    PlaceholderMenu::attach(field, hooks);
    field->setFocus();
    // Needs the field in focus and attach called before; no menu has to be open.
    QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<PlaceholderMenu> menu = field->findChild<PlaceholderMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QTest::keyClick(menu->filterField(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }, 2000));
    // Neither the shortcut's letter nor a placeholder may end up in the field.
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(PlaceholderMenuTest, extractsTheSelectionIntoAProperty) {
    field->setText(QStringLiteral("Bearer abc123"));
    // Skips the 7 characters of "Bearer " and selects "abc123", so the prefix stays in the field.
    field->setSelection(7, 6);
    PlaceholderMenu* menu = openByRightClick();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->extractButton()->text(), QStringLiteral("Extract as property"));
    ASSERT_TRUE(menu->extractButton()->isEnabled());
    menu->extractButton()->click();
    ASSERT_EQ(asked.size(), 1U);
    // The second value is the suggested name, which is empty for a plain field like this one.
    EXPECT_EQ(asked[0], (std::pair<std::string, std::string>("abc123", "")));
    EXPECT_EQ(field->text(), QStringLiteral("Bearer ${#Project#extracted}"));

    // Mod+Shift+V in the field does the same; without a selection nothing is asked.
    field->setText(QStringLiteral("key=value"));
    field->setSelection(4, 5);
    // The menu is not needed for this shortcut, which works on the field's selection directly.
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(field->text(), QStringLiteral("key=${#Project#extracted}"));
    field->deselect();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // One request came from the button and one from the shortcut; the last key press added none.
    EXPECT_EQ(asked.size(), 2U);
}

TEST_F(PlaceholderMenuTest, withoutSelectionExtractIsOffAndInsertGoesToTheCursor) {
    field->setText(QStringLiteral("ab"));
    field->setCursorPosition(1);
    PlaceholderMenu* menu = openByRightClick();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->extractButton()->isEnabled());
    menu->list()->setCurrentRow(3);
    // Emits the list's signal with the text of row 3, as if that row had been chosen. The cursor
    // stands between "a" and "b", so the placeholder goes there and nothing is replaced.
    Q_EMIT menu->list()->chosen(menu->list()->currentItem()->text());
    EXPECT_EQ(field->text(), QStringLiteral("a${#Env#HOME}b"));
}

}  // namespace
}  // namespace quillmar::ui
