/*
 * Drives the dialog service as a user would, with real key presses, clicks and focus on a visible
 * window. A test starts a request and keeps the returned task, waits for the dialog to be active,
 * acts on it, and then awaits the task to read the answer. Widgets are found by object names made
 * of a prefix and a key, such as "field:name" or "button:ok". The helpers at the top build
 * requests, and the fixture owns the window, the notice area and the service. Queued dialogs and
 * notices are covered as well.
 */
#include "ui/shell/NoticeArea.h"
#include "ui/request/RequestDialog.h"
#include "ui/shell/WidgetDialogService.h"
#include "UiTestSupport.h"

#include "model/Messages.h"
#include "support/Await.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {

using model::ButtonStyle;
using model::DialogAnswer;
using model::DialogButton;
using model::DialogField;
using model::DialogRequest;
using model::FormValues;


// The key doubles as the label. An empty value matters to the tests, because the first empty text
// field is the one that gets the focus.
DialogField textField(std::string key, std::string value = {}) {
    DialogField field;
    field.key = std::move(key);
    field.label = field.key;
    field.value = std::move(value);
    return field;
}

DialogField choiceField(std::string key, std::string value, std::vector<std::string> choices) {
    DialogField field;
    field.key = std::move(key);
    field.label = field.key;
    field.value = std::move(value);
    // Value and label differ on purpose: choice "1" is displayed as "Label 1", so a test can tell
    // which of the two was returned.
    for (std::string& choice : choices) field.options.push_back({choice, "Label " + choice});
    return field;
}

// Without an escape value, Escape answers the last button, so the order of the buttons is part of
// what a test sets up.
DialogRequest request(std::vector<DialogField> fields, std::vector<DialogButton> buttons,
                      std::optional<std::string> escape = std::nullopt) {
    DialogRequest result;
    result.title = "Title";
    result.message = "Message";
    result.fields = std::move(fields);
    result.buttons = std::move(buttons);
    result.escape = std::move(escape);
    return result;
}

// The unsaved-changes question of the workspace, with a field to type Enter into.
DialogRequest unsavedQuestion() {
    // Order counts here: Enter in the field answers the first button, save, and Escape answers the
    // last, cancel.
    return request({textField("note", "x")}, {{"save", "Save", ButtonStyle::Primary},
                                              {"dontSave", "Don't save", ButtonStyle::Danger},
                                              {"cancel", "Cancel", ButtonStyle::Secondary}});
}

// Hint and visibility functions as the stores build them: plain functions of the current values.
std::optional<std::string> nameHint(const FormValues& values) {
    // Reads two fields by key, so a form using this hint must contain both "name" and "kind". With
    // name "used" and kind "plain" the hint is "taken in plain"; with another name there is none.
    if (values.at("name") != "used") return std::nullopt;
    return "taken in " + values.at("kind");
}

bool detailVisible(const FormValues& values) {
    return values.at("kind") == "other";
}

// The member order matters: the notice area and the service are built with pointers to the members
// above them, and destruction in reverse order removes the service first.
class WidgetDialogServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue is shared by the whole process, so the language is set anew before each
        // test.
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        window.resize(900, 700);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Null both when no dialog is open and when the current one is not a RequestDialog.
    RequestDialog* shown() const { return qobject_cast<RequestDialog*>(service.currentDialog()); }

    // The dialog shown once it is on screen and active.
    RequestDialog* waitForDialog() {
        // Both waits can time out, and the result is then null, so callers assert on it before
        // using the dialog.
        if (!QTest::qWaitFor([this] { return shown() != nullptr && shown()->isVisible(); }, kTimeoutMs))
            return nullptr;
        RequestDialog* dialog = shown();
        // Keyboard focus belongs to the active window. Without this step
        // QApplication::focusWidget() could be null or lie outside the dialog.
        QApplication::setActiveWindow(dialog);
        if (!QTest::qWaitForWindowActive(dialog)) return nullptr;
        return dialog;
    }

    template <typename T = QWidget>
    static T* child(QWidget* dialog, const QString& name) {
        // Searches all descendants and returns null when the name is absent or the widget has
        // another type. With the default type it serves for plain existence checks.
        return dialog->findChild<T*>(name);
    }

    QWidget window;
    NoticeArea notices{&window};
    WidgetDialogService service{&window, &notices};
};

