/*
 * Checks the authentication editor in both directions: a record given to setAuth must show the
 * right type, texts and fields, and clicks and key strokes must change the record and report it
 * through authChanged. The central distinction is between no record and a record of type None,
 * which depends on whether inheriting is offered. Two tables carry most of the cases, one for
 * edits and one for display, and each case gets a new editor so that no state carries over.
 * Widgets are reached by object name, so renaming one in the editor breaks the helpers here.
 */
#include "ui/request/AuthEditor.h"

#include "model/Messages.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace quillmar::ui {
namespace {

using model::AuthSettings;
using model::AuthType;

// Fields left out stay nullopt, which is not the same as an empty text when records are compared.
// Domain, workstation and token are set by the tests that need them.
AuthSettings record(AuthType type, std::optional<std::string> username = std::nullopt,
                    std::optional<std::string> password = std::nullopt) {
    AuthSettings auth;
    auth.type = type;
    auth.username = std::move(username);
    auth.password = std::move(password);
    return auth;
}

class AuthEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue is shared by all tests of the process, so the language found here is put
        // back in TearDown.
        m_language = model::MessageCatalogue::instance().language();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(m_language); }

    // The object name is built from the type's name in the model. No match gives nullptr, which
    // the callers use unchecked.
    static QRadioButton* typeButton(AuthEditor& editor, AuthType type) {
        return editor.findChild<QRadioButton*>(QStringLiteral("authType.") +
                                               QString::fromUtf8(model::authTypeName(type)));
    }
    static QLineEdit* field(AuthEditor& editor, const char* name) {
        return editor.findChild<QLineEdit*>(QStringLiteral("authField.") + QLatin1String(name));
    }
    // Types over the field's text as a user would (empty text: the text is deleted).
    static void type(AuthEditor& editor, const char* name, const QString& text) {
        QLineEdit* edit = field(editor, name);
        edit->setFocus();
        // With everything selected, the first key replaces the old text instead of adding to it.
        edit->selectAll();
        // keyClicks with an empty text would send no key at all, so the selection is deleted with
        // Backspace.
        if (text.isEmpty()) {
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(edit, text);
        }
    }
    // Goes through the names in a fixed order; the expected lists in the tables have to follow it.
    static std::vector<std::string> visibleFields(AuthEditor& editor) {
        std::vector<std::string> shown;
        for (const char* name : {"username", "password", "domain", "workstation", "token"}) {
            if (field(editor, name)->isVisibleTo(&editor)) shown.emplace_back(name);
        }
        return shown;
    }

private:
    model::Language m_language = model::Language::En;
};

// One edit: the record before, the action on the editor and the record after. nullopt stands for
// no record at all, which differs from a record of type None.
struct RuleCase {
    const char* name;
    bool offerInherit;
    std::optional<AuthSettings> before;
    std::function<void(AuthEditor&)> act;
    std::optional<AuthSettings> after;
    // False demands that authChanged isn't emitted at all.
    bool reported;
};

