/*
 * Drives a ProjectView through its child widgets, found by object name, and checks both directions
 * of its link to the workspace: typing and clicking change the model::Project, and a workspace
 * edit shows up in the fields. The fixture puts one new project on real stores, shows it in a
 * window and gives the tests helpers for editing the project and finding widgets. Property
 * previews may arrive later than the edit that causes them, so tests that read them go through
 * waitForPreviews; the other results are read straight after the change. One test builds its own
 * view, because it needs a preview computation that is still waiting.
 */
#include "ui/project/ProjectView.h"
#include "UiTestSupport.h"

#include "model/ProjectFile.h"
#include "model/PropertyScopes.h"
#include "support/Await.h"
#include "support/UiStores.h"
#include "ui/request/AuthEditor.h"
#include "ui/common/DialogLook.h"
#include "ui/project/EnvironmentSelect.h"
#include "ui/project/PropertyTable.h"
#include "ui/project/TlsEditor.h"
#include "ui/common/UiText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quillmar::ui {
namespace {


// The project view of a new project on the real stores, shown in a window.
class ProjectViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The catalogue is one object for the whole process, and the texts expected below are
        // English.
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        projectId = stores.workspace->newProject();
        view = std::make_unique<ProjectView>(stores.services());
        view->resize(900, 800);
        view->show();
        // The focus checks need a window that is really on screen. A fatal failure here makes
        // GoogleTest skip the test body, while TearDown still runs.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The first previews read the machine's values through the host: awaited, so that no read
        // outlives the stores.
        ASSERT_TRUE(waitForPreviews([this] { view->showNode(projectId); }));
    }
    void TearDown() override {
        // The view goes before the language changes and before the stores it works on are
        // destroyed.
        view.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }

    // Looks the project up at each call, so an expectation written after an edit reads the current
    // state. The entry is dereferenced unchecked: the project has to exist.
    const model::Project& project() const { return stores.workspace->entry(projectId)->project; }
    // Changes the project through the workspace and past the view's own fields, as another part of
    // the program would. A failed ASSERT in here leaves only this helper; the calling test goes
    // on.
    void edit(const std::function<void(model::Project&)>& change) {
        ASSERT_TRUE(stores.workspace->edit(projectId,
                                           [&](const model::EditableNode& node) { change(*node.project); }));
    }
    // Makes the change and waits for previews shown after it (they may come at once).
    bool waitForPreviews(const std::function<void()>& change) {
        // The spy has to be connected before the change, since a signal emitted inside change()
        // would otherwise be lost and the wait would run into its timeout.
        QSignalSpy shown(view.get(), &ProjectView::previewsShown);
        change();
        // The recorded signals are looked at first because wait() returns only for a further one.
        // A single signal is enough, so after several edits this may return at the previews of an
        // earlier one.
        return !shown.isEmpty() || shown.wait(kTimeoutMs);
    }
    // Cards are numbered from zero in the order of the project's environments; an index without a
    // card gives null.
    QWidget* environment(int index) const {
        return view->findChild<QWidget*>(QStringLiteral("environment:%1").arg(index));
    }
    // Searches inside one card only, because every card uses the same child names, such as
    // "envName". A missing card and a missing child both give null.
    template <typename T>
    T* inEnvironment(int index, const char* name) const {
        QWidget* card = environment(index);
        return card ? card->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    // A missing and a hidden label both read as an empty string, which is what the table of cases
    // uses for "none shown". isHidden() looks at the label's own state, not at whether its window
    // is visible.
    QString preview(int row) const {
        QLabel* label = view->properties().previewLabel(row);
        return label && !label->isHidden() ? label->text() : QString();
    }

    // Declared before the view and therefore destroyed after it, also when TearDown did not get to
    // reset the view.
    test::UiStores stores;
    std::string projectId;
    std::unique_ptr<ProjectView> view;
};

