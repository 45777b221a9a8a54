/*
 * Replaces ${...} placeholders in text with values from a snapshot, collecting names that had no
 * value and error messages along the way. A batch first cuts the environment down to names its
 * texts and values mention, then either expands in place or goes to a client that can run scripts,
 * with in-place expansion as the fallback. Each in-place text gets its own Expander, whose
 * expandAt finds placeholders and whose resolve fetches their values; the two call each other
 * until a depth limit stops them. The installed client pointer is the one piece of state shared
 * between calls.
 */
#include "PropertyExpansion.h"

#include <algorithm>
#include <utility>

namespace quillmar::model {
namespace {

// Position of the closing brace of the placeholder whose expression starts at from, if any.
std::optional<std::size_t> placeholderEnd(std::string_view text, std::size_t from) {
    // A leading '=' marks a script, where quoted braces must not count towards nesting. In a plain
    // name quotes are ordinary characters.
    const bool script = from < text.size() && text[from] == '=';
    int open = 0;
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == '\\') {
                // Steps over the escaped character, so \" inside a string does not end it.
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (script && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == '{') {
            ++open;
        } else if (c == '}') {
            // For a_${b}} the inner '{' raises open to 1 and its '}' brings it back to 0, so the
            // last brace is the one returned.
            if (open == 0) return i;
            --open;
        }
    }
    // Also reached when a script's string literal is never closed, since its quote swallows every
    // later brace.
    return std::nullopt;
}

std::optional<std::string> find(const ValueMap& map, std::string_view name) {
    const auto it = map.find(name);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// Looks the message up in the given language rather than the current one, and falls back to the
// ordinary text() lookup if that language's table lacks the key.
std::string textIn(Language language, std::string_view key, const MessageParams& params) {
    const auto& table = MessageCatalogue::instance().table(language);
    const auto it = table.find(std::string(key));
    if (it == table.end()) return text(key, params);
    return fillPlaceholders(it->second, params);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// One expansion of one input text: the placeholder walk and the lists the result collects.
class Expander {
public:
    Expander(const ExpansionSnapshot& snapshot, const InlineScriptRunner* runner, Language language)
        : m_snapshot(snapshot), m_runner(runner), m_language(language) {}

    // depth is 0 for the caller's text and grows by one for each value, nested name or
    // script-requested text expanded inside it.
    std::string expandAt(std::string_view text, int depth) {
        if (text.find("${") == std::string_view::npos) return std::string(text);
        std::string out;
        out.reserve(text.size());
        std::size_t pos = 0;
        while (true) {
            const std::size_t start = text.find("${", pos);
            if (start == std::string_view::npos) {
                out += text.substr(pos);
                break;
            }
            out += text.substr(pos, start - pos);
            const auto close = placeholderEnd(text, start + 2);
            if (!close) {
                // An unclosed placeholder stays as literal text, along with everything after it:
                // "x ${a ${b}" comes back unchanged.
                out += text.substr(start);
                break;
            }
            std::string expression(text.substr(start + 2, *close - start - 2));
            // A name may be built from other values, as in ${#Project#url_${#Project#stage}}.
            if (!expression.starts_with('=') && expression.find("${") != std::string::npos &&
                depth < maxExpansionDepth) {
                // With stage set to dev, the name above becomes #Project#url_dev before it is
                // looked up. Script source skips this step, so a ${ inside it reaches the runner
                // as written.
                expression = expandAt(expression, depth + 1);
            }
            out += resolve(expression, depth);
            pos = *close + 1;
        }
        return out;
    }

    // Moves the collected lists out, so call it once, after the last expandAt.
    ExpansionResult finish(std::string text) {
        return ExpansionResult{std::move(text), std::move(m_unresolved), std::move(m_errors)};
    }

private:
    std::string resolve(const std::string& expression, int depth) {
        if (expression.starts_with('=')) {
            // Without a usable runner a script counts as unresolved, not as an error, and leaves
            // nothing in the output.
            if (m_runner == nullptr || !*m_runner) {
                addUnresolved(expression);
                return {};
            }
            // Only scripts that expand further scripts through context.expand get this deep; without
            // this bound they could recurse until the stack runs out.
            if (depth > maxExpansionDepth) {
                m_errors.push_back(tooDeep(expression));
                return {};
            }
            // Text expanded on a script's behalf adds to the same unresolved and error lists. The
            // function captures this Expander, so it must not be kept after the runner returns.
            const ExpandFunction expandDeeper = [this, depth](const std::string& inner) {
                return expandAt(inner, depth + 1);
            };
            auto result = (*m_runner)(expression.substr(1), expandDeeper);
            if (!result) {
                m_errors.push_back("${" + expression + "}: " + result.error());
                return {};
            }
            // Script output is final: placeholders in it are not expanded again.
            return std::move(result).value();
        }
        auto value = lookUp(expression, m_snapshot);
        if (!value) {
            addUnresolved(expression);
            return {};
        }
        // This is what ends a value that refers to itself. At the limit the value goes out as it
        // stands, with an error beside it.
        if (depth >= maxExpansionDepth) {
            m_errors.push_back(tooDeep(expression));
            return std::move(*value);
        }
        return expandAt(*value, depth + 1);
    }

    std::string tooDeep(const std::string& expression) const {
        return textIn(m_language, "expansion.tooDeep", {{"expr", "${" + expression + "}"}});
    }

    // Lists a name once however often it is used, in order of first appearance.
    void addUnresolved(const std::string& expression) {
        if (std::find(m_unresolved.begin(), m_unresolved.end(), expression) == m_unresolved.end()) {
            m_unresolved.push_back(expression);
        }
    }

    // Borrowed, like the runner below, so both must outlive the Expander.
    const ExpansionSnapshot& m_snapshot;
    const InlineScriptRunner* m_runner;
    Language m_language;
    std::vector<std::string> m_unresolved;
    std::vector<std::string> m_errors;
};

// Searches for the bare marker instead of parsing placeholders, so names inside script source or
// nested placeholders are found too. "${#Env#HOME}" yields HOME; a name that runs into '$' or the
// end of the text is not collected.
void collectEnvNames(std::string_view text, std::vector<std::string>& names) {
    static constexpr std::string_view marker = "#Env#";
    std::size_t pos = text.find(marker);
    while (pos != std::string_view::npos) {
        const std::size_t nameStart = pos + marker.size();
        std::size_t j = nameStart;
        while (j < text.size() && text[j] != '}' && text[j] != '$') ++j;
        if (j > nameStart && j < text.size() && text[j] == '}') {
            names.emplace_back(text.substr(nameStart, j - nameStart));
        }
        pos = text.find(marker, nameStart);
    }
}

template <typename Visit>
void forEachSnapshotValue(const ExpansionSnapshot& snapshot, bool withSteps, Visit visit) {
    for (const ValueMap* map : {&snapshot.scopes.Project, &snapshot.scopes.TestSuite,
                                &snapshot.scopes.TestCase, &snapshot.scopes.Global, &snapshot.context}) {
        for (const auto& entry : *map) visit(entry.second);
    }
    if (withSteps) {
        for (const auto& entry : snapshot.steps) visit(entry.second);
    }
}

// Returns a reference to the pointer so that the setter can assign through it.
DynamicValueClient*& installedClient() {
    static DynamicValueClient* client = nullptr;
    return client;
}

}  // namespace

// Reports outermost placeholders only; a nested one stays inside its parent's expression. Offsets
// are half-open: "a${b}c" gives 1, 5 and "b".
std::vector<Placeholder> findPlaceholders(std::string_view text) {
    std::vector<Placeholder> found;
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = text.find("${", pos);
        if (start == std::string_view::npos) break;
        const auto close = placeholderEnd(text, start + 2);
        if (!close) break;
        found.push_back(
            Placeholder{start, *close + 1, std::string(text.substr(start + 2, *close - start - 2))});
        pos = *close + 1;
    }
    return found;
}

// Takes the expression without its ${ and }, and returns the raw value, unexpanded.
std::optional<std::string> lookUp(std::string_view expression, const ExpansionSnapshot& snapshot) {
    if (expression.starts_with('#')) {
        const std::size_t second = expression.find('#', 1);
        // #scope#name needs both hashes. The name is everything after the second one and may
        // itself contain '#'.
        if (second == std::string_view::npos) return std::nullopt;
        const std::string_view scope = expression.substr(1, second - 1);
        const std::string_view name = expression.substr(second + 1);
        const ValueMap* map = nullptr;
        if (scope == "Project") {
            map = &snapshot.scopes.Project;
        } else if (scope == "TestSuite") {
            map = &snapshot.scopes.TestSuite;
        } else if (scope == "TestCase") {
            map = &snapshot.scopes.TestCase;
        } else if (scope == "Global") {
            map = &snapshot.scopes.Global;
        } else if (scope == "System") {
            map = &snapshot.system;
        } else if (scope == "Env") {
            map = &snapshot.env;
        }
        if (map == nullptr) return std::nullopt;
        return find(*map, name);
    }
    // A '#' further in means a step value, keyed by the whole expression.
    if (expression.find('#') != std::string_view::npos) return find(snapshot.steps, expression);
    // For a bare name the first map holding it wins, even with an empty value, so context hides
    // TestCase, which hides TestSuite, and so on. System and Env values need their prefix.
    for (const ValueMap* map : {&snapshot.context, &snapshot.scopes.TestCase, &snapshot.scopes.TestSuite,
                                &snapshot.scopes.Project, &snapshot.scopes.Global}) {
        if (auto value = find(*map, expression)) return value;
    }
    return std::nullopt;
}

ExpansionResult expand(std::string_view text, const ExpansionSnapshot& snapshot,
                       const InlineScriptRunner* runner, std::optional<Language> language) {
    Expander expander(snapshot, runner, language.value_or(MessageCatalogue::instance().language()));
    std::string out = expander.expandAt(text, 0);
    return expander.finish(std::move(out));
}

ValueMap reachableEnvironment(const std::vector<std::string>& texts, const ExpansionSnapshot& snapshot) {
    std::vector<std::string> names;
    for (const auto& text : texts) collectEnvNames(text, names);
    forEachSnapshotValue(snapshot, true, [&](const std::string& value) { collectEnvNames(value, names); });
    ValueMap reduced;
    for (const auto& name : names) {
        // Names absent from the environment are dropped here and later show up as unresolved.
        if (const auto it = snapshot.env.find(name); it != snapshot.env.end()) reduced.insert(*it);
    }
    return reduced;
}

// A plain search for "${=", so a script in a value that no text refers to still counts.
bool batchNeedsScripts(const std::vector<std::string>& texts, const ExpansionSnapshot& snapshot) {
    const auto hasScript = [](const std::string& text) { return text.find("${=") != std::string::npos; };
    bool found = std::any_of(texts.begin(), texts.end(), hasScript);
    forEachSnapshotValue(snapshot, false,
                         [&](const std::string& value) { found = found || hasScript(value); });
    return found;
}

DynamicValueClient* dynamicValueClient() {
    return installedClient();
}

// Ownership stays with the caller, so the client must outlive its use here. Passing null makes
// later batches expand in place, without scripts.
void setDynamicValueClient(DynamicValueClient* client) {
    installedClient() = client;
}

std::vector<ExpansionResult> expandAllInPlace(const std::vector<std::string>& texts,
                                              const ExpansionSnapshot& snapshot,
                                              std::optional<std::string> replacementError) {
    std::vector<ExpansionResult> results;
    results.reserve(texts.size());
    for (const auto& text : texts) {
        results.push_back(expand(text, snapshot));
        // Replaces the errors of every result, including those that had none; text and unresolved
        // names are kept.
        if (replacementError) results.back().errors = {*replacementError};
    }
    return results;
}

// Arguments are taken by value because the coroutine still needs them after it suspends.
QCoro::Task<std::vector<ExpansionResult>> expandAll(std::vector<std::string> texts,
                                                    ExpansionSnapshot snapshot, DynamicValueClient* client) {
    // Must come before the snapshot is copied for the client, so that only the reduced environment
    // is handed over.
    snapshot.env = reachableEnvironment(texts, snapshot);
    if (client == nullptr || !batchNeedsScripts(texts, snapshot)) {
        co_return expandAllInPlace(texts, snapshot);
    }
    // The client gets copies because the originals are needed if the batch fails.
    std::vector<std::string> batchTexts = texts;
    ExpansionSnapshot batchSnapshot = snapshot;
    auto batch = client->runBatch(std::move(batchTexts), std::move(batchSnapshot));
    auto reply = co_await std::move(batch);
    // Results match texts by position, so a reply of a different size is treated as a failure.
    if (reply && reply->size() == texts.size()) co_return std::move(reply).value();
    std::string error = reply ? std::string() : reply.error();
    // Covers a reply of the wrong size, which carries no message, as well as a failure with an
    // empty one.
    if (error.empty()) error = text("common.unknownError");
    co_return expandAllInPlace(texts, snapshot, std::move(error));
}

QCoro::Task<std::vector<ExpansionResult>> expandAll(std::vector<std::string> texts,
                                                    ExpansionSnapshot snapshot) {
    auto batch = expandAll(std::move(texts), std::move(snapshot), dynamicValueClient());
    co_return co_await std::move(batch);
}

QCoro::Task<ExpansionResult> expandOne(std::string text, ExpansionSnapshot snapshot) {
    std::vector<std::string> texts;
    texts.push_back(std::move(text));
    auto batch = expandAll(std::move(texts), std::move(snapshot), dynamicValueClient());
    auto results = co_await std::move(batch);
    // front() is valid because expandAll returns one result per text on each of its paths.
    co_return std::move(results.front());
}

// Errors take precedence and hide the expanded text; unresolved names are reported next to it.
// Errors a and b are joined as "a; b".
std::string expansionSummary(const ExpansionResult& result) {
    if (!result.errors.empty()) return text("common.errorPrefix", {{"error", join(result.errors, "; ")}});
    if (!result.unresolved.empty()) {
        return text("expansion.unresolvedSuffix",
                    {{"text", result.text}, {"names", join(result.unresolved, ", ")}});
    }
    return result.text;
}

// Scripts and names built from other placeholders are never reported missing, since a lookup alone
// cannot settle them.
bool isMissingPlaceholder(std::string_view expression, const ExpansionSnapshot& snapshot) {
    return !expression.starts_with('=') && expression.find("${") == std::string_view::npos &&
           !lookUp(expression, snapshot);
}

}  // namespace quillmar::model
