/*
 * Turns a cursor offset into a path: captureJsonPath for JSON, captureXPath for XML. The JSON side
 * scans the text up to the cursor once and keeps a stack of the open containers, from which it
 * writes the path. The XML side first reads all start and end tags into a tree, finds the element
 * around the cursor, then walks its parents up to the root. Both accept text that is still being
 * typed, so unclosed strings, tags and elements are cut off at the end of the text instead of
 * being reported.
 */
#include "PathCapture.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace quillmar::testing {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// ---- JSON

struct Container {
    bool array = false;
    // Commas seen so far at this level of an array, which is the zero-based index of the current
    // item.
    std::size_t index = 0;
    // The latest key of an object; empty after '{' and after each ',' until the next key is read.
    std::optional<std::string> key;
};

// Returns the offset just past the closing quote, or the text's size for an unclosed string. The
// character after a backslash is skipped, so \" does not end the string.
std::size_t stringEnd(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i + 1;
    }
    return text.size();
}

// Resolves escapes by letting the JSON parser read the quoted token. Parsing does not throw here;
// for a bad escape the raw text between the quotes is used.
std::string decodeJsonString(std::string_view quoted) {
    const auto parsed = nlohmann::json::parse(quoted, nullptr, false);
    if (parsed.is_string()) return parsed.get<std::string>();
    return std::string(quoted.substr(1, quoted.size() >= 2 ? quoted.size() - 2 : 0));
}

// Decides between .key and ['key'] in the path. The casts are needed because passing a negative
// char to isalpha or isdigit is undefined.
bool isIdentifier(const std::string& key) {
    auto start = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    return !key.empty() && start(key.front()) &&
           std::all_of(key.begin(), key.end(),
                       [&](char c) { return start(c) || std::isdigit(static_cast<unsigned char>(c)); });
}

// ---- XML

struct Attribute {
    std::string name;
    std::string value;
    std::size_t from = 0, to = 0;  // name start to the end of the value
};

// One element as found in the text. The parent and children pointers do not own anything;
// readElements returns the owning list, which must stay alive as long as they are used.
struct Element {
    std::string name;  // as written, with prefix
    // Byte offsets: start is the '<', tagEnd lies past the '>' of the start tag, and end stays
    // npos while no closing tag has been found.
    std::size_t start = 0, tagEnd = 0, end = std::string_view::npos;
    std::vector<Attribute> attributes;
    Element* parent = nullptr;
    std::vector<Element*> children;
    // A full copy of the parent's bindings plus the element's own, so a lookup needs no walk up
    // the tree.
    std::map<std::string, std::string> scope;  // prefix ("" for the default) -> namespace in scope
};

std::string prefixOf(const std::string& name) {
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? "" : name.substr(0, colon);
}

