/*
 * Drives a real, shown editor widget through key presses, Scintilla messages and hand-emitted
 * signals, then checks its text, undo history, folds, marks and popups. The shared fixture builds
 * a fresh editor for a test and derives document keys from the test's name, because documents
 * outlive the editor that showed them. A second fixture on top of it makes the editor read-only
 * and loads generated texts of megabytes on a worker, so its tests must run the event loop until
 * loading ends. Pure functions such as the fold level and hover text builders are checked from
 * tables of cases. The last test writes pictures when asked to.
 */
#include "ui/editor/CodeEditor.h"
#include "ui/editor/EditorColors.h"
#include "ui/editor/EditorFolding.h"
#include "ui/editor/EditorView.h"
#include "ui/editor/PlaceholderList.h"
#include "ui/editor/PlaceholderMenu.h"
#include "ui/editor/PlaceholderSupport.h"
#include "ui/editor/Scintilla.h"
#include "ui/common/Theme.h"
#include "ui/common/UiText.h"
#include "soap/XmlFolding.h"
#include "UiTestSupport.h"

#include "model/Messages.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace quillmar::ui {
namespace {

using Sci = QsciScintillaBase;

// The project property base is itself made of two placeholders, so a lookup that expands only once
// would show "${host}:${port}", while a full one gives "shop.example.com:8088". The hover test
// relies on that difference. Names absent here, such as sessionToken in the pictures, count as
// missing.
model::ExpansionSnapshot sampleSnapshot() {
    model::ExpansionSnapshot snapshot;
    snapshot.scopes.Project = {{"host", "shop.example.com"}, {"port", "8088"}, {"base", "${host}:${port}"}};
    snapshot.scopes.TestCase = {{"customerId", "4711"}};
    snapshot.env = {{"HOME", "/home/tester"}};
    return snapshot;
}

// Has nothing to await, so the task is already finished when the caller gets it, and a test can
// check the editor right after the key press. The expression is taken by value because a coroutine
// keeps its own copy of such parameters, whereas a reference could dangle. An empty optional plays
// the user who cancels.
QCoro::Task<std::optional<std::string>> readyExpression(std::optional<std::string> expression) {
    co_return expression;
}

// A shown editor on a document of its own (documents live for the whole run, so every test uses
// its own keys).
class CodeEditorTest : public ::testing::Test {
protected:
    // The language is pinned because tests compare English texts such as "All suggestions".
    // Waiting until the window is exposed matters for the checks on visible popups and scroll
    // positions, which need a window that is really on screen.
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        editor = std::make_unique<CodeEditor>();
        editor->resize(640, 420);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }

    // For example, key("body") in modEnterSubmits gives "test/modEnterSubmits/body". The same name
    // used twice within one test therefore means the same document, which the tests on switching
    // and reloading depend on.
    std::string key(const char* name) const {
        return std::string("test/") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/" + name;
    }

    QsciScintilla& sci() { return editor->scintilla(); }
    long send(unsigned int message, unsigned long wParam = 0) { return sci().SendScintilla(message, wParam); }
    void type(const char* text) { QTest::keyClicks(&sci(), QString::fromUtf8(text)); }
    void press(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&sci(), k, modifiers); }
    // Positions here and in select are byte offsets into the UTF-8 text, as Scintilla counts them,
    // so offsets from std::string::find can be passed on as they are.
    void placeCursor(long position) { send(Sci::SCI_GOTOPOS, static_cast<unsigned long>(position)); }
    void select(long from, long to) { sci().SendScintilla(Sci::SCI_SETSEL, from, to); }

    // Only a missing snapshot hook is filled in; the other hooks stay as the caller gave them,
    // which lets a test pass just the hook it is about. The snapshot must be present before the
    // hooks reach the editor, since marks, completion and hover take their names and values from
    // it.
    void withPlaceholderHooks(PlaceholderHooks hooks = {}) {
        if (!hooks.snapshot) hooks.snapshot = [] { return std::optional(sampleSnapshot()); };
        editor->setPlaceholderHooks(std::move(hooks));
    }

    // The ranges [start, end) an indicator covers.
    std::vector<std::pair<long, long>> indicatorRanges(int indicator) {
        // Hops from one edge of the indicator to the next: SCI_INDICATOREND gives the end of the
        // run at a position whether the run is marked or not, and the value at its start tells
        // which it is. Two marked ranges that touch come back as one, so texts under test need a
        // character between them.
        std::vector<std::pair<long, long>> ranges;
        const long length = send(Sci::SCI_GETLENGTH);
        long position = 0;
        while (position < length) {
            const long end = sci().SendScintilla(Sci::SCI_INDICATOREND, static_cast<unsigned long>(indicator), position);
            // Without progress the loop would never end, so it stops as soon as Scintilla reports
            // no edge further on.
            if (end <= position) break;
            if (sci().SendScintilla(Sci::SCI_INDICATORVALUEAT, static_cast<unsigned long>(indicator), position) != 0) {
                ranges.emplace_back(position, end);
            }
            position = end;
        }
        return ranges;
    }

    // Reads the list's rows whether or not the popup is showing, so tests check completionVisible
    // first where that matters.
    std::vector<std::string> completionRows() {
        std::vector<std::string> rows;
        PlaceholderList* list = editor->placeholderSupport()->completionList();
        for (int row = 0; row < list->count(); ++row) rows.push_back(utf8(list->item(row)->text()));
        return rows;
    }

    // The popup pointer may still be null before a list has been opened, and that counts as not
    // visible.
    bool completionVisible() {
        const QFrame* popup = editor->placeholderSupport()->completionPopup();
        return popup != nullptr && popup->isVisible();
    }

    std::unique_ptr<CodeEditor> editor;
};

