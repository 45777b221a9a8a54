/*
 * Checks the helpers around named properties: building the value map of a scope, laying an
 * environment over the project, remembering the chosen environment per project, and judging,
 * suggesting, shortening and numbering names and texts. The scope helpers are given a small local
 * record type. The stored choice is tested through a settings store in memory that two objects
 * share, including a change made behind the first one's back.
 */
#include "model/PropertyScopes.h"

#include <gtest/gtest.h>

namespace quillmar::model {
namespace {

// The scope functions are templates, so a list of a type that the model does not know is enough,
// as long as its items have a name and a value.
struct Prop {
    std::string name;
    std::string value;
};
using Props = std::vector<Prop>;

TEST(PropertyScopesTest, buildsScopesSkippingEmptyNamesWithLaterEntriesWinning) {
    const Props project = {{"host", "a"}, {"", "ignored"}, {"port", "1"}, {"host", "b"}};
    EXPECT_EQ(scopeValues(project), (ValueMap{{"host", "b"}, {"port", "1"}}));

    const Props environment = {{"host", "staging"}, {"extra", "x"}, {"", "y"}};
    EXPECT_EQ(projectScopeValues(project, &environment),
              (ValueMap{{"host", "staging"}, {"port", "1"}, {"extra", "x"}}));
    // The template argument is spelled out because a null pointer gives the compiler no list type
    // to deduce.
    EXPECT_EQ(projectScopeValues<Props>(project, nullptr), (ValueMap{{"host", "b"}, {"port", "1"}}));
}

// Addresses are compared because the caller must get the list itself, not a copy, to change a
// property in the right place. A name that neither list holds belongs to the project.
TEST(PropertyScopesTest, propertyOwnerIsTheEnvironmentOnlyWhenItHoldsTheName) {
    Props project = {{"host", "a"}, {"port", "1"}};
    Props environment = {{"host", "staging"}};
    EXPECT_EQ(&propertyOwner(project, &environment, "host"), &environment);
    EXPECT_EQ(&propertyOwner(project, &environment, "port"), &project);
    EXPECT_EQ(&propertyOwner(project, &environment, "new"), &project);
    EXPECT_EQ(&propertyOwner<Props>(project, nullptr, "host"), &project);
}

TEST(PropertyScopesTest, activeEnvironmentIsStoredPerProject) {
    MemorySettingsStore store;
    ActiveEnvironments active(store);
    EXPECT_EQ(active.activeId("p1", {"e1"}), std::nullopt);

    active.setActive("p1", "e1");
    active.setActive("p2", "e9");
    // One settings key holds the choices of all projects as an object from project id to
    // environment id.
    EXPECT_EQ(store.value(activeEnvironmentKey), (nlohmann::json{{"p1", "e1"}, {"p2", "e9"}}));
    EXPECT_EQ(active.activeId("p1", {"e0", "e1"}), "e1");
    EXPECT_EQ(active.activeId("p2", {"e1"}), std::nullopt) << "an id the project lacks means no environment";
    // The stored id comes back without a check against the project's environments, unlike
    // activeId.
    EXPECT_EQ(active.storedId("p2"), "e9");

    active.setActive("p1", std::nullopt);
    EXPECT_EQ(store.value(activeEnvironmentKey), (nlohmann::json{{"p2", "e9"}}));

    // Another window wrote the key: entries gone there are dropped, the others taken over.
    store.setValue(activeEnvironmentKey, nlohmann::json{{"p3", "e3"}, {"bad", 5}});
    active.reload();
    // The entry bad holds a number instead of an id and is left out; p2 vanishes because the store
    // no longer has it.
    EXPECT_EQ(active.entries(), (ValueMap{{"p3", "e3"}}));

    // Another store object sees the same choice.
    ActiveEnvironments other(store);
    EXPECT_EQ(other.activeId("p3", {"e3"}), "e3");
}

// Blanks, line breaks, #, $ and braces are refused, several of which have a meaning inside
// placeholders. Letters beyond ASCII are fine.
TEST(PropertyScopesTest, checksExtractedPropertyNames) {
    const std::pair<const char*, bool> cases[] = {
        {"token", true}, {"a.b-c_d", true}, {"Größe", true},        {"", false},
        {"a b", false},  {"a\tb", false},   {"#Project", false},    {"a{", false},
        {"b}", false},   {"$x", false},     {"line\nbreak", false},
    };
    for (const auto& [name, valid] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(isValidPropertyName(name), valid);
    }
}

// The limit counts characters, not bytes, and includes the ellipsis: 61 letters cut to 60 become
// 59 plus the ellipsis.
TEST(PropertyScopesTest, cutsLongValuesByCharacters) {
    EXPECT_EQ(cutText("short", 60), "short");
    EXPECT_EQ(cutText(std::string(60, 'x'), 60), std::string(60, 'x'));
    // Built with append: GCC 12 reports a false out-of-bounds copy for string + literal here.
    std::string cut(59, 'x');
    cut.append("…");
    EXPECT_EQ(cutText(std::string(61, 'x'), 60), cut);
    EXPECT_EQ(cutText("äöüäöü", 4), "äöü…");
}

// The key or tag must end right before the selection, so a key already followed by its value gives
// no name. A namespace prefix is dropped.
TEST(PropertyScopesTest, suggestsANameFromTheTextBeforeTheSelection) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(  "userId": ")", "userId"},
        {R"({"a": 1, "name":")", "name"},
        {"<ns:City>", "City"},
        {R"(<item id="3">)", "item"},
        {"<br/>", ""},
        {"plain text ", ""},
        {R"("key": 1)", ""},
    };
    for (const auto& [line, name] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(suggestedPropertyName(line), name);
    }
}

// Numbering starts at 2 and takes the first gap, so 3 is chosen although 4 is in use.
TEST(PropertyScopesTest, makesNamesUnique) {
    EXPECT_EQ(uniqueName("Request", {}), "Request");
    EXPECT_EQ(uniqueName("Request", {"Request"}), "Request 2");
    EXPECT_EQ(uniqueName("Request", {"Request", "Request 2", "Request 4"}), "Request 3");
}

}  // namespace
}  // namespace quillmar::model