TEST_F(ProjectViewTest, showsTheExpandedValueOfEachPropertyWithAPlaceholder) {
    struct Case {
        const char* name;
        model::Property property;
        QString preview;  // empty: none shown
        bool error;
    };
    // An unknown name expands to nothing and is listed behind the value: "${user}@${host}" becomes
    // "@example.org" with "user" reported. A property that refers to itself gives an error in
    // place of a value.
    const Case cases[] = {
        {"plain value", {"host", "example.org"}, QString(), false},
        {"resolved",
         {"url", "https://${host}:${#Project#port}/"},
         QStringLiteral("→ https://example.org:8443/"),
         false},
        {"unresolved",
         {"login", "${user}@${host}"},
         QStringLiteral("→ @example.org (unresolved: user)"),
         false},
        {"error",
         {"loop", "${loop}"},
         QStringLiteral("→ Error: ${loop}: nested too deeply (circular reference?)"),
         true},
        {"port", {"port", "8443"}, QString(), false},
    };
    std::vector<model::Property> properties;
    for (const Case& c : cases) properties.push_back(c.property);
    // One edit sets the whole list, because a preview can depend on a row further down.
    ASSERT_TRUE(waitForPreviews([&] { edit([&](model::Project& p) { p.properties = properties; }); }));
    ASSERT_EQ(view->properties().rowCount(), static_cast<int>(std::size(cases)));
    for (std::size_t row = 0; row < std::size(cases); ++row) {
        SCOPED_TRACE(cases[row].name);
        EXPECT_EQ(preview(static_cast<int>(row)), cases[row].preview);
        // Only a real error is checked for the accent colour; an unresolved name counts as no
        // error in these cases. The accent is derived from the view's palette, so the expected
        // colour is computed from it too.
        if (cases[row].error) {
            const QColor shown =
                view->properties().previewLabel(static_cast<int>(row))->palette().color(QPalette::WindowText);
            EXPECT_EQ(shown, errorAccentColor(view->palette()));
        }
    }
}

// Both "host" entries carry the same name, and the one of the active environment wins over the
// project's own.
TEST_F(ProjectViewTest, previewsFollowTheActiveEnvironmentAndTheLatestEdit) {
    ASSERT_TRUE(waitForPreviews([&] {
        // The environment is added but not activated, so the first preview still uses localhost.
        edit([](model::Project& p) {
            p.properties = {{"host", "localhost"}, {"url", "http://${host}/"}};
            p.environments = {{"env-test", "Test", {{"host", "test.example"}}}};
        });
    }));
    EXPECT_EQ(preview(1), QStringLiteral("→ http://localhost/"));

    // Nothing in the project changes here: choosing another environment has to start new previews
    // by itself.
    ASSERT_TRUE(
        waitForPreviews([&] { stores.workspace->setActiveEnvironment(projectId, std::string("env-test")); }));
    EXPECT_EQ(preview(1), QStringLiteral("→ http://test.example/"));

    // Two edits in a row: what is shown in the end is the later one's.
    ASSERT_TRUE(waitForPreviews([&] {
        edit([](model::Project& p) { p.properties[1].value = "ftp://${host}/"; });
        edit([](model::Project& p) { p.properties[1].value = "https://${host}/"; });
    }));
    // The wait above may have ended at the previews of the ftp edit. Running the event loop a
    // little longer lets a late result arrive, so that a wrong final text would show.
    QTest::qWait(50);
    EXPECT_EQ(preview(1), QStringLiteral("→ https://test.example/"));
}