std::string localOf(const std::string& name) {
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool isNameChar(char c) { return !isSpace(c) && c != '>' && c != '/' && c != '=' && c != '<' && c != '"' && c != '\''; }

// A tolerant reading of the element structure: the text may be half typed.
std::vector<std::unique_ptr<Element>> readElements(std::string_view text) {
    // Each element has its own allocation, so pointers to it stay valid while this vector grows.
    std::vector<std::unique_ptr<Element>> all;
    Element* open = nullptr;
    std::size_t i = 0;
    auto skipPast = [&](std::string_view terminator) {
        const std::size_t at = text.find(terminator, i);
        i = at == std::string_view::npos ? text.size() : at + terminator.size();
    };
    while (i < text.size()) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        // Comments and CDATA must be tested before the general "<!", which would stop at the first
        // '>' inside them.
        if (text.substr(i, 4) == "<!--") skipPast("-->");
        else if (text.substr(i, 9) == "<![CDATA[") skipPast("]]>");
        else if (text.substr(i, 2) == "<?") skipPast("?>");
        else if (text.substr(i, 2) == "<!") skipPast(">");
        else if (text.substr(i, 2) == "</") {
            std::size_t j = i + 2;
            while (j < text.size() && isNameChar(text[j])) ++j;
            const std::string name(text.substr(i + 2, j - i - 2));
            skipPast(">");
            // Closes the nearest open element of that name and any unclosed ones inside it. In
            // "<a><b></a>" both a and b get end 10. A closing tag that matches no open element is
            // ignored.
            for (Element* e = open; e; e = e->parent) {
                if (e->name != name) continue;
                for (Element* closed = open; closed != e->parent; closed = closed->parent) closed->end = i;
                open = e->parent;
                break;
            }
        } else {
            auto element = std::make_unique<Element>();
            element->start = i;
            std::size_t j = i + 1;
            while (j < text.size() && isNameChar(text[j])) ++j;
            element->name = std::string(text.substr(i + 1, j - i - 1));
            bool selfClosing = false;
            while (j < text.size() && text[j] != '>') {
                if (text[j] == '/') {
                    // Counts only if no attribute follows, since reading one sets the flag back to
                    // false.
                    selfClosing = true;
                    ++j;
                    continue;
                }
                if (isSpace(text[j])) {
                    ++j;
                    continue;
                }
                Attribute attribute;
                attribute.from = j;
                while (j < text.size() && isNameChar(text[j])) ++j;
                attribute.name = std::string(text.substr(attribute.from, j - attribute.from));
                while (j < text.size() && isSpace(text[j])) ++j;
                if (j < text.size() && text[j] == '=') {
                    ++j;
                    while (j < text.size() && isSpace(text[j])) ++j;
                    if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
                        const char quote = text[j];
                        const std::size_t close = text.find(quote, j + 1);
                        // A value without its closing quote takes the rest of the text.
                        const std::size_t valueEnd = close == std::string_view::npos ? text.size() : close;
                        attribute.value = std::string(text.substr(j + 1, valueEnd - j - 1));
                        j = std::min(text.size(), valueEnd + 1);
                    }
                }
                attribute.to = j;
                // No name could be read, for example at a stray quote; without this step j would
                // stay put and the loop would never end.
                if (attribute.name.empty()) ++j;
                else element->attributes.push_back(std::move(attribute));
                selfClosing = false;
            }
            element->tagEnd = std::min(text.size(), j + 1);
            element->parent = open;
            element->scope = open ? open->scope : std::map<std::string, std::string>{};
            // Runs after the whole tag is read, so a declaration also applies to the name of the
            // element that carries it. It replaces an inherited binding of the same prefix.
            for (const auto& attribute : element->attributes) {
                if (attribute.name == "xmlns") element->scope[""] = attribute.value;
                else if (attribute.name.starts_with("xmlns:")) element->scope[attribute.name.substr(6)] = attribute.value;
            }
            if (open) open->children.push_back(element.get());
            i = element->tagEnd;
            if (selfClosing) element->end = i;
            else open = element.get();
            all.push_back(std::move(element));
        }
    }
    // An element still open at the end of the text (npos) holds every later position.
    for (auto& element : all)
        if (element->end < element->tagEnd) element->end = element->tagEnd;
    return all;
}

std::size_t closingTagEnd(std::string_view text, const Element& element) {
    if (element.end == std::string_view::npos || text.substr(element.end, 2) != "</") return element.end;
    const std::size_t close = text.find('>', element.end);
    return close == std::string_view::npos ? text.size() : close + 1;
}

// Hands out prefixes for one XPath so that each namespace has one prefix and no prefix stands for
// two namespaces.
class PrefixChooser {
public:
    // The prefix for a namespace: the written one when free, else the first free nsN.
    std::string prefixFor(const std::string& uri, const std::string& written) {
        for (const auto& [prefix, known] : m_chosen)
            if (known == uri) return prefix;
        // A default namespace has no written prefix and gets ns1, because an unprefixed name in
        // XPath 1.0 means no namespace. If p is bound to two URIs on different levels, the first
        // keeps p and the second gets nsN.
        std::string prefix = written;
        if (prefix.empty() || isUsed(prefix))
            for (int n = 1;; ++n)
                if (prefix = "ns" + std::to_string(n); !isUsed(prefix)) break;
        m_chosen.emplace_back(prefix, uri);
        return prefix;
    }
    std::string declarations() const {
        std::string out;
        for (const auto& [prefix, uri] : m_chosen) out += "declare namespace " + prefix + "='" + uri + "';\n";
        return out;
    }

private:
    bool isUsed(const std::string& prefix) const {
        return std::any_of(m_chosen.begin(), m_chosen.end(), [&](const auto& entry) { return entry.first == prefix; });
    }
    std::vector<std::pair<std::string, std::string>> m_chosen;
};

// Empty for an undeclared prefix as well as for no namespace; captureXPath then writes the local
// name alone.
std::string namespaceOf(const Element& element) {
    const auto it = element.scope.find(prefixOf(element.name));
    return it == element.scope.end() ? "" : it->second;
}

}  // namespace

