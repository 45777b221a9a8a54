/*
 * Drives the workspace's property dialogs, which edit a project property or extract a selected
 * text into a property of a project, suite or case, and then the choice of the active environment.
 * Answers are queued on the scripted dialogs before the call that uses them and are consumed in
 * order; a dialog without one counts as escaped. After the awaited call the tests compare the
 * returned value, the recorded dialogs and notices, and the project's data. Table tests clear the
 * records they check, so that each case sees only its own.
 */
#include "model/Workspace.h"
#include "model/PropertyScopes.h"

#include "RichWorkspaceFixture.h"
#include "support/Await.h"

#include <gtest/gtest.h>

namespace quillmar::model {
namespace {

using ::quillmar::test::await;

// The rich project has the project properties baseUrl (http://localhost:8080), an unnamed one and
// leer (empty); suite-1 has run = 1; case-1 has orderId (empty). Environment Test overrides baseUrl.
class WorkspacePropertiesTest : public RichWorkspaceTest {
protected:
    // Looked up through the project on each call, so a test sees the state after the latest edit
    // and keeps no reference across one.
    const TestSuite& suite() const { return project().testSuites.at(0); }
    const TestCase& testCase() const { return suite().testCases.at(0); }

    // Waits for the dialogs to finish, so their answers must be queued beforehand. An empty
    // optional means that no property was extracted. The defaults suit tests that care only about
    // the name or the scope.
    std::optional<std::string> extract(Workspace::PropertyContext context, const char* value = "selected",
                                       const char* suggested = "") {
        return await(workspace->extractProperty(std::move(context), value, suggested));
    }
    // The three ids are project, suite and case; a missing one removes that scope from the choice.
    Workspace::PropertyContext projectOnly() const { return {projectId, std::nullopt, std::nullopt}; }
    Workspace::PropertyContext withCase() const { return {projectId, "suite-1", "case-1"}; }