// Written without the fixture, whose SetUp waits until the first previews are there. Here the
// first computation has to be still open when the second one starts.
TEST(ProjectViewPreviewTest, anOlderComputationThatEndsLaterIsNotShown) {
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
    test::UiStores stores;
    const std::string projectId = stores.workspace->newProject();
    ASSERT_TRUE(stores.workspace->edit(projectId, [](const model::EditableNode& node) {
        node.project->properties = {{"host", "first"}, {"url", "http://${host}/"}};
    }));
    ProjectView view(stores.services());
    // The first computation waits for the machine's values from the host; the edit's own one does
    // not and ends first.
    view.showNode(projectId);
    // No events are processed between showNode and this edit, so the first computation cannot have
    // delivered its result yet.
    ASSERT_TRUE(stores.workspace->edit(projectId, [](const model::EditableNode& node) {
        node.project->properties[1].value = "https://${host}/";
    }));
    // Read without running the event loop: the edit's own preview is complete when edit() returns.
    // The check is fatal because without this order there would be no older result left to arrive
    // late.
    ASSERT_EQ(view.properties().previewLabel(1)->text(), QStringLiteral("→ https://first/"));
    // Once the host has answered the first computation too:
    ASSERT_TRUE(test::await(stores.bridge->system_info()));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.properties().previewLabel(1)->text(), QStringLiteral("→ https://first/"));
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
}