// The document has to survive the editor's destruction. The second editor is given "<b/>", the
// text the document already holds, so no step is added and a single undo leads back to "<a/>" from
// the first editor. The last line shows that documentFor only looks a key up: an unknown one gives
// null and creates nothing.
TEST_F(CodeEditorTest, keepsEachDocumentWithItsUndoHistoryAcrossEditors) {
    editor->setDocument(key("body"), "<a/>");
    editor->setValue("<b/>");
    void* document = CodeEditor::documentFor(key("body"));
    ASSERT_NE(document, nullptr);
    editor.reset();

    CodeEditor other;
    other.setDocument(key("body"), "<b/>");
    EXPECT_EQ(CodeEditor::documentFor(key("body")), document);
    EXPECT_EQ(other.value(), "<b/>");
    other.scintilla().undo();
    EXPECT_EQ(other.value(), "<a/>");
    EXPECT_EQ(CodeEditor::documentFor(key("never shown")), nullptr);
}

TEST_F(CodeEditorTest, anExternalChangeIsOneUndoStepAndReadOnlyEditorsKeepNoHistory) {
    std::vector<QString> changes;  // as the signal reports them
    QObject::connect(editor.get(), &CodeEditor::changed, editor.get(), [&](const QString& text) { changes.push_back(text); });
    editor->setDocument(key("body"), "<a>\n</a>");
    // Position 3 is just behind "<a>", so the typing gives "<a>xy\n</a>". One undo after setValue
    // must return to exactly that: a replacement made of a deletion and an insertion as separate
    // steps would stop at an empty text halfway.
    placeCursor(3);
    type("xy");
    editor->setValue("<regenerated>\n   <item/>\n</regenerated>");
    EXPECT_EQ(editor->value(), "<regenerated>\n   <item/>\n</regenerated>");
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), QStringLiteral("<regenerated>\n   <item/>\n</regenerated>"));
    sci().undo();
    EXPECT_EQ(editor->value(), "<a>xy\n</a>");

    // The editor turns read-only before it gets the new key, so neither the first text nor its
    // replacement may leave an undo step. The last reported change is still the one the undo above
    // caused.
    editor->setReadOnly(true);
    editor->setDocument(key("response"), "first");
    editor->setValue("second");
    EXPECT_EQ(editor->value(), "second");
    EXPECT_FALSE(sci().isUndoAvailable());
    EXPECT_EQ(utf8(changes.back()), "<a>xy\n</a>");  // read-only editors report nothing
}