// Example: with the cursor at the end of {"a":[1,{"b":2 the stack holds an object at key a, an
// array at index 1 and an object at key b, which gives $.a[1].b.
std::string captureJsonPath(std::string_view text, std::size_t cursor) {
    cursor = std::min(cursor, text.size());
    std::vector<Container> stack;
    for (std::size_t i = 0; i < cursor; ++i) {
        const char c = text[i];
        if (c == '"') {
            // Strings are skipped whole, so brackets and commas inside them do not change the
            // stack.
            const std::size_t end = stringEnd(text, i);
            // A string is a key if a colon follows after fewer than 64 blanks and the innermost
            // container is an object. This looks beyond the cursor on purpose: a cursor inside a
            // key already yields that key's path.
            std::size_t j = end;
            while (j < text.size() && j < end + 64 && isSpace(text[j])) ++j;
            if (j < text.size() && j < end + 64 && text[j] == ':' && !stack.empty() && !stack.back().array)
                stack.back().key = decodeJsonString(text.substr(i, end - i));
            // The loop's ++i then lands on the character after the string.
            i = end - 1;
        } else if (c == '{' || c == '[') {
            stack.push_back(Container{c == '[', 0, std::nullopt});
        } else if ((c == '}' || c == ']') && !stack.empty()) {
            stack.pop_back();
        } else if (c == ',' && !stack.empty()) {
            if (stack.back().array) ++stack.back().index;
            else stack.back().key.reset();
        }
    }
    std::string path = "$";
    for (const auto& container : stack) {
        if (container.array) {
            path += "[" + std::to_string(container.index) + "]";
            continue;
        }
        // The cursor stands before the next key, so the path ends at the object itself.
        if (!container.key) break;
        if (isIdentifier(*container.key)) {
            path += "." + *container.key;
        } else {
            std::string escaped;
            for (const char c : *container.key) {
                if (c == '\'') escaped += '\\';
                escaped += c;
            }
            path += "['" + escaped + "']";
        }
    }
    return path;
}

std::optional<std::string> captureXPath(std::string_view text, std::size_t cursor) {
    const auto elements = readElements(text);
    const Element* inner = nullptr;
    for (const auto& element : elements) {
        const std::size_t end = closingTagEnd(text, *element);
        // The first comparison is strict: a cursor right before the '<' is still outside the
        // element.
        if (element->start < cursor && (cursor < end || end == std::string_view::npos)) inner = element.get();  // later ones lie deeper
    }
    if (!inner) return std::nullopt;
    std::vector<const Element*> chain;
    for (const Element* e = inner; e; e = e->parent) chain.insert(chain.begin(), e);

    // Shared by the element steps and the attribute step, so both agree on the prefixes.
    PrefixChooser chooser;
    std::string path;
    for (const Element* element : chain) {
        const std::string uri = namespaceOf(*element);
        const std::string local = localOf(element->name);
        std::string step = uri.empty() ? local : chooser.prefixFor(uri, prefixOf(element->name)) + ":" + local;
        if (element->parent) {
            // Counts siblings with the same local name and namespace, however their prefixes are
            // written. In <a><b/><c/><b/></a> the second b becomes /a/b[2]; a name that occurs
            // once gets no position.
            int position = 0;
            int same = 0;
            for (const Element* sibling : element->parent->children) {
                if (localOf(sibling->name) != local || namespaceOf(*sibling) != uri) continue;
                ++same;
                if (sibling == element) position = same;
            }
            if (same > 1) step += "[" + std::to_string(position) + "]";
        }
        path += "/" + step;
    }
    if (cursor < inner->tagEnd) {
        for (const auto& attribute : inner->attributes) {
            // Both ends count as inside, so a cursor right after the closing quote still picks the
            // attribute.
            if (cursor < attribute.from || cursor > attribute.to) continue;
            // Namespace declarations are not attributes in XPath, so the path stays at the
            // element.
            if (attribute.name == "xmlns" || attribute.name.starts_with("xmlns:")) break;
            const std::string prefix = prefixOf(attribute.name);
            // The default namespace does not apply to attributes, so an unprefixed one needs no
            // lookup.
            if (prefix.empty()) {
                path += "/@" + attribute.name;
            } else {
                const auto it = inner->scope.find(prefix);
                const std::string uri = it == inner->scope.end() ? "" : it->second;
                path += "/@" + (uri.empty() ? localOf(attribute.name)
                                            : chooser.prefixFor(uri, prefix) + ":" + localOf(attribute.name));
            }
            break;
        }
    }
    // The declarations are written last because the attribute step may still have added a prefix.
    return chooser.declarations() + path;
}

}  // namespace quillmar::testing