// Each key press changes the project, and the project's change comes back to the view. The field
// must survive that echo with its focus and cursor, or the user could not go on typing.
TEST_F(ProjectViewTest, typingEditsTheProjectWithoutRebuildingTheFields) {
    edit([](model::Project& p) { p.properties = {{"host", "local"}}; });
    QLineEdit* value = view->properties().valueField(0);
    ASSERT_NE(value, nullptr);
    value->setFocus();
    // Position 2 splits "local" into "lo" and "cal"; two typed characters give "loXYcal" and
    // cursor 4. Setting the text anew would send the cursor to the end, at 7.
    value->setCursorPosition(2);
    QTest::keyClicks(value, QStringLiteral("XY"));
    EXPECT_EQ(project().properties.at(0).value, "loXYcal");
    EXPECT_EQ(view->properties().valueField(0), value) << "the field was made anew";
    EXPECT_TRUE(value->hasFocus());
    EXPECT_EQ(value->cursorPosition(), 4);

    // The name: a blank one is not stored, and leaving the field shows the stored one again.
    auto* name = view->findChild<QLineEdit*>(QStringLiteral("projectName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), qs(project().name));
    name->setFocus();
    name->selectAll();
    // The name is stored without the blank at its end, while the field keeps it: otherwise a
    // second word could never be typed.
    QTest::keyClicks(name, QStringLiteral("Shop "));
    EXPECT_EQ(project().name, "Shop");
    EXPECT_EQ(name->text(), QStringLiteral("Shop ")) << "the blank the user typed stays in the field";
    name->selectAll();
    // Empties the field. The project keeps its last usable name, "Shop".
    QTest::keyClick(name, Qt::Key_Backspace);
    EXPECT_EQ(project().name, "Shop");
    // Moving the focus away is what makes the name field show the stored name again.
    value->setFocus();
    EXPECT_EQ(name->text(), QStringLiteral("Shop"));
}

// A new row goes to the end, empty, with the focus in its name field so that typing can start at
// once.
TEST_F(ProjectViewTest, propertyRowsAreAddedAndRemoved) {
    edit([](model::Project& p) { p.properties = {{"a", "1"}, {"b", "2"}}; });
    QTest::mouseClick(view->properties().findChild<QAbstractButton*>(QStringLiteral("addProperty")),
                      Qt::LeftButton);
    ASSERT_EQ(project().properties.size(), 3u);
    EXPECT_EQ(project().properties[2], (model::Property{"", ""}));
    EXPECT_TRUE(view->properties().nameField(2)->hasFocus());

    // The number in the button's name is the row. After the removal the rows move up, so row 0 now
    // shows what was row 1.
    QTest::mouseClick(view->properties().findChild<QToolButton*>(QStringLiteral("remove:0")), Qt::LeftButton);
    EXPECT_EQ(project().properties, (std::vector<model::Property>{{"b", "2"}, {"", ""}}));
    EXPECT_EQ(view->properties().valueField(0)->text(), QStringLiteral("2"));
}

// The copy keeps the order of the properties and leaves out the one without a name: three project
// properties become two.
TEST_F(ProjectViewTest, aNewEnvironmentCopiesTheNamedProjectProperties) {
    edit([](model::Project& p) { p.properties = {{"host", "localhost"}, {"", "unnamed"}, {"port", "80"}}; });
    QTest::mouseClick(view->findChild<QAbstractButton*>(QStringLiteral("addEnvironment")), Qt::LeftButton);
    ASSERT_EQ(project().environments.size(), 1u);
    const model::Environment& added = project().environments[0];
    EXPECT_FALSE(added.id.empty());
    EXPECT_EQ(added.name, "");
    EXPECT_EQ(added.properties, (std::vector<model::Property>{{"host", "localhost"}, {"port", "80"}}));
    EXPECT_EQ(view->environmentCount(), 1);
    auto* name = inEnvironment<QLineEdit>(0, "envName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->placeholderText(), QStringLiteral("Environment name"));
    EXPECT_TRUE(name->hasFocus());
    // Typing a name must not rebuild the card: the same field is still there afterwards, and the
    // card goes by its index, not its name.
    QTest::keyClicks(name, QStringLiteral("Test"));
    EXPECT_EQ(project().environments[0].name, "Test");
    EXPECT_EQ(inEnvironment<QLineEdit>(0, "envName"), name);

    auto* table = inEnvironment<PropertyTable>(0, "envProperties");
    ASSERT_NE(table, nullptr);
    // The keys land behind the existing text, giving "localhost.test" in the environment alone, as
    // its properties are copies.
    QTest::keyClicks(table->valueField(0), QStringLiteral(".test"));
    EXPECT_EQ(project().environments[0].properties[0].value, "localhost.test");
    EXPECT_EQ(project().properties[0].value, "localhost") << "the project's own property is untouched";
}

// At most one environment of a project is active, so activating one turns the other cards' buttons
// back to "Activate".
TEST_F(ProjectViewTest, activatingAndRemovingEnvironments) {
    edit([](model::Project& p) { p.environments = {{"env-a", "A", {}}, {"env-b", "B", {}}}; });
    ASSERT_EQ(view->environmentCount(), 2);
    auto* toggleB = inEnvironment<QPushButton>(1, "envToggle");
    ASSERT_NE(toggleB, nullptr);
    EXPECT_EQ(toggleB->text(), QStringLiteral("Activate"));
    QTest::mouseClick(toggleB, Qt::LeftButton);
    EXPECT_EQ(stores.workspace->activeEnvironment(projectId), "env-b");
    // The buttons are looked up again instead of using toggleB, so the check holds whether the
    // cards were kept or rebuilt.
    EXPECT_EQ(inEnvironment<QPushButton>(1, "envToggle")->text(), QStringLiteral("Active"));
    EXPECT_EQ(inEnvironment<QPushButton>(0, "envToggle")->text(), QStringLiteral("Activate"));

    // Removing the active environment deactivates it.
    QTest::mouseClick(inEnvironment<QToolButton>(1, "envRemove"), Qt::LeftButton);
    ASSERT_EQ(project().environments.size(), 1u);
    EXPECT_EQ(project().environments[0].id, "env-a");
    EXPECT_EQ(stores.workspace->activeEnvironment(projectId), std::nullopt);
    // A project without an active environment has no entry in the stored setting at all; an empty
    // object remains, not a null for the project.
    EXPECT_EQ(stores.settings.value(model::activeEnvironmentKey), nlohmann::json::object());

    // Removing an inactive one leaves the active choice alone; the last one takes the key along.
    QTest::mouseClick(inEnvironment<QPushButton>(0, "envToggle"), Qt::LeftButton);
    QTest::mouseClick(inEnvironment<QPushButton>(0, "envToggle"), Qt::LeftButton);
    EXPECT_EQ(stores.workspace->activeEnvironment(projectId), std::nullopt) << "a second click deactivates";
    QTest::mouseClick(inEnvironment<QToolButton>(0, "envRemove"), Qt::LeftButton);
    EXPECT_TRUE(project().environments.empty());
    EXPECT_EQ(view->environmentCount(), 0);
    // The written file leaves the key out when the list is empty, instead of storing an empty
    // array.
    EXPECT_EQ(model::writeProject(project()).find("environments"), std::string::npos);
}

TEST_F(ProjectViewTest, environmentSelectOffersTheEnvironmentsAndSetsTheActiveOne) {
    QWidget bar;
    // Owned by the bar, which is a local and so goes before the fixture's view and stores.
    auto* select = new EnvironmentSelect(stores.services(), &bar);
    bar.show();
    select->showNode(projectId);
    EXPECT_TRUE(select->isHidden()) << "no environments, no choice";

    edit([](model::Project& p) { p.environments = {{"env-a", "Test", {}}, {"env-b", "", {}}}; });
    EXPECT_FALSE(select->isHidden());
    EXPECT_EQ(select->toolTip(), QStringLiteral("Active environment"));
    // The first item stands for no environment, so environment i is item i + 1: "env-b", at index
    // 1, is item 2.
    ASSERT_EQ(select->count(), 3);
    EXPECT_EQ(select->itemText(0), QStringLiteral("No environment"));
    EXPECT_EQ(select->itemText(1), QStringLiteral("Test"));
    EXPECT_EQ(select->itemText(2), QStringLiteral("(unnamed)"));
    EXPECT_EQ(select->currentIndex(), 0);

    struct Case {
        int chosen;
        std::optional<std::string> active;
    };
    // The order starts away from the current item 0, so each step really changes the active
    // environment.
    for (const Case& c : {Case{2, "env-b"}, Case{1, "env-a"}, Case{0, std::nullopt}}) {
        SCOPED_TRACE(c.chosen);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
        // sends the signal itself.
        select->setCurrentIndex(c.chosen);
        Q_EMIT select->activated(c.chosen);
        EXPECT_EQ(stores.workspace->activeEnvironment(projectId), c.active);
    }
    // It follows changes made elsewhere: the project view's toggle, a rename.
    QTest::mouseClick(inEnvironment<QPushButton>(1, "envToggle"), Qt::LeftButton);
    EXPECT_EQ(select->currentIndex(), 2);
    edit([](model::Project& p) { p.environments[1].name = "Prod"; });
    EXPECT_EQ(select->itemText(2), QStringLiteral("Prod"));
    EXPECT_EQ(select->currentIndex(), 2);
    edit([](model::Project& p) { p.environments.clear(); });
    EXPECT_TRUE(select->isHidden());
}

// The signal is emitted in place of the editor's own input, which isolates the link from editor to
// project. An empty optional means that the project has no default authentication.
TEST_F(ProjectViewTest, defaultAuthenticationIsWrittenToTheProject) {
    auto* editor = view->findChild<AuthEditor*>(QStringLiteral("projectAuth"));
    ASSERT_NE(editor, nullptr);
    model::AuthSettings bearer;
    bearer.type = model::AuthType::Bearer;
    bearer.token = "${token}";
    Q_EMIT editor->authChanged(bearer);
    EXPECT_EQ(project().auth, bearer);
    Q_EMIT editor->authChanged(std::nullopt);
    EXPECT_EQ(project().auth, std::nullopt);

    // A change made elsewhere reaches the editor.
    edit([&](model::Project& p) { p.auth = bearer; });
    EXPECT_EQ(editor->auth(), bearer);
}

// The project's TLS record exists only while at least one of its four fields has text.
TEST_F(ProjectViewTest, tlsSectionEditsTheProjectsTlsSettings) {
    auto* editor = view->findChild<TlsEditor*>(QStringLiteral("projectTls"));
    ASSERT_NE(editor, nullptr);
    auto field = [&](const char* name) { return editor->findChild<QLineEdit*>(QLatin1String(name)); };
    for (const char* name : {"tlsCaFile", "tlsCertFile", "tlsKeyFile", "tlsKeyPassword"})
        ASSERT_NE(field(name), nullptr) << name;
    EXPECT_EQ(field("tlsKeyPassword")->echoMode(), QLineEdit::Password);
    auto* reveal = editor->findChild<QToolButton*>(QStringLiteral("tlsRevealPassword"));
    ASSERT_NE(reveal, nullptr);
    reveal->click();
    EXPECT_EQ(field("tlsKeyPassword")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(reveal->text(), QStringLiteral("Hide"));
    reveal->click();
    EXPECT_EQ(field("tlsKeyPassword")->echoMode(), QLineEdit::Password);
    // Showing and hiding the password is a matter of the view and leaves the project alone.
    EXPECT_EQ(project().tls, std::nullopt);

    // Typing creates the record; the field keeps its undo history, so Ctrl+Z takes the edit back.
    QLineEdit* certFile = field("tlsCertFile");
    certFile->setFocus();
    QTest::keyClicks(certFile, QStringLiteral("client.p12"));
    // The four values stand in the order of the fields listed above: CA file, certificate file,
    // key file, key password.
    EXPECT_EQ(project().tls, (model::TlsSettings{"", "client.p12", "", ""}));
    EXPECT_TRUE(stores.workspace->entry(projectId)->dirty);
    QTest::keyClicks(field("tlsKeyPassword"), QStringLiteral("${#Env#p12}"));
    EXPECT_EQ(project().tls, (model::TlsSettings{"", "client.p12", "", "${#Env#p12}"}));
    // (Qt keeps no undo history in a password field.)
    field("tlsKeyPassword")->selectAll();
    QTest::keyClick(field("tlsKeyPassword"), Qt::Key_Backspace);
    EXPECT_EQ(project().tls, (model::TlsSettings{"", "client.p12", "", ""}));
    // How many characters one undo takes back is up to QLineEdit. "client.p12" has ten, so twenty
    // rounds are plenty, and the bound ends the loop if undo does nothing.
    for (int i = 0; i < 20 && !certFile->text().isEmpty(); ++i)
        QTest::keyClick(certFile, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(project().tls, std::nullopt) << "emptying every field removes the record";

    // A change made elsewhere reaches the fields.
    const model::TlsSettings company{"/etc/company/ca.pem", "/home/me/me.pem", "/home/me/me.key", ""};
    edit([&](model::Project& p) { p.tls = company; });
    EXPECT_EQ(editor->tls(), company);
    EXPECT_EQ(field("tlsCaFile")->text(), QStringLiteral("/etc/company/ca.pem"));
    EXPECT_EQ(field("tlsKeyFile")->text(), QStringLiteral("/home/me/me.key"));
    // Without a record the fields are emptied, not left with the last values.
    edit([&](model::Project& p) { p.tls.reset(); });
    EXPECT_TRUE(field("tlsCaFile")->text().isEmpty());
}

TEST_F(ProjectViewTest, showsTheFileOrThatTheProjectIsNotSaved) {
    auto* path = view->findChild<QLabel*>(QStringLiteral("projectPath"));
    ASSERT_NE(path, nullptr);
    // The shortcut's spelling comes from the bridge, so the expected text does not depend on the
    // platform.
    EXPECT_EQ(path->text(), QStringLiteral("Not saved yet · ") + qs(stores.bridge->joinKeys("Mod+S")));

    edit([](model::Project& p) {
        model::Interface iface;
        iface.id = "if-1";
        model::Operation operation;
        operation.id = "op-1";
        // One interface with one operation and two requests gives the counts 1, 1 and 2; kinds the
        // project lacks show a 0 and not an empty label.
        operation.requests.resize(2);
        operation.requests[0].id = "r-1";
        operation.requests[1].id = "r-2";
        iface.operations = {operation};
        p.interfaces = {iface};
    });
    const std::pair<const char*, QString> expected[] = {{"interfaces", QStringLiteral("1")},
                                                        {"operations", QStringLiteral("1")},
                                                        {"requests", QStringLiteral("2")},
                                                        {"restRequests", QStringLiteral("0")},
                                                        {"testCases", QStringLiteral("0")}};
    for (const auto& [kind, number] : expected) {
        SCOPED_TRACE(kind);
        auto* label = view->findChild<QLabel*>(QStringLiteral("stat:%1").arg(QLatin1String(kind)));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), number);
    }
}

}  // namespace
}  // namespace quillmar::ui