// The broken text has an unclosed b element, and formatting must not even record an empty undo
// step for it. For the compact text, one undo brings the original back and leaves nothing more to
// undo, which proves that formatting was a single step and that setDocument itself added none. Two
// shortcuts reach the same command: Shift+Alt+F and Ctrl+Shift+I.
TEST_F(CodeEditorTest, formatsWellFormedXmlAsOneUndoStepAndLeavesOtherTextAlone) {
    const std::string broken = "<a><b>text</a>";
    editor->setDocument(key("broken"), broken);
    press(Qt::Key_F, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(editor->value(), broken);
    EXPECT_FALSE(sci().isUndoAvailable());

    const std::string compact = "<a><b>text</b><c x=\"1\"/></a>";
    editor->setDocument(key("compact"), compact);
    press(Qt::Key_I, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(editor->value(), "<a>\n   <b>text</b>\n   <c x=\"1\"/>\n</a>");
    sci().undo();
    EXPECT_EQ(editor->value(), compact);
    EXPECT_FALSE(sci().isUndoAvailable());
}

// The unchanged text matters as much as the count: Ctrl+Return must be taken as the command and
// not also insert a line break.
TEST_F(CodeEditorTest, modEnterSubmits) {
    int submitted = 0;
    QObject::connect(editor.get(), &CodeEditor::submitted, editor.get(), [&] { ++submitted; });
    editor->setDocument(key("body"), "<a/>");
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(editor->value(), "<a/>");
}

TEST_F(CodeEditorTest, switchingKeysRestoresCursorScrollAndFolds) {
    std::string longText = "<list>\n";
    for (int i = 0; i < 60; ++i) longText += "   <item>\n      <n>" + std::to_string(i) + "</n>\n   </item>\n";
    longText += "</list>";
    editor->setDocument(key("pretty"), longText);
    sci().SendScintilla(Sci::SCI_FOLDLINE, 1UL, static_cast<long>(Sci::SC_FOLDACTION_CONTRACT));
    ASSERT_EQ(sci().contractedFolds(), QList<int>{1});
    // The order of these calls matters. The fold comes first because visible lines are counted
    // without the folded ones, and the cursor comes before the scroll because moving it may scroll
    // the view to bring it into sight.
    sci().setCursorPosition(100, 4);
    sci().setFirstVisibleLine(90);
    ASSERT_EQ(sci().firstVisibleLine(), 90);

    // A key shown for the first time must start at the top without folds, and not inherit the view
    // of the document shown before it.
    editor->setDocument(key("raw"), "raw text", EditorLanguage::PlainText);
    EXPECT_EQ(sci().firstVisibleLine(), 0);
    EXPECT_TRUE(sci().contractedFolds().isEmpty());

    editor->setDocument(key("pretty"), longText);
    int line = 0, index = 0;
    sci().getCursorPosition(&line, &index);
    EXPECT_EQ(line, 100);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(sci().firstVisibleLine(), 90);
    EXPECT_EQ(sci().contractedFolds(), QList<int>{1});
}

// Scintilla's fold level of a line: its depth, and whether it starts a fold.
struct Level {
    int depth;
    bool header;
    friend bool operator==(const Level&, const Level&) = default;
};

// Splits Scintilla's packed number: the low bits hold the depth counted from SC_FOLDLEVELBASE
// (0x400), and one flag marks a fold header. For example, 0x2401 becomes depth 1 with header true.
std::vector<Level> levelsOf(const std::vector<int>& raw) {
    std::vector<Level> levels;
    for (const int level : raw) {
        levels.push_back({(level & Sci::SC_FOLDLEVELNUMBERMASK) - Sci::SC_FOLDLEVELBASE,
                          (level & Sci::SC_FOLDLEVELHEADERFLAG) != 0});
    }
    return levels;
}

// GoogleTest finds this function by its name and argument type, so a failed comparison prints
// levels such as "1h" instead of raw bytes.
void PrintTo(const Level& level, std::ostream* out) { *out << level.depth << (level.header ? "h" : ""); }

TEST(EditorFoldingTest, turnsRangesIntoNestedFoldLevels) {
    using soap::FoldingRange;
    struct Case {
        const char* name;
        std::vector<FoldingRange> ranges;
        int lines;
        std::vector<Level> expected;
    };
    const Case cases[] = {
        {"nothing", {}, 2, {{0, false}, {0, false}}},
        {"element with a nested element and a comment",
         {{2, 3, false}, {5, 6, true}, {1, 6, false}},
         7,
         {{0, true}, {1, true}, {2, false}, {1, false}, {1, true}, {2, false}, {0, false}}},
        {"a comment running past its element's last line is cut there",
         {{3, 5, true}, {1, 4, false}},
         6,
         {{0, true}, {1, false}, {1, true}, {2, false}, {0, false}, {0, false}}},
        {"a range starting on the enclosing range's last line is left out",
         {{2, 3, true}, {1, 2, false}},
         3,
         {{0, true}, {1, false}, {0, false}}},
        {"of two ranges on one line the wider folds",
         {{1, 2, false}, {1, 4, false}},
         5,
         {{0, true}, {1, false}, {1, false}, {1, false}, {0, false}}},
        {"ranges beyond the text end at its last line", {{2, 9, false}}, 3, {{0, false}, {0, true}, {1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(levelsOf(foldLevels(c.ranges, c.lines)), c.expected);
    }
}

TEST_F(CodeEditorTest, xmlFoldsFollowTheFoldingRangesAndTheirEdits) {
    const std::string text =
        "<a>\n"
        "   <b>\n"
        "      <c/>\n"
        "   </b>\n"
        "   <!-- one\n"
        "        two -->\n"
        "</a>";
    // The expected levels equal those of the second table case above, this time read back from
    // Scintilla. This ties the ranges found in real XML, their conversion to levels and the levels
    // set in the document together.
    editor->setDocument(key("body"), text);
    std::vector<int> levels;
    for (int line = 0; line < 7; ++line) {
        levels.push_back(static_cast<int>(send(Sci::SCI_GETFOLDLEVEL, static_cast<unsigned long>(line))));
    }
    EXPECT_EQ(levelsOf(levels), (std::vector<Level>{{0, true}, {1, true}, {2, false}, {1, false}, {1, true},
                                                     {2, false}, {0, false}}));
    // Each fold runs from its range's first line down to its last: the end tag of <a> stays visible.
    const auto lastChild = [&](long line) { return sci().SendScintilla(Sci::SCI_GETLASTCHILD, static_cast<unsigned long>(line), -1L); };
    EXPECT_EQ(lastChild(0), 5);
    EXPECT_EQ(lastChild(1), 2);
    EXPECT_EQ(lastChild(4), 5);

    // An edit is folded again shortly after.
    placeCursor(static_cast<long>(text.find("<c/>")));
    for (const char* line : {"<d>", "<e/>", "</d>"}) {
        type(line);
        press(Qt::Key_Return);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return (send(Sci::SCI_GETFOLDLEVEL, 2UL) & Sci::SC_FOLDLEVELHEADERFLAG) != 0; },
                                kTimeoutMs));
    EXPECT_EQ(lastChild(2), 3);
    EXPECT_EQ(lastChild(0), 8);
}

TEST_F(CodeEditorTest, marksPlaceholdersAndTellsMissingOnesApart) {
    // The bars keep the marks apart, since touching ranges would read back as one. The nested
    // "${x${y}}" is expected as a single range and not as a missing one, although the snapshot
    // knows neither x nor y. The unclosed "${open" at the end gets no mark of either kind.
    const std::string text = "${host}|${#Project#nope}|${=1+1}|${x${y}}|${#TestCase#customerId}|${unknown}|${open";
    editor->setDocument(key("body"), text);
    withPlaceholderHooks();
    const auto at = [&](const char* part) {
        const long start = static_cast<long>(text.find(part));
        return std::pair<long, long>(start, start + static_cast<long>(std::string_view(part).size()));
    };
    EXPECT_EQ(indicatorRanges(PlaceholderSupport::missingIndicator),
              (std::vector<std::pair<long, long>>{at("${#Project#nope}"), at("${unknown}")}));
    EXPECT_EQ(indicatorRanges(PlaceholderSupport::placeholderIndicator),
              (std::vector<std::pair<long, long>>{at("${host}"), at("${=1+1}"), at("${x${y}}"),
                                                  at("${#TestCase#customerId}")}));

    // Typing marks again shortly after the last change.
    placeCursor(0);
    // The space typed after the brace is needed: without it the new mark would touch that of
    // "${host}", both would read back as one range and the count would stay at 4. The new
    // placeholder covers bytes 0 to 7.
    type("${port} ");
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicatorRanges(PlaceholderSupport::placeholderIndicator).size() == 5; },
                                kTimeoutMs));
    EXPECT_EQ(indicatorRanges(PlaceholderSupport::placeholderIndicator).front(), (std::pair<long, long>(0, 7)));

    // Without hooks, no marks.
    editor->setPlaceholderHooks({});
    EXPECT_TRUE(indicatorRanges(PlaceholderSupport::placeholderIndicator).empty());
    EXPECT_TRUE(indicatorRanges(PlaceholderSupport::missingIndicator).empty());
}