    // Gives nullptr for a missing key, which is how the tests show that a form has no scope field.
    // The pointer refers into the given dialog and is good only while the recorded dialogs stay
    // unchanged.
    static const DialogField* field(const DialogRequest& dialog, const std::string& key) {
        for (const DialogField& candidate : dialog.fields) {
            if (candidate.key == key) return &candidate;
        }
        return nullptr;
    }
    std::vector<std::string> noticeTexts() const {
        std::vector<std::string> texts;
        for (const auto& notice : dialogs.notices) texts.push_back(notice.text);
        return texts;
    }
};

TEST_F(WorkspacePropertiesTest, editProjectPropertyChangesOrCreatesAProjectProperty) {
    struct Case {
        const char* name;
        const char* property;
        std::optional<std::string> answer;  // nothing: cancelled
        const char* title;
        const char* shownValue;
        const char* confirm;
        const char* notice;  // empty: none
        std::vector<Property> after;
    };
    // The expected lists are compared in order: a change keeps its place at index 0, where baseUrl
    // stands, and a new property goes to the end.
    const std::vector<Property> before = test::richProject().properties;
    std::vector<Property> changed = before;
    changed[0].value = "http://other";
    std::vector<Property> created = before;
    created.push_back({"token", "abc"});
    const Case cases[] = {
        {"change", "baseUrl", std::string("http://other"), "Change property “baseUrl”",
         "http://localhost:8080", "Change", "Property “baseUrl” changed", changed},
        {"create", "token", std::string("abc"), "Create property “token”", "", "Create",
         "Property “token” created", created},
        {"an empty value counts as existing", "leer", std::string(""), "Change property “leer”", "", "Change",
         "Property “leer” changed", before},
        {"cancel", "baseUrl", std::nullopt, "Change property “baseUrl”", "http://localhost:8080", "Change",
         "", before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the original properties, since the cases before it may have
        // changed or added one.
        ASSERT_TRUE(
            workspace->edit(projectId, [&](const EditableNode& node) { node.project->properties = before; }));
        dialogs.asked.clear();
        dialogs.notices.clear();
        // Without a queued answer the prompt is escaped, which is the cancel case.
        if (c.answer) dialogs.answer(kFormConfirmValue, {{kPromptFieldKey, *c.answer}});

        // True means confirmed, not modified: the case that confirms leer with its old empty value
        // also returns true and gets its notice.
        EXPECT_EQ(await(workspace->editProjectProperty(projectId, c.property)), c.answer.has_value());
        ASSERT_EQ(dialogs.asked.size(), 1u);
        const DialogRequest& asked = dialogs.asked[0];
        // The title and the confirm button depend on whether the name exists, not on whether its
        // value is filled, so leer gets Change and token gets Create.
        EXPECT_EQ(asked.title, c.title);
        EXPECT_EQ(asked.message, "Value of the project property:");
        ASSERT_EQ(asked.fields.size(), 1u);
        EXPECT_EQ(asked.fields[0].label, "Value");
        EXPECT_EQ(asked.fields[0].value, c.shownValue);
        EXPECT_EQ(asked.buttons.at(0).label, c.confirm);
        EXPECT_EQ(project().properties, c.after);
        EXPECT_EQ(project().environments, test::richProject().environments);  // never an environment
        if (*c.notice) {
            EXPECT_EQ(noticeTexts(), std::vector<std::string>{c.notice});
        } else {
            EXPECT_TRUE(dialogs.notices.empty());
        }
    }
    // An unknown project id ends in false.
    EXPECT_FALSE(await(workspace->editProjectProperty("no project", "x")));
}

TEST_F(WorkspacePropertiesTest, editingToTheSameValueLeavesTheProjectClean) {
    // The fixture's project is new and so already dirty: count the changes instead.
    int changes = 0;
    QObject::connect(workspace.get(), &Workspace::projectChanged, [&] { ++changes; });
    dialogs.answer(kFormConfirmValue, {{kPromptFieldKey, "http://localhost:8080"}});
    // To the user this looks like a real change, with a true result and the usual notice; only the
    // missing change signal tells the two apart.
    EXPECT_TRUE(await(workspace->editProjectProperty(projectId, "baseUrl")));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(noticeTexts(), std::vector<std::string>{"Property “baseUrl” changed"});
}

TEST_F(WorkspacePropertiesTest, extractAppendsToTheProjectAndReturnsThePlaceholderExpression) {
    // The answer replaces the suggested name only, so the value stays the selected text. The
    // blanks around the name are trimmed before it is stored and before the expression is built.
    dialogs.answer(kFormConfirmValue, {{"name", "  host  "}});
    // The result is the bare expression; the enclosing ${ } is not part of it.
    EXPECT_EQ(extract(projectOnly(), "shop.example", "suggested"), "#Project#host");

    ASSERT_EQ(dialogs.asked.size(), 1u);
    const DialogRequest& form = dialogs.asked[0];
    EXPECT_EQ(form.title, "Extract property");
    EXPECT_EQ(form.message,
              "The selected text becomes the value of a property and is replaced by its placeholder.");
    ASSERT_EQ(form.fields.size(), 2u);  // no scope choice with a single scope
    EXPECT_EQ(form.fields[0].key, "name");
    EXPECT_EQ(form.fields[0].label, "Name");
    EXPECT_EQ(form.fields[0].placeholder, "Property name");
    EXPECT_EQ(form.fields[0].value, "suggested");
    EXPECT_EQ(form.fields[1].key, "value");
    EXPECT_EQ(form.fields[1].label, "Value");
    EXPECT_EQ(form.fields[1].value, "shop.example");
    EXPECT_EQ(form.buttons.at(0).label, "Create");

    EXPECT_EQ(project().properties.back(), (Property{"host", "shop.example"}));
    // One more than before, so the property was added and no existing one was replaced.
    EXPECT_EQ(project().properties.size(), test::richProject().properties.size() + 1);
    // German in both languages.
    EXPECT_EQ(noticeTexts(), std::vector<std::string>{"Property „host“ angelegt (Project)"});
}

// Each id in the context has to resolve to a node of the right kind to count as a scope. In the
// last case "gone" is nothing and if-1 is no test case, so just the project remains and the form
// has no scope field.
TEST_F(WorkspacePropertiesTest, extractOffersTheScopesOfTheContext) {
    struct Case {
        const char* name;
        Workspace::PropertyContext context;
        std::vector<std::string> scopes;
    };
    const Case cases[] = {
        {"project only", {projectId, std::nullopt, std::nullopt}, {}},
        {"suite", {projectId, std::string("suite-1"), std::nullopt}, {"Project", "TestSuite"}},
        {"suite and case",
         {projectId, std::string("suite-1"), std::string("case-1")},
         {"Project", "TestSuite", "TestCase"}},
        {"unknown ids are no scopes", {projectId, std::string("gone"), std::string("if-1")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.asked.clear();
        // No answer is queued, so the form is recorded and then escaped; that is enough to inspect
        // its fields.
        EXPECT_FALSE(extract(c.context));  // cancelled
        ASSERT_EQ(dialogs.asked.size(), 1u);
        const DialogField* scope = field(dialogs.asked[0], "scope");
        if (c.scopes.empty()) {
            EXPECT_FALSE(scope);
            continue;
        }
        ASSERT_TRUE(scope);
        EXPECT_EQ(scope->label, "Scope");
        // The project is preselected even when the context reaches down to a suite or case.
        EXPECT_EQ(scope->value, "Project");
        // The option values are the names used in the placeholder expression, while the labels
        // checked below are the texts shown to the user.
        std::vector<std::string> values;
        for (const DialogOption& option : scope->options) values.push_back(option.value);
        EXPECT_EQ(values, c.scopes);
        EXPECT_EQ(scope->options[0].label, "Project");
        EXPECT_EQ(scope->options[1].label, "Test suite");
    }
    // The fixture's project lives under its own id, so the freshly built one takes that id before
    // the two are compared. Equality shows that none of the cancelled forms left a trace.
    Project rich = test::richProject();
    rich.id = projectId;
    EXPECT_EQ(project(), rich);
}

TEST_F(WorkspacePropertiesTest, extractStoresInTheChosenScope) {
    struct Case {
        const char* scope;
        const char* expression;
        const char* notice;
    };
    const Case cases[] = {
        {"TestCase", "#TestCase#n1", "Property „n1“ angelegt (Test case)"},
        {"TestSuite", "#TestSuite#n2", "Property „n2“ angelegt (Test suite)"},
        {"Project", "#Project#n3", "Property „n3“ angelegt (Project)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        // A new name for each case, n1 to n3 in table order, so that none of them meets an
        // existing property and brings up the overwrite question.
        const std::string name = "n" + std::to_string(++n);
        dialogs.notices.clear();
        dialogs.answer(kFormConfirmValue, {{"name", name}, {"value", "v"}, {"scope", c.scope}});
        EXPECT_EQ(extract(withCase()), c.expression);
        EXPECT_EQ(noticeTexts(), std::vector<std::string>{c.notice});
    }
    // The project is not reset between the cases, so all three properties are still there and each
    // must be the last one of its own scope.
    EXPECT_EQ(testCase().properties.back(), (Property{"n1", "v"}));
    EXPECT_EQ(suite().properties.back(), (Property{"n2", "v"}));
    EXPECT_EQ(project().properties.back(), (Property{"n3", "v"}));
}

// Each bad name brings the form back, so five queued answers make five forms. What an answer does
// not mention keeps what was entered before, which is how "edited" and TestSuite from the first
// answer survive to the end.
TEST_F(WorkspacePropertiesTest, extractAsksAgainAfterABadNameWithTheEnteredValues) {
    dialogs.answer(kFormConfirmValue, {{"name", "a b"}, {"value", "edited"}, {"scope", "TestSuite"}});
    dialogs.answer(kFormConfirmValue, {{"name", "x#y"}});
    dialogs.answer(kFormConfirmValue, {{"name", "   "}});
    dialogs.answer(kFormConfirmValue, {{"name", "${a}"}});
    dialogs.answer(kFormConfirmValue, {{"name", " good "}});
    EXPECT_EQ(extract(withCase(), "original", "start"), "#TestSuite#good");

    ASSERT_EQ(dialogs.asked.size(), 5u);
    // The first form shows the arguments of the call; the later ones show what was last entered,
    // even when that was the rejected name.
    EXPECT_EQ(field(dialogs.asked[0], "name")->value, "start");
    EXPECT_EQ(field(dialogs.asked[0], "value")->value, "original");
    EXPECT_EQ(field(dialogs.asked[1], "name")->value, "a b");
    // The second form has the edited value, not the original selection.
    EXPECT_EQ(field(dialogs.asked[1], "value")->value, "edited");
    EXPECT_EQ(field(dialogs.asked[1], "scope")->value, "TestSuite");
    EXPECT_EQ(field(dialogs.asked[2], "name")->value, "x#y");
    EXPECT_EQ(field(dialogs.asked[4], "name")->value, "${a}");
    const std::string badName = "Please enter a name without spaces and without # { } $.";
    // Four rejections and the final success notice; the loop therefore stops before the fifth.
    ASSERT_EQ(dialogs.notices.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(dialogs.notices[i].kind, NoticeKind::Error);
        EXPECT_EQ(dialogs.notices[i].text, badName);
    }
    // The trimmed name from the last answer meets the value and the scope from the first.
    EXPECT_EQ(suite().properties.back(), (Property{"good", "edited"}));
}

TEST_F(WorkspacePropertiesTest, extractCancelledReturnsNothingAndChangesNothing) {
    int changes = 0;
    QObject::connect(workspace.get(), &Workspace::projectChanged, [&] { ++changes; });
    // The cancel button wins over a valid name that has already been typed.
    dialogs.answer(kFormCancelValue, {{"name", "fine"}});
    EXPECT_FALSE(extract(withCase()));
    // Escape on the form (no scripted answer) cancels as well.
    EXPECT_FALSE(extract(projectOnly()));
    // A bad name followed by cancel.
    dialogs.answer(kFormConfirmValue, {{"name", "a$"}});
    dialogs.answer(kFormCancelValue);
    EXPECT_FALSE(extract(projectOnly()));
    // The count spans all the cancelled attempts above.
    EXPECT_EQ(changes, 0);
    // An unknown project gives the same empty result as a cancelled form.
    EXPECT_FALSE(extract({"no project", std::nullopt, std::nullopt}));
}

// The sequence is form, then question, then possibly the form again. Overwriting and cancelling
// end it after two dialogs, while "other name" leads to a third where a free name is given.
TEST_F(WorkspacePropertiesTest, extractOfAnExistingNameAsksWhatToDo) {
    struct Case {
        const char* name;
        std::optional<std::string> question;  // the answer to the question; nothing: Escape
        std::optional<std::string> result;
        bool formAgain;
        std::vector<Property> projectAfter;
    };
    const std::vector<Property> before = test::richProject().properties;
    // Overwriting changes the entry in place at index 0; choosing another name leaves baseUrl
    // alone and appends.
    std::vector<Property> overwritten = before;
    overwritten[0].value = "selected";
    std::vector<Property> renamed = before;
    renamed.push_back({"fresh", "selected"});
    const Case cases[] = {
        {"overwrite", std::string("overwrite"), std::string("#Project#baseUrl"), false, overwritten},
        {"cancel", std::string("cancel"), std::nullopt, false, before},
        {"other name", std::string("otherName"), std::string("#Project#fresh"), true, renamed},
        {"Escape means other name", std::nullopt, std::string("#Project#fresh"), true, renamed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            workspace->edit(projectId, [&](const EditableNode& node) { node.project->properties = before; }));
        dialogs.asked.clear();
        dialogs.notices.clear();
        dialogs.answer(kFormConfirmValue, {{"name", "baseUrl"}});
        if (c.question) {
            dialogs.answer(*c.question);
        } else {
            // Escape has to be queued explicitly here. With nothing in its place, the answer meant
            // for the second form would be used for the question.
            dialogs.escape();
        }
        if (c.formAgain) dialogs.answer(kFormConfirmValue, {{"name", "fresh"}});

        EXPECT_EQ(extract(projectOnly()), c.result);
        ASSERT_EQ(dialogs.asked.size(), c.formAgain ? 3u : 2u);
        EXPECT_EQ(dialogs.unansweredCount(), 0u);
        const DialogRequest& question = dialogs.asked[1];
        EXPECT_EQ(question.title, "Property “baseUrl” exists");
        EXPECT_EQ(question.message,
                  "The property already exists with the value http://localhost:8080. Overwrite it?");
        ASSERT_EQ(question.buttons.size(), 3u);
        EXPECT_EQ(question.buttons[0].label, "Overwrite");
        EXPECT_EQ(question.buttons[0].style, ButtonStyle::Danger);
        EXPECT_EQ(question.buttons[1].label, "Other name");
        EXPECT_EQ(question.buttons[2].label, "Cancel");
        // Escape on the question goes back to the form and does not end the extraction, so what
        // was typed is not lost.
        EXPECT_EQ(escapeValue(question), "otherName");
        EXPECT_EQ(project().properties, c.projectAfter);
        if (c.formAgain) {
            EXPECT_EQ(field(dialogs.asked[2], "name")->value, "baseUrl");  // back with the entered values
        }
        // A notice appears only when a property was written.
        EXPECT_EQ(dialogs.notices.size(), c.result ? 1u : 0u);
    }
}

// An existing property with an empty value still counts as taken, so the question is asked, with
// "(empty)" standing in for the value.
TEST_F(WorkspacePropertiesTest, extractOfAnExistingEmptyValueNamesItEmpty) {
    dialogs.answer(kFormConfirmValue, {{"name", "orderId"}, {"scope", "TestCase"}});
    dialogs.answer("overwrite");
    EXPECT_EQ(extract(withCase(), "42"), "#TestCase#orderId");
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1].message, "The property already exists with the value (empty). Overwrite it?");
    // Still a single property: the empty value was overwritten in place by the selection.
    EXPECT_EQ(testCase().properties, (std::vector<Property>{{"orderId", "42"}}));
}

TEST_F(WorkspacePropertiesTest, extractHintsWhileTypingWhenTheChosenScopeHasTheName) {
    // Longer than the hint shows: the expected text below is 59 characters and an ellipsis, 60 in
    // all.
    const std::string longValue(70, 'x');
    ASSERT_TRUE(workspace->edit(projectId, [&](const EditableNode& node) {
        node.project->properties.push_back({"long", longValue});
    }));
    // The scripted dialog shows the hint for the values it answers with.
    dialogs.answer(kFormCancelValue, {{"name", "baseUrl"}});
    EXPECT_FALSE(extract(withCase()));
    ASSERT_EQ(dialogs.hints.size(), 1u);
    EXPECT_EQ(dialogs.hints[0],
              (std::map<std::string, std::string>{
                  {"name", "Project already has this name (value: http://localhost:8080)."}}));

    // The hint is a function held by the field. No dialog opens after this point, so the pointer
    // into the recorded form stays good for the loop.
    const DialogField* name = field(dialogs.asked[0], "name");
    ASSERT_TRUE(name && name->hint);
    struct Case {
        FormValues values;
        std::optional<std::string> hint;
    };
    // The hint works on the values currently in the form. It trims the name, looks only in the
    // chosen scope (run belongs to the suite, so Project gives nothing) and falls back to the
    // project when no scope is given.
    const Case cases[] = {
        {{{"name", " run "}, {"scope", "TestSuite"}}, "Test suite already has this name (value: 1)."},
        {{{"name", "run"}, {"scope", "Project"}}, std::nullopt},
        {{{"name", "orderId"}, {"scope", "TestCase"}}, "Test case already has this name (value: )."},
        {{{"name", "long"}, {"scope", "Project"}},
         "Project already has this name (value: " + std::string(59, 'x') + "…)."},
        {{{"name", "baseUrl"}}, "Project already has this name (value: http://localhost:8080)."},
        {{{"name", ""}, {"scope", "Project"}}, std::nullopt},
        {{{"name", "Baseurl"}, {"scope", "Project"}}, std::nullopt},  // names are case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.at("name"));
        EXPECT_EQ(name->hint(c.values), c.hint);
    }
    // Only the name can clash, so the value field has no hint function.
    EXPECT_FALSE(field(dialogs.asked[0], "value")->hint);
}

TEST_F(WorkspacePropertiesTest, activeEnvironmentIsStoredAnnouncedAndOnlyValidWhileItExists) {
    std::vector<std::string> announced;
    QObject::connect(workspace.get(), &Workspace::activeEnvironmentChanged, workspace.get(),
                     [&](const std::string& id) { announced.push_back(id); });
    EXPECT_EQ(workspace->activeEnvironment(projectId), std::nullopt);

    // The signal carries the id of the project whose choice changed, not that of the environment.
    workspace->setActiveEnvironment(projectId, std::string("env-2"));
    EXPECT_EQ(workspace->activeEnvironment(projectId), "env-2");
    // One object holds the choices, keyed by project id.
    EXPECT_EQ(settings.value(activeEnvironmentKey), (nlohmann::json{{projectId, "env-2"}}));
    EXPECT_EQ(announced, std::vector<std::string>{projectId});

    // A stored choice of an environment the project no longer has is no active environment.
    ASSERT_TRUE(workspace->edit(projectId, [](const EditableNode& node) { node.project->environments.pop_back(); }));
    EXPECT_EQ(workspace->activeEnvironment(projectId), std::nullopt);

    workspace->setActiveEnvironment(projectId, std::nullopt);
    // Clearing the choice removes the project's key and leaves an empty object, not a null entry.
    EXPECT_EQ(settings.value(activeEnvironmentKey), nlohmann::json::object());
    // One signal for each call of the setter; removing the environment by an edit added none.
    EXPECT_EQ(announced.size(), 2u);
    EXPECT_EQ(workspace->activeEnvironment("no-such-project"), std::nullopt);
}

}  // namespace
}  // namespace quillmar::model