TEST_F(WidgetDialogServiceTest, focusGoesToTheFirstEmptyFieldElseTheFirstFieldSelectedElseThePrimaryButton) {
    struct Case {
        const char* name;
        std::vector<DialogField> fields;
        std::vector<DialogButton> buttons;
        QString focused;
        QString selectedText;
    };
    // The primary button comes second here, so focus on "button:ok" shows that the style decides
    // and not the position.
    const std::vector<DialogButton> okCancel = {{"cancel", "Cancel"}, {"ok", "OK", ButtonStyle::Primary}};
    const Case cases[] = {
        {"first empty text field",
         {textField("a", "filled"), textField("b"), textField("c")},
         okCancel,
         QStringLiteral("field:b"),
         QString()},
        {"first text field with its text selected",
         {choiceField("k", "1", {"1", "2"}), textField("a", "one"), textField("b", "two")},
         okCancel,
         QStringLiteral("field:a"),
         QStringLiteral("one")},
        {"primary button without text fields",
         {choiceField("k", "1", {"1", "2"})},
         okCancel,
         QStringLiteral("button:ok"),
         QString()},
        {"first button without a primary one",
         {},
         {{"yes", "Yes"}, {"no", "No"}},
         QStringLiteral("button:yes"),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The task is kept until the end of the case, because the answer arrives only once the
        // dialog has been closed.
        QCoro::Task<DialogAnswer> answer = service.show(request(c.fields, c.buttons));
        RequestDialog* dialog = waitForDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, kTimeoutMs));
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focused);
        // Only line edits have a selection to compare. For the empty field the expected selection
        // is the empty string.
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
            EXPECT_EQ(edit->selectedText(), c.selectedText);
        }
        // Closes the dialog and collects its answer, so that the next case does not have to queue
        // behind this one.
        dialog->reject();
        test::await(std::move(answer));
    }
}

TEST_F(WidgetDialogServiceTest, escapeAndEnterAnswerAsTheRequestSays) {
    struct Case {
        const char* name;
        DialogRequest request;
        Qt::Key key;
        std::string expected;
    };
    // Cancel is last, which makes it the answer to Escape when the request names no escape value.
    // "dismissed" is no button's key, so it can only come from that value.
    const std::vector<DialogButton> okCancel = {{"ok", "OK", ButtonStyle::Primary}, {"cancel", "Cancel"}};
    // In the third case the primary button is second, yet Enter in the text field must answer
    // "first": there position counts, not style. Key_Return is the main key and Key_Enter the one
    // on the keypad, and both have to work.
    const Case cases[] = {
        {"Escape answers the escape value", request({}, okCancel, "dismissed"), Qt::Key_Escape, "dismissed"},
        {"Escape without one answers the last button", request({}, okCancel), Qt::Key_Escape, "cancel"},
        {"Enter in a text field answers the first button",
         request({textField("a", "x")}, {{"first", "First"}, {"second", "Second", ButtonStyle::Primary}}),
         Qt::Key_Return, "first"},
        {"Enter on the focused primary button presses it",
         request({}, {{"cancel", "Cancel"}, {"ok", "OK", ButtonStyle::Primary}}), Qt::Key_Enter, "ok"},
        {"save, don't save, cancel: Escape answers cancel", unsavedQuestion(), Qt::Key_Escape, "cancel"},
        {"save, don't save, cancel: Enter in a field answers save", unsavedQuestion(), Qt::Key_Return,
         "save"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::Task<DialogAnswer> answer = service.show(c.request);
        RequestDialog* dialog = waitForDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, kTimeoutMs));
        // Sent to the focused widget as real typing would be, so the result depends on where the
        // initial focus went.
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(test::await(std::move(answer)).value, c.expected);
        EXPECT_FALSE(service.dialogShown());
    }
}

TEST_F(WidgetDialogServiceTest, closingTheWindowCountsAsEscape) {
    QCoro::Task<DialogAnswer> answer =
        service.show(request({}, {{"ok", "OK", ButtonStyle::Primary}, {"cancel", "Cancel"}}, "closed"));
    RequestDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    // Takes the path of the window's close button. "closed" matches no button key, so the answer
    // must come from the escape value.
    dialog->close();
    EXPECT_EQ(test::await(std::move(answer)).value, "closed");
}

TEST_F(WidgetDialogServiceTest, hintsFollowTheValuesAndAFieldThatAppearsTakesTheFocus) {
    // Three fields that depend on each other: kind decides whether detail is visible, and kind and
    // name together decide the hint.
    DialogField name = textField("name");
    name.hint = nameHint;
    DialogField detail = textField("detail", "more");
    detail.visible = detailVisible;
    QCoro::Task<DialogAnswer> answer =
        service.show(request({choiceField("kind", "plain", {"plain", "other"}), name, detail},
                             {{"ok", "OK", ButtonStyle::Primary}, {"cancel", "Cancel"}}));
    RequestDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    auto* nameEdit = child<QLineEdit>(dialog, QStringLiteral("field:name"));
    auto* hint = child<QLabel>(dialog, QStringLiteral("hint:name"));
    auto* detailEdit = child<QLineEdit>(dialog, QStringLiteral("field:detail"));
    auto* kind = child<QComboBox>(dialog, QStringLiteral("field:kind"));
    ASSERT_TRUE(nameEdit && hint && detailEdit && kind);
    // Name is the first empty text field, so it has the focus although kind stands before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return nameEdit->hasFocus(); }, kTimeoutMs));
    EXPECT_FALSE(hint->isVisible());
    EXPECT_FALSE(detailEdit->isVisible());

    // The hint is computed from the current values after each key. It appears once the text reads
    // "used", goes away when Backspace leaves "use", and the "d" typed afterwards brings it back.
    QTest::keyClicks(nameEdit, QStringLiteral("used"));
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("taken in plain"));
    QTest::keyClick(nameEdit, Qt::Key_Backspace);
    EXPECT_FALSE(hint->isVisible());
    QTest::keyClick(nameEdit, Qt::Key_D);

    // Another field's value changes the hint too; the field it reveals takes the focus.
    kind->setFocus();
    // One step down moves from "plain" to "other", which changes the hint's text and reveals the
    // detail field in the same update.
    QTest::keyClick(kind, Qt::Key_Down);
    EXPECT_EQ(hint->text(), QStringLiteral("taken in other"));
    EXPECT_TRUE(detailEdit->isVisible());
    EXPECT_TRUE(detailEdit->hasFocus());

    // Enter in a text field answers the first button, ok, so no click is needed.
    QTest::keyClick(detailEdit, Qt::Key_Return);
    const DialogAnswer result = test::await(std::move(answer));
    EXPECT_EQ(result.value, "ok");
    // The answer carries the values as they stand at the end, including that of the field which
    // was hidden at first.
    EXPECT_EQ(result.values, (FormValues{{"kind", "other"}, {"name", "used"}, {"detail", "more"}}));
}