TEST_F(CodeEditorTest, completionOffersTheScopesInOrderAndClosesTheBraceWhenNeeded) {
    editor->setDocument(key("empty"), "");
    withPlaceholderHooks();
    editor->focusEditor();
    // The rows run from the test case over the project to the environment, with the inline script
    // entry "=" last. Within the project they are sorted by name, although the snapshot lists host
    // first. The first row is already chosen, so Enter takes customerId without any arrow key.
    type("${");
    ASSERT_TRUE(completionVisible());
    EXPECT_EQ(completionRows(),
              (std::vector<std::string>{"#TestCase#customerId", "#Project#base", "#Project#host", "#Project#port",
                                    "#Env#HOME", "="}));
    press(Qt::Key_Enter);
    EXPECT_EQ(editor->value(), "${#TestCase#customerId}");
    EXPECT_FALSE(completionVisible());

    // Before a closing brace none is added; typing narrows the list; Up wraps to the last row.
    editor->setDocument(key("brace"), "<a>}</a>");
    // Position 3 lies right before the existing brace, which must serve as the closing one instead
    // of being doubled. The filter ignores case, as "#pro" finds "#Project#...". Up from the first
    // of the three rows wraps to "#Project#port".
    placeCursor(3);
    type("${#pro");
    ASSERT_TRUE(completionVisible());
    EXPECT_EQ(completionRows(), (std::vector<std::string>{"#Project#base", "#Project#host", "#Project#port"}));
    press(Qt::Key_Up);
    press(Qt::Key_Return);
    EXPECT_EQ(editor->value(), "<a>${#Project#port}</a>");

    // Escape closes the list; a closing brace typed ends completion.
    editor->setDocument(key("escape"), "");
    type("${");
    ASSERT_TRUE(completionVisible());
    press(Qt::Key_Escape);
    EXPECT_FALSE(completionVisible());
    type("x}");
    EXPECT_FALSE(completionVisible());
    EXPECT_EQ(editor->value(), "${x}");
}

TEST_F(CodeEditorTest, insertPropertyWrapsTheChoiceInAPlaceholder) {
    editor->setDocument(key("body"), "<host>old</host>");
    withPlaceholderHooks();
    // Bytes 6 to 9 are "old". The typed "host" has to filter the list and not end up in the
    // document, and it matches inside "#Project#host", not just at its start. The choice then
    // replaces the selection and brings its own "${" and "}".
    select(6, 9);
    press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(completionVisible());
    type("host");
    EXPECT_EQ(completionRows(), std::vector<std::string>{"#Project#host"});
    press(Qt::Key_Tab);
    EXPECT_EQ(editor->value(), "<host>${#Project#host}</host>");

    // The inline script entry leaves the cursor where the script goes.
    editor->setDocument(key("script"), "");
    press(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    type("=");
    EXPECT_EQ(completionRows(), std::vector<std::string>{"="});
    press(Qt::Key_Return);
    // The digit shows where the cursor went: it lands between "=" and "}", so "${=}" becomes
    // "${=1}".
    type("1");
    EXPECT_EQ(editor->value(), "${=1}");
}

TEST_F(CodeEditorTest, extractPropertyReplacesTheSelectionAsOneUndoStep) {
    std::vector<std::pair<std::string, std::string>> asked;
    PlaceholderHooks hooks;
    // The hook gets the selected text and a suggested name, here "customerId", the element around
    // the selection. It returns a bare expression, and the editor adds "${" and "}" around it. As
    // the returned task is already finished, the results can be checked without running the event
    // loop.
    hooks.extractProperty = [&asked](std::string value, std::string suggested) {
        asked.emplace_back(value, suggested);
        return readyExpression(std::string("#Project#customerId"));
    };
    withPlaceholderHooks(std::move(hooks));
    const std::string text = "<req>\n   <customerId>4711</customerId>\n</req>";
    editor->setDocument(key("body"), text);
    const long start = static_cast<long>(text.find("4711"));
    select(start, start + 4);
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0], (std::pair<std::string, std::string>("4711", "customerId")));
    EXPECT_EQ(editor->value(), "<req>\n   <customerId>${#Project#customerId}</customerId>\n</req>");
    sci().undo();
    EXPECT_EQ(editor->value(), text);

    // Cancelled: nothing changes. Read-only: nothing is asked.
    PlaceholderHooks cancelling;
    cancelling.extractProperty = [&asked](std::string value, std::string suggested) {
        asked.emplace_back(value, suggested);
        return readyExpression(std::nullopt);
    };
    withPlaceholderHooks(std::move(cancelling));
    // The undo has restored the original text, so the offset computed earlier still points at
    // "4711".
    select(start, start + 4);
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(asked.size(), 2U);
    EXPECT_EQ(editor->value(), text);
    // The selection still stands when the editor turns read-only, so an unchanged count shows that
    // the read-only state alone keeps the hook from being called.
    editor->setReadOnly(true);
    press(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(asked.size(), 2U);
}

TEST_F(CodeEditorTest, theContextMenuOffersTheNamesToInsert) {
    model::ExpansionSnapshot snapshot = sampleSnapshot();
    snapshot.scopes.TestSuite = {{"suiteToken", "abc"}};
    PlaceholderHooks hooks;
    hooks.snapshot = [snapshot] { return std::optional(snapshot); };
    withPlaceholderHooks(std::move(hooks));
    editor->setDocument(key("body"), "<a></a>");
    placeCursor(3);
    // The caller owns the menu returned, so the smart pointer deletes it. The cast relies on the
    // editor's Scintilla widget being an EditorView.
    std::unique_ptr<QMenu> menu(static_cast<EditorView&>(sci()).createContextMenu());
    ASSERT_NE(menu, nullptr);
    QMenu* insert = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr && action->text() == ui::tr("placeholder.insert")) insert = action->menu();
    }
    ASSERT_NE(insert, nullptr);
    std::vector<std::string> entries;
    for (QAction* action : insert->actions()) {
        if (!action->isSeparator()) entries.push_back(utf8(action->text()));
    }
    // Project names stand bare and first, while names from the suite and the case carry their
    // scope. The environment entry HOME is not offered here. Separators were skipped when
    // collecting the entries, yet the index 1 used next counts them: it finds host only as long as
    // no separator comes before it.
    EXPECT_EQ(entries, (std::vector<std::string>{"base", "host", "port", "suiteToken (Test suite)", "customerId (Test case)",
                                             "All suggestions"}));
    insert->actions()[1]->trigger();
    EXPECT_EQ(editor->value(), "<a>${#Project#host}</a>");
    // The last entry inserts nothing itself but opens the completion list, which holds the names
    // the menu leaves out.
    insert->actions().back()->trigger();
    EXPECT_TRUE(completionVisible());

    // A read-only editor offers QScintilla's entries only.
    editor->setReadOnly(true);
    std::unique_ptr<QMenu> readOnlyMenu(static_cast<EditorView&>(sci()).createContextMenu());
    for (QAction* action : readOnlyMenu->actions()) EXPECT_EQ(action->menu(), nullptr);
}

