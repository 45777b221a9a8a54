/*
 * Builds the list of names offered for a placeholder, narrows it by a filter and yields the text
 * to insert. The snapshot's maps are flattened in a fixed scope order, which filtering keeps.
 */
#include "PlaceholderCompletion.h"

#include "TreeRows.h"

namespace quillmar::model {
namespace {

void appendScope(std::vector<PlaceholderEntry>& entries, const ValueMap& values, const char* scope,
                 const char* scopeKey) {
    for (const auto& [name, value] : values) {
        // An empty name would give an expression such as "#Project#" that names nothing, so it is
        // left out.
        if (name.empty()) continue;
        entries.push_back(PlaceholderEntry{std::string("#") + scope + "#" + name, scopeKey, value});
    }
}

}  // namespace

std::vector<PlaceholderEntry> placeholderEntries(const ExpansionSnapshot& snapshot) {
    std::vector<PlaceholderEntry> entries;
    appendScope(entries, snapshot.scopes.TestCase, "TestCase", "scope.testCase");
    appendScope(entries, snapshot.scopes.TestSuite, "TestSuite", "scope.testSuite");
    appendScope(entries, snapshot.scopes.Project, "Project", "scope.project");
    appendScope(entries, snapshot.system, "System", "scope.system");
    appendScope(entries, snapshot.env, "Env", "scope.env");
    return entries;
}

std::vector<PlaceholderEntry> completionEntries(const ExpansionSnapshot& snapshot) {
    std::vector<PlaceholderEntry> entries = placeholderEntries(snapshot);
    entries.push_back(PlaceholderEntry{"=", "", ""});
    return entries;
}

std::vector<PlaceholderEntry> filterPlaceholderEntries(const std::vector<PlaceholderEntry>& entries,
                                                       const std::string& filter) {
    // Folded once before the loop, as the same text is compared with every entry.
    const std::string folded = foldCase(filter);
    std::vector<PlaceholderEntry> kept;
    for (const auto& entry : entries) {
        if (containsFolded(entry.expression, folded)) kept.push_back(entry);
    }
    return kept;
}

std::string completionText(const PlaceholderEntry& entry, char nextCharacter) {
    // Before '}' the entry "#Env#HOME" is inserted as it stands; before any other character it
    // becomes "#Env#HOME}".
    return nextCharacter == '}' ? entry.expression : entry.expression + "}";
}

}  // namespace quillmar::model