TEST_F(WidgetDialogServiceTest, dialogsWaitForTheOneBeforeThemToBeAnswered) {
    // Created before the first request so that the change to shown is recorded too.
    QSignalSpy shownChanges(&service, &WidgetDialogService::dialogShownChanged);
    QCoro::Task<DialogAnswer> first = service.show(request({}, {{"one", "One"}}));
    // Asked while the first is still unanswered, so it has to wait its turn.
    QCoro::Task<DialogAnswer> second = service.show(request({}, {{"two", "Two"}}));
    RequestDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(child(dialog, QStringLiteral("button:one")), nullptr);
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Counts the requests behind the open dialog, without that dialog itself. Just one
    // RequestDialog exists below the window, so the second has not been built yet.
    EXPECT_EQ(service.waitingCount(), 1U);
    EXPECT_EQ(window.findChildren<RequestDialog*>().size(), 1);

    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("button:one")), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(first)).value, "one");
    // The second dialog opens once the first is answered. The button checks below make sure this
    // is really the new one and not the old one still around.
    RequestDialog* next = waitForDialog();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(child(next, QStringLiteral("button:two")), nullptr);
    EXPECT_EQ(child(next, QStringLiteral("button:one")), nullptr);
    EXPECT_TRUE(service.dialogShown());

    QTest::mouseClick(child<QPushButton>(next, QStringLiteral("button:two")), Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(second)).value, "two");
    EXPECT_FALSE(service.dialogShown());
    // Shown once from the first dialog to the last, not in between.
    ASSERT_EQ(shownChanges.size(), 2);
    EXPECT_TRUE(shownChanges.at(0).at(0).toBool());
    EXPECT_FALSE(shownChanges.at(1).at(0).toBool());
}

TEST_F(WidgetDialogServiceTest, aChoiceFieldAnswersTheChosenValue) {
    model::FormRequest form;
    form.title = "Scope";
    form.fields = {choiceField("scope", "project", {"project", "suite", "case"})};
    form.confirm = "Create";
    // A form answers with its values alone, or with nullopt, instead of a button key and values.
    QCoro::Task<std::optional<FormValues>> values = service.form(form);
    RequestDialog* dialog = waitForDialog();
    ASSERT_NE(dialog, nullptr);
    auto* scope = child<QComboBox>(dialog, QStringLiteral("field:scope"));
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->currentText(), QStringLiteral("Label project"));
    scope->setFocus();
    // Two steps down go from "project" over "suite" to "case".
    QTest::keyClick(scope, Qt::Key_Down);
    QTest::keyClick(scope, Qt::Key_Down);
    // The confirm button has the key "ok" whatever its label, here "Create".
    QTest::mouseClick(child<QPushButton>(dialog, QStringLiteral("button:ok")), Qt::LeftButton);
    // The comparison also fails on an empty optional, so it proves that the form was confirmed.
    // The answer holds the value "case", not the displayed "Label case".
    EXPECT_EQ(test::await(std::move(values)), (FormValues{{"scope", "case"}}));
}

TEST_F(WidgetDialogServiceTest, noticesGoToTheNoticeArea) {
    service.notify("Saved");
    service.error("Broken");
    // An assertion, because the lines below index both entries. Notices keep the order in which
    // they were raised, and the method called decides their kind.
    ASSERT_EQ(notices.notices().size(), 2U);
    EXPECT_EQ(notices.notices()[0].kind, model::NoticeKind::Info);
    EXPECT_EQ(notices.notices()[1].text, "Broken");
    EXPECT_EQ(notices.notices()[1].kind, model::NoticeKind::Error);
}

}  // namespace
}  // namespace quillmar::ui