TEST_F(CodeEditorTest, hoverShowsTheValueAndLinksToTheProjectProperty) {
    std::vector<std::string> edited;
    PlaceholderHooks hooks;
    hooks.editProperty = [&edited](const std::string& name) { edited.push_back(name); };
    withPlaceholderHooks(std::move(hooks));
    const std::string text = "<a>${#Project#base}</a>";
    editor->setDocument(key("body"), text);
    PlaceholderSupport& support = *editor->placeholderSupport();
    // The signal is emitted by hand, so no mouse has to rest over the text. Position 5 lies inside
    // the placeholder, which starts at byte 3. The card is waited for because it need not be up
    // when the signal returns, and it may not exist before the first hover.
    Q_EMIT sci().SCN_DWELLSTART(5, 0, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return support.hoverCard() != nullptr && support.hoverCard()->isVisible(); },
                                kTimeoutMs));
    const std::string shown = utf8(support.hoverLabel()->text());
    EXPECT_NE(shown.find("shop.example.com:8088"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Change property"), std::string::npos) << shown;
    // Following the link must hand over the bare name "base" without its scope, and close the
    // card.
    Q_EMIT support.hoverLabel()->linkActivated(QStringLiteral("edit"));
    EXPECT_EQ(edited, std::vector<std::string>{"base"});
    EXPECT_FALSE(support.hoverCard()->isVisible());

    // Outside a placeholder nothing shows.
    Q_EMIT sci().SCN_DWELLSTART(1, 0, 0);
    QTest::qWait(50);
    EXPECT_FALSE(support.hoverCard()->isVisible());
}

TEST(PlaceholderHoverTest, describesErrorsUnresolvedNamesAndValues) {
    // This test does not use the fixture, so it has to set the language itself before comparing
    // English texts.
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    struct Case {
        const char* name;
        std::string expression;
        model::ExpansionResult expanded;
        HoverLink link;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    const std::string longValue(600, 'v');
    // An expansion result holds the text, then the unresolved names, then the errors. The first
    // case has both of the latter and must show only the errors. Values are escaped, so "a<b"
    // appears as "a&lt;b" and cannot turn into markup. Of 600 characters 499 remain plus the
    // ellipsis, which is 500 in total; the absent run of 500 proves the cut.
    const Case cases[] = {
        {"errors first", "#Project#a", {"x", {"#Project#b"}, {"one", "two"}}, HoverLink::None,
         {"<b>Error</b>: one; two"}, {"Unresolvable"}},
        {"unresolved", "#Project#a", {"", {"#Project#a"}, {}}, HoverLink::CreateProperty,
         {"<b>Unresolvable</b>, sent as empty text", "Create property “a” …"}, {"Current value"}},
        {"project value", "#Project#host", {"a<b", {}, {}}, HoverLink::EditProperty,
         {"Current value of <b>host</b>:", "a&lt;b", "Change property “host” …"}, {}},
        {"other value", "#Env#HOME", {"/home", {}, {}}, HoverLink::None, {"Value:", "/home"}, {"href"}},
        {"empty value", "x", {"", {}, {}}, HoverLink::None, {"(empty)"}, {}},
        {"long value", "x", {longValue, {}, {}}, HoverLink::None, {std::string(499, 'v') + "…"},
         {std::string(500, 'v')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string html = utf8(placeholderHoverHtml(c.expression, c.expanded, c.link));
        for (const std::string& part : c.expected) EXPECT_NE(html.find(part), std::string::npos) << html;
        for (const std::string& part : c.absent) EXPECT_EQ(html.find(part), std::string::npos) << html;
    }
}

TEST(EditorColorsTest, syntaxColoursAreReadableInBothLooks) {
    // A colour is compared with the background of its own look, as light and dark have separate
    // sets. The eleven colours of both looks give 22 checks, and a failure prints the colour's
    // name.
    for (const EditorColors* colors : {&EditorColors::light(), &EditorColors::dark()}) {
        for (const QColor& color : {colors->text, colors->tag, colors->attribute, colors->string, colors->comment,
                                    colors->entity, colors->number, colors->keyword, colors->declaration,
                                    colors->punctuation, colors->error}) {
            EXPECT_GE(contrastRatio(color, colors->background), 4.5) << color.name().toStdString();
        }
    }
}

TEST_F(CodeEditorTest, followsTheLookLive) {
    editor->setDocument(key("body"), "<a x=\"1\"/>");
    const auto paper = [&] { return sci().SendScintilla(Sci::SCI_STYLEGETBACK, 0UL); };
    // Scintilla keeps a colour as one number with red in the lowest byte, then green, then blue,
    // so pure blue is 0xFF0000 and not 0x0000FF.
    const auto asScintilla = [](const QColor& c) { return static_cast<long>(c.red() | (c.green() << 8) | (c.blue() << 16)); };
    // The document is not set again after the look changes, so the editor has to restyle itself.
    // The look belongs to the whole application, which is why the test ends on the light one and
    // does not leave dark behind for tests that follow.
    Theme::apply(*qApp, Theme::Mode::Dark);
    EXPECT_EQ(paper(), asScintilla(EditorColors::dark().background));
    EXPECT_EQ(sci().SendScintilla(Sci::SCI_STYLEGETFORE, static_cast<unsigned long>(QsciLexerHTML::Tag)),
              asScintilla(EditorColors::dark().tag));
    Theme::apply(*qApp, Theme::Mode::Light);
    EXPECT_EQ(paper(), asScintilla(EditorColors::light().background));
}

TEST_F(CodeEditorTest, appliesTheEditorSettings) {
    editor->setDocument(key("body"), "<a/>");
    EXPECT_EQ(sci().tabWidth(), 3);
    EXPECT_EQ(sci().wrapMode(), QsciScintilla::WrapNone);
    EXPECT_TRUE(send(Sci::SCI_GETENDATLASTLINE));
    EXPECT_GT(sci().marginWidth(2), 0);  // the fold margin, even without folds
    // The width is measured in the line number style itself, so the check holds for whatever font
    // is in use. The text has one line, yet the margin must already have room for three digits.
    const long threeDigits = sci().SendScintilla(Sci::SCI_TEXTWIDTH, static_cast<unsigned long>(Sci::STYLE_LINENUMBER), "999");
    EXPECT_GE(sci().marginWidth(0), threeDigits);
    EXPECT_EQ(sci().viewport()->geometry().top(), EditorView::topPadding);
    EXPECT_TRUE(send(Sci::SCI_GETCARETLINEVISIBLE));
    editor->setReadOnly(true);
    EXPECT_FALSE(send(Sci::SCI_GETCARETLINEVISIBLE));
}

// A read-only text of megabytes as a response view gets it: XML on many lines (some with CRLF), a
// long line without any break, characters of several bytes everywhere, so that slice edges fall
// inside lines and next to multi-byte characters.
std::string bigText(const std::string& marker, int items = 40000) {
    // With the default count this gives 120003 lines: one for the list, three for each of 40000
    // items, the long line and the end tag. The long line repeats 6 bytes 30000 times, which makes
    // 180000 bytes without a break. The marker goes into every item, so mixing two texts would
    // show up in a comparison.
    std::string text = "<list>\n";
    for (int i = 0; i < items; ++i) {
        text += "   <item n=\"" + std::to_string(i) + "\">\n      <name>Grüße " + marker + " €</name>" +
                (i % 7 == 0 ? "\r\n" : "\n") + "   </item>\n";
        if (i == items / 2) {
            for (int j = 0; j < 30000; ++j) text += "ä€x";
            text += "\n";
        }
    }
    return text + "</list>";
}

// Returns the raw numbers including flags, unlike levelsOf, so they can be compared directly with
// what foldLevels produced.
std::vector<int> shownFoldLevels(QsciScintilla& sci) {
    std::vector<int> levels;
    const long lines = sci.SendScintilla(Sci::SCI_GETLINECOUNT);
    for (long line = 0; line < lines; ++line) {
        levels.push_back(static_cast<int>(sci.SendScintilla(Sci::SCI_GETFOLDLEVEL, static_cast<unsigned long>(line))));
    }
    return levels;
}

// Copies the bytes at once, because Scintilla's pointer is only good until the document changes.
// Using the length instead of a terminating zero, and no conversion to QString, keeps the
// comparison exact for line ends and multi-byte characters.
std::string documentBytes(QsciScintilla& sci) {
    const auto length = static_cast<std::size_t>(sci.SendScintilla(Sci::SCI_GETLENGTH));
    const auto* bytes = static_cast<const char*>(sci.SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER));
    return std::string(bytes, length);
}

class CodeEditorLoadTest : public CodeEditorTest {
protected:
    void SetUp() override {
        CodeEditorTest::SetUp();
        editor->setReadOnly(true);
        // Counts completed loads. A load that is stopped must not add to it, so the tests can tell
        // by the number whether a replaced load still reported itself.
        QObject::connect(editor.get(), &CodeEditor::loaded, editor.get(), [this] { ++loadedSignals; });
    }

    // Both parts are shared and constant: a worker can go on reading them while the test compares
    // against the same objects, and they stay alive for as long as either side holds them.
    struct Text {
        std::shared_ptr<const std::string> bytes;
        std::shared_ptr<const std::vector<int>> levels;
    };
    static Text text(const std::string& marker) {
        auto bytes = std::make_shared<const std::string>(bigText(marker));
        // foldLevels needs the exact number of lines. Counting line feeds and adding one fits
        // Scintilla's own count, where a CRLF pair is a single line end.
        const int lines = static_cast<int>(std::count(bytes->begin(), bytes->end(), '\n')) + 1;
        return {bytes, std::make_shared<const std::vector<int>>(foldLevels(soap::xmlFoldingRanges(*bytes), lines))};
    }
    void load(const std::string& name, const Text& t) { editor->loadDocument(key(name.c_str()), t.bytes, EditorLanguage::Xml, t.levels); }
    // Waiting this way runs the event loop, which the result of the worker needs to reach the
    // editor. A plain sleep would block it.
    bool waitLoaded() { return QTest::qWaitFor([&] { return !editor->isLoading(); }, 60000); }

    // Whether the editor shows exactly the text with its fold levels (no EXPECT_EQ: a failure would
    // print megabytes).
    void expectShows(const Text& t) {
        EXPECT_TRUE(documentBytes(sci()) == *t.bytes) << "the document does not hold the text";
        EXPECT_TRUE(shownFoldLevels(sci()) == *t.levels) << "the fold levels differ";
    }

    int loadedSignals = 0;
};

TEST_F(CodeEditorLoadTest, loadsABigTextOnAWorkerWithItsFoldLevels) {
    const Text first = text("first");
    editor->setDocument(key("big"), "<earlier/>");
    load("big", first);
    // The key's document shows empty until the document filled on the worker takes its place.
    EXPECT_TRUE(editor->isLoading());
    EXPECT_EQ(send(Sci::SCI_GETLENGTH), 0);
    void* emptied = CodeEditor::documentFor(key("big"));
    ASSERT_TRUE(waitLoaded());
    EXPECT_NE(CodeEditor::documentFor(key("big")), emptied);
    EXPECT_EQ(loadedSignals, 1);
    expectShows(first);
    // Loading leaves no undo step, yet undo collection must be on again afterwards, or later edits
    // of this document could not be undone.
    EXPECT_FALSE(sci().isUndoAvailable());
    EXPECT_TRUE(send(Sci::SCI_GETUNDOCOLLECTION));
    EXPECT_TRUE(sci().isReadOnly());

    // Bytes that are no UTF-8 show as U+FFFD, as in a synchronous setDocument, and the text given
    // stays as it is.
    auto bad = std::make_shared<const std::string>(std::string(100000, 'a') + "\xff\xfe" + std::string(100000, 'b'));
    editor->loadDocument(key("bad"), bad, EditorLanguage::PlainText);
    ASSERT_TRUE(waitLoaded());
    // The two bad bytes become one U+FFFD each, 3 bytes long in UTF-8, so the document holds
    // 200006 bytes while the given string keeps its 200002.
    EXPECT_TRUE(documentBytes(sci()) == std::string(100000, 'a') + "\uFFFD\uFFFD" + std::string(100000, 'b'));
    EXPECT_EQ(bad->size(), 200002u);
}

TEST_F(CodeEditorLoadTest, anotherDocumentStopsTheLoadAndShowingTheKeyAgainLoadsIt) {
    const Text first = text("first");
    load("big", first);
    ASSERT_TRUE(editor->isLoading());
    // Remembers the empty document the key has while loading, to check below that the stopped load
    // did not put its own in that place.
    void* bigDocument = CodeEditor::documentFor(key("big"));

    // A small text shown meanwhile stops the load at once; the worker's document never shows.
    editor->setDocument(key("small"), "<small/>");
    EXPECT_FALSE(editor->isLoading());
    // The order matters: first the worker is left to finish, then the event loop runs, so a late
    // result is really delivered and has to be dropped by the editor. Checking right away could
    // pass just because the result had not arrived yet.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(50);
    EXPECT_EQ(editor->value(), "<small/>");
    EXPECT_EQ(loadedSignals, 0);
    EXPECT_EQ(CodeEditor::documentFor(key("big")), bigDocument);

    // Loading the key again ends with the whole text.
    load("big", first);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(loadedSignals, 1);
    expectShows(first);

    // Loaded once more, the same text stays in its document: nothing is built again.
    void* loadedDocument = CodeEditor::documentFor(key("big"));
    load("big", first);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(CodeEditor::documentFor(key("big")), loadedDocument);
    // The signal comes even though the document is kept, so code waiting for it works the same for
    // a known text as for a new one.
    EXPECT_EQ(loadedSignals, 2);
    expectShows(first);

    // The view state of the loaded text comes back after a switch, once it is loaded again.
    sci().setFirstVisibleLine(5000);
    sci().setCursorPosition(5001, 3);
    editor->setDocument(key("small"), "<small/>");
    load("big", first);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(sci().firstVisibleLine(), 5000);
    int line = 0, index = 0;
    sci().getCursorPosition(&line, &index);
    EXPECT_EQ(line, 5001);

    // Another text under the same key, given while the first one loads, replaces it entirely.
    const Text second = text("second");
    editor->setDocument(key("small"), "<small/>");
    load("big", first);
    ASSERT_TRUE(editor->isLoading());
    load("big", second);
    ASSERT_TRUE(waitLoaded());
    expectShows(second);
    // Traces the count: two loads before, one for the view state, and one for the second text. The
    // first text's load, replaced halfway, added nothing.
    EXPECT_EQ(loadedSignals, 4);

    // A load into another key, given while one runs, ends only that one.
    load("other", first);
    ASSERT_TRUE(editor->isLoading());
    // The document of this key already holds the second text, and loading "other" must not have
    // touched it. Only this load reports itself, which makes five.
    load("big", second);
    ASSERT_TRUE(waitLoaded());
    expectShows(second);
    EXPECT_EQ(loadedSignals, 5);
}

TEST_F(CodeEditorLoadTest, anEditorClosedWhileLoadingLeavesTheDocumentUsable) {
    const Text first = text("first");
    load("big", first);
    ASSERT_TRUE(editor->isLoading());
    // Destroys the editor while the worker may still be busy; the text stays alive through the
    // shared pointers. The short wait lets a result for the vanished editor arrive before another
    // editor asks for the same key.
    editor.reset();
    QTest::qWait(20);

    CodeEditor other;
    other.setReadOnly(true);
    other.show();
    // Calls the new editor directly, since the fixture's load and waitLoaded go through the member
    // that was just reset.
    other.loadDocument(key("big"), first.bytes, EditorLanguage::Xml, first.levels);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !other.isLoading(); }, 60000));
    EXPECT_TRUE(documentBytes(other.scintilla()) == *first.bytes);
}