TEST_F(AuthEditorTest, choicesAndFieldEditsChangeTheRecordByItsRules) {
    // Both helpers return a function that captures its arguments by value, because the table is
    // built first and the actions run later, each on its own editor.
    const auto choose = [](AuthType type) {
        return [type](AuthEditor& editor) { typeButton(editor, type)->click(); };
    };
    const auto edit = [](const char* name, const char* text) {
        return [name, text](AuthEditor& editor) { type(editor, name, QString::fromUtf8(text)); };
    };
    AuthSettings ntlmWithDomain = record(AuthType::Ntlm, "alice", "pw");
    ntlmWithDomain.domain = "CORP";
    AuthSettings ntlmWithoutDomain = record(AuthType::Ntlm, "alice", "pw");
    // While inheriting is offered, a missing record means inherit, so None has to be stored
    // explicitly. Without that offer a missing record already means None, and choosing None
    // removes it. Changing the type keeps user and password, so switching back and forth loses
    // nothing, and a deleted text turns its field into nullopt instead of "".
    const RuleCase cases[] = {
        {"a type chosen without a record creates one", true, std::nullopt, choose(AuthType::Basic),
         record(AuthType::Basic), true},
        {"another type keeps the fields", true, record(AuthType::Basic, "alice", "pw"),
         choose(AuthType::Ntlm), record(AuthType::Ntlm, "alice", "pw"), true},
        {"none with inherit offered is an explicit record", true, record(AuthType::Basic, "alice"),
         choose(AuthType::None), record(AuthType::None, "alice"), true},
        {"inherit removes the record", true, record(AuthType::Digest, "alice"), choose(AuthType::Inherit),
         std::nullopt, true},
        {"none without inherit removes the record", false, record(AuthType::Digest, "alice"),
         choose(AuthType::None), std::nullopt, true},
        {"the shown type chosen again changes nothing", true, record(AuthType::Basic, "alice"),
         choose(AuthType::Basic), record(AuthType::Basic, "alice"), false},
        {"typing sets a field", false, record(AuthType::Basic), edit("username", "bob"),
         record(AuthType::Basic, "bob"), true},
        {"typing replaces a field", false, record(AuthType::Digest, "alice", "old"), edit("password", "new"),
         record(AuthType::Digest, "alice", "new"), true},
        {"empty text removes the field", false, ntlmWithDomain, edit("domain", ""), ntlmWithoutDomain, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AuthEditor editor;
        editor.show();
        // The inherited record has a user of its own, so a case would fail if the editor copied
        // the project's user into the request's record.
        editor.setAuth(c.before, c.offerInherit, record(AuthType::Basic, "project-user"));
        // Connected after setAuth, so the spy counts what the action causes and nothing from the
        // filling.
        QSignalSpy reports(&editor, &AuthEditor::authChanged);
        c.act(editor);
        EXPECT_EQ(editor.auth(), c.after);
        // Typing may report once per key, so the table says whether there was a report, not how
        // many. The last one must carry the final record.
        EXPECT_EQ(!reports.isEmpty(), c.reported);
        if (!reports.isEmpty()) {
            EXPECT_EQ(reports.last().at(0).value<std::optional<AuthSettings>>(), c.after);
        }
    }
}

// One display case: what the editor is given, then what it must show for it.
struct TextCase {
    const char* name;
    bool offerInherit;
    std::optional<AuthSettings> inherited;
    std::optional<AuthSettings> auth;
    // Can't be read from auth alone: without a record it is Inherit if that is offered and None if
    // not.
    AuthType shownType;
    QString text;
    // In the order of visibleFields: username, password, domain, workstation, token.
    std::vector<std::string> fields;
    QString note;  // empty: no note
    bool noteWarns;
    QString example;
};

TEST_F(AuthEditorTest, showsTheTextsAndFieldsOfTheShownType) {
    // The user name is set on purpose: a bearer token has no user, so the summary of the project
    // default must leave the name out.
    AuthSettings bearerProject = record(AuthType::Bearer, "ignored");
    bearerProject.token = "t";
    AuthSettings bearerWithPlaceholder = record(AuthType::Bearer);
    bearerWithPlaceholder.token = "${#Env#TOKEN}";
    const QString placeholders = QStringLiteral("All fields may contain placeholders, e.g.");
    const QString plain =
        QStringLiteral("Stored as plain text in the project file. Better use an environment variable:");
    const QString examples = QStringLiteral("${#Env#API_USER}   ${#Project#password}");
    // Inheriting from no record and from a record of type None gives the same text. The note
    // depends on the secret of the shown type: a plain password warns, while a placeholder or a
    // missing password gives the general hint. "a${x" lacks the closing brace, so it counts as
    // plain text and warns too.
    const TextCase cases[] = {
        {"inherit without a project setting",
         true,
         std::nullopt,
         std::nullopt,
         AuthType::Inherit,
         QStringLiteral("The project has no authentication set."),
         {},
         {},
         false,
         {}},
        {"inherit of a project with none",
         true,
         record(AuthType::None),
         std::nullopt,
         AuthType::Inherit,
         QStringLiteral("The project has no authentication set."),
         {},
         {},
         false,
         {}},
        {"inherit of a project user",
         true,
         record(AuthType::Basic, "alice"),
         std::nullopt,
         AuthType::Inherit,
         QStringLiteral("Project default: Basic as alice"),
         {},
         {},
         false,
         {}},
        {"inherit of a bearer token names no user",
         true,
         bearerProject,
         std::nullopt,
         AuthType::Inherit,
         QStringLiteral("Project default: Bearer token"),
         {},
         {},
         false,
         {}},
        {"inherit of a project without user",
         true,
         record(AuthType::Digest),
         std::nullopt,
         AuthType::Inherit,
         QStringLiteral("Project default: Digest"),
         {},
         {},
         false,
         {}},
        {"no record without inherit shows none",
         false,
         std::nullopt,
         std::nullopt,
         AuthType::None,
         QStringLiteral("No credentials are sent."),
         {},
         {},
         false,
         {}},
        {"basic with a plain password warns",
         false,
         std::nullopt,
         record(AuthType::Basic, "alice", "secret"),
         AuthType::Basic,
         QStringLiteral("User and password are sent with every request (Basic, preemptive)."),
         {"username", "password"},
         plain,
         true,
         QStringLiteral("${#Env#API_PASSWORD}")},
        {"bearer with a placeholder token",
         true,
         std::nullopt,
         bearerWithPlaceholder,
         AuthType::Bearer,
         QStringLiteral("Sent as \u201CAuthorization: Bearer \u2026\u201D, e.g. for OAuth tokens."),
         {"token"},
         placeholders,
         false,
         examples},
        {"digest with an unclosed placeholder is plain text",
         false,
         std::nullopt,
         record(AuthType::Digest, "alice", "a${x"),
         AuthType::Digest,
         QStringLiteral(
             "Quillmar first sends without credentials and then answers the server's Digest challenge."),
         {"username", "password"},
         plain,
         true,
         QStringLiteral("${#Env#API_PASSWORD}")},
        {"ntlm without password",
         false,
         std::nullopt,
         record(AuthType::Ntlm, "alice"),
         AuthType::Ntlm,
         QStringLiteral("Windows authentication (NTLMv2). The domain can also go into the user name as "
                        "\u201CDOMAIN\\user\u201D."),
         {"username", "password", "domain", "workstation"},
         placeholders,
         false,
         examples},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AuthEditor editor;
        editor.show();
        // Connected before setAuth, unlike in the test of the edits: filling the editor from
        // outside must not look like a change by the user.
        QSignalSpy reports(&editor, &AuthEditor::authChanged);
        editor.setAuth(c.auth, c.offerInherit, c.inherited);
        EXPECT_TRUE(reports.isEmpty());
        EXPECT_EQ(editor.shownType(), c.shownType);
        EXPECT_TRUE(typeButton(editor, c.shownType)->isChecked());
        // The Inherit choice itself is hidden where there is nothing to inherit from, as in the
        // project's own settings.
        EXPECT_EQ(typeButton(editor, AuthType::Inherit)->isVisibleTo(&editor), c.offerInherit);
        EXPECT_EQ(editor.findChild<QLabel*>(QStringLiteral("authText"))->text(), c.text);
        EXPECT_EQ(visibleFields(editor), c.fields);
        auto* note = editor.findChild<QWidget*>(QStringLiteral("authNote"));
        EXPECT_EQ(note->isVisibleTo(&editor), !c.note.isEmpty());
        // The labels of a hidden note aren't compared, since what they hold then doesn't matter.
        if (c.note.isEmpty()) continue;
        EXPECT_EQ(editor.findChild<QLabel*>(QStringLiteral("authNoteText"))->text(), c.note);
        EXPECT_EQ(editor.findChild<QLabel*>(QStringLiteral("authNoteExample"))->text(), c.example);
        // A dynamic property tells the warning from the hint; an unset one reads as false.
        EXPECT_EQ(note->property("plain").toBool(), c.noteWarns);
    }
}

TEST_F(AuthEditorTest, hiddenSecretsShowOnRequestAndTheWorkstationHintsTheDefault) {
    AuthEditor editor;
    editor.show();
    // NTLM is used because it shows both the password and the workstation field.
    editor.setAuth(record(AuthType::Ntlm, "alice", "secret"));
    QLineEdit* password = field(editor, "password");
    auto* reveal = editor.findChild<QToolButton*>(QStringLiteral("authReveal.password"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(reveal->text(), QStringLiteral("Show"));
    reveal->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(reveal->text(), QStringLiteral("Hide"));
    // The second click has to hide the text again, so the button is a real toggle.
    reveal->click();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // This is a hint in the empty field and not its value: in the table of edits a record switched
    // to NTLM has no workstation.
    EXPECT_EQ(field(editor, "workstation")->placeholderText(), QStringLiteral("QUILLMAR"));

    // Typing a placeholder into the password turns the warning into the placeholder note.
    type(editor, "password", QStringLiteral("${#Env#PW}"));
    EXPECT_FALSE(editor.findChild<QWidget*>(QStringLiteral("authNote"))->property("plain").toBool());
    // The field is hidden again at this point; that masks the display, while the record gets the
    // characters as typed.
    EXPECT_EQ(editor.auth()->password, "${#Env#PW}");
}

}  // namespace
}  // namespace quillmar::ui