// Not a test: pictures of the editor (XML with placeholders, one missing, with the hover and the
// completion list; JSON; JavaScript) and of the placeholder menu in both looks and languages, for
// looking at them. Runs only when QUILLMAR_SNAPSHOT_DIR names a folder:
//   QUILLMAR_SNAPSHOT_DIR=/tmp/quillmar-snapshots build/dev/tests/ui/quillmar_ui_tests
//   --gtest_filter='EditorSnapshots.*'
TEST(EditorSnapshots, grabEditorAndPlaceholderMenu) {
    const QString folder = qEnvironmentVariable("QUILLMAR_SNAPSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLMAR_SNAPSHOT_DIR is not set";
    QDir().mkpath(folder);
    auto& catalogue = model::MessageCatalogue::instance();
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"\n"
        "                  xmlns:shop=\"http://example.com/shop\">\n"
        "   <soapenv:Header/>\n"
        "   <soapenv:Body>\n"
        "      <!-- the customer comes from the test case -->\n"
        "      <shop:GetCustomer>\n"
        "         <shop:id>${#TestCase#customerId}</shop:id>\n"
        "         <shop:host>${#Project#host}:${#Project#port}</shop:host>\n"
        "         <shop:session>${#Project#sessionToken}</shop:session>\n"
        "         <shop:note><![CDATA[a & b]]> &amp; more</shop:note>\n"
        "      </shop:GetCustomer>\n"
        "   </soapenv:Body>\n"
        "</soapenv:Envelope>";
    const std::string json =
        "{\n   \"customer\": {\n      \"id\": \"${#TestCase#customerId}\",\n      \"active\": true,\n"
        "      \"limit\": 1500.5,\n      \"tags\": [\"gold\", null]\n   }\n}";
    const std::string script =
        "// Checks the answer\nconst body = JSON.parse(response.body);\nif (body.items.length > 3) {\n"
        "   log.info(`found ${body.items.length} items`);\n   return 'many';\n}\nreturn /ok/.test(body.state) ? 1 : 0;";
    int serial = 0;
    // Two looks times two languages times eight pictures makes 32 files, named like
    // "editor-json-dark-de.png". Look and language are set before the widgets are built, so that
    // they start out with them.
    for (const bool dark : {false, true}) {
        Theme::apply(*qApp, dark ? Theme::Mode::Dark : Theme::Mode::Light);
        for (const model::Language language : {model::Language::En, model::Language::De}) {
            catalogue.setCurrentLanguage(language);
            const QString suffix = QStringLiteral("-%1-%2").arg(dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                               language == model::Language::De ? QStringLiteral("de")
                                                                                               : QStringLiteral("en"));
            // A new prefix per round gives fresh documents. With a fixed key, the next round would
            // get the document of the last one, along with its fold and cursor.
            const std::string keyPrefix = "snapshot/" + std::to_string(++serial) + "/";
            const auto save = [&](QWidget& widget, const QString& name) {
                // Pending layout and paint events must be handled before the grab, or the picture
                // could show the state before the last step.
                QCoreApplication::processEvents();
                widget.grab().save(QDir(folder).filePath(name + suffix + QStringLiteral(".png")));
            };

            CodeEditor editor;
            editor.resize(720, 420);
            PlaceholderHooks hooks;
            hooks.snapshot = [] { return std::optional(sampleSnapshot()); };
            hooks.editProperty = [](const std::string&) {};
            hooks.extractProperty = [](std::string, std::string) { return readyExpression(std::nullopt); };
            editor.setPlaceholderHooks(hooks);
            editor.setDocument(keyPrefix + "xml", xml);
            editor.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
            editor.scintilla().setCursorPosition(8, 30);
            // Three bytes further on is behind "${#", well inside the placeholder, so the hover
            // finds it. The same offset is used for the missing one below.
            const long hoverAt = static_cast<long>(xml.find("${#Project#host}")) + 3;
            Q_EMIT editor.scintilla().SCN_DWELLSTART(static_cast<int>(hoverAt), 0, 0);
            ASSERT_TRUE(QTest::qWaitFor([&] { return editor.placeholderSupport()->hoverCard() != nullptr; }, kTimeoutMs));
            save(editor, QStringLiteral("editor-xml-hover"));
            editor.placeholderSupport()->closePopups();
            const long missingAt = static_cast<long>(xml.find("${#Project#sessionToken}")) + 3;
            Q_EMIT editor.scintilla().SCN_DWELLSTART(static_cast<int>(missingAt), 0, 0);
            QTest::qWait(20);
            save(editor, QStringLiteral("editor-xml-missing"));
            editor.placeholderSupport()->closePopups();
            editor.scintilla().SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                                             static_cast<unsigned long>(xml.find("</shop:note>")));
            QTest::keyClicks(&editor.scintilla(), QStringLiteral("${"));
            save(editor, QStringLiteral("editor-xml-completion"));
            editor.scintilla().undo();
            editor.scintilla().SendScintilla(QsciScintillaBase::SCI_FOLDLINE, 6UL,
                                             static_cast<long>(QsciScintillaBase::SC_FOLDACTION_CONTRACT));
            save(editor, QStringLiteral("editor-xml-folded"));

            editor.setDocument(keyPrefix + "json", json, EditorLanguage::Json);
            save(editor, QStringLiteral("editor-json"));
            editor.setReadOnly(true);
            editor.setDocument(keyPrefix + "js", script, EditorLanguage::JavaScript);
            save(editor, QStringLiteral("editor-javascript"));

            QWidget window;
            window.resize(720, 460);
            auto* layout = new QVBoxLayout(&window);
            auto* field = new QLineEdit(QStringLiteral("https://shop.example.com:8088/customers"), &window);
            layout->addWidget(field, 0, Qt::AlignTop);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            field->setSelection(8, 16);
            PlaceholderMenu* menu = PlaceholderMenu::open(field, hooks, field->mapToGlobal(QPoint(60, 20)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
            save(*menu, QStringLiteral("placeholder-menu"));
            QTest::keyClicks(menu->filterField(), QStringLiteral("nothing"));
            save(*menu, QStringLiteral("placeholder-menu-none"));
            // The menu was opened on the field, so it is closed before the window and the field in
            // it go away at the end of the round.
            menu->close();
        }
    }
    // Look and language are shared by the whole application, so both are put back for whatever
    // runs next in the same process.
    Theme::apply(*qApp, Theme::Mode::Light);
    catalogue.setCurrentLanguage(model::Language::En);
}

}  // namespace
}  // namespace quillmar::ui
