/*
 * Wraps libxml2 for the rest of the program: it parses text into a shared tree, looks up elements,
 * attributes and names in that tree, and re-indents or escapes XML text. parseXml() is the one
 * place that runs the parser, and tryParseXml() puts a quick check in front of it. The lookup
 * functions return bare node pointers into a tree that an XmlDocument owns, so a copy of that
 * document must outlive them. prettyPrintXml() never touches the tree; it works on the tokens that
 * tokenize() cuts from the text.
 */
#include "XmlUtilities.h"

#include "model/Messages.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>

namespace quillmar::soap {
namespace {

// A null pointer passes through as null, which std::string cannot be built from, so test first
// wherever libxml2 may return null.
const char* chars(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isXmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isXmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A document node may arrive cast to xmlNodePtr, since libxml2 lays out the leading fields, type
// among them, alike in both structs. The result is null for a null node or a document without a
// root element, so callers check it.
xmlNodePtr elementOf(xmlNodePtr node) {
    if (node && node->type == XML_DOCUMENT_NODE)
        return xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(node));
    return node;
}

// Keeps the first error of a parse instead of printing it.
void recordFirstError(void* user, xmlErrorPtr error) {
    auto* first = static_cast<std::string*>(user);
    // An empty string means that no error has been recorded yet. Once set it starts with "line ",
    // so later errors, often mere consequences of the first, cannot replace it. Warnings rank
    // below XML_ERR_ERROR and are ignored.
    if (!first->empty() || !error || error->level < XML_ERR_ERROR) return;
    std::string message = error->message ? error->message : "unknown error";
    const auto end = message.find('\n');
    if (end != std::string::npos) message.resize(end);
    message = std::string(trim(message));
    *first = "line " + std::to_string(error->line) + ": " + message;
}

enum class TokenKind { Comment, CData, Instruction, Declaration, Tag, Text };

struct Token {
    TokenKind kind;
    std::string_view text;
};

// Cuts the text into tokens without gaps or overlaps, so joined together they give the input
// again. The tokens are views and last only as long as the text does.
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    auto until = [&](std::size_t from, std::string_view end) {
        const std::size_t found = text.find(end, from);
        // A construct without its terminator runs to the end of the text, so next is always beyond
        // i and the loop finishes.
        return found == std::string_view::npos ? text.size() : found + end.size();
    };
    while (i < text.size()) {
        std::size_t next;
        TokenKind kind;
        const std::string_view rest = text.substr(i);
        // Comment and CDATA must be tested before the general declaration, whose prefix they
        // share.
        if (rest.substr(0, 4) == "<!--") {
            kind = TokenKind::Comment;
            next = until(i + 4, "-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            kind = TokenKind::CData;
            next = until(i + 9, "]]>");
        } else if (rest.substr(0, 2) == "<?") {
            kind = TokenKind::Instruction;
            next = until(i + 2, "?>");
        } else if (rest.substr(0, 2) == "<!") {
            kind = TokenKind::Declaration;
            next = until(i + 2, ">");
        } else if (rest.front() == '<') {
            kind = TokenKind::Tag;
            next = until(i + 1, ">");
        } else {
            kind = TokenKind::Text;
            const std::size_t lt = text.find('<', i);
            next = lt == std::string_view::npos ? text.size() : lt;
        }
        tokens.push_back({kind, text.substr(i, next - i)});
        i = next;
    }
    return tokens;
}

bool isClosingTag(const Token& token) {
    return token.kind == TokenKind::Tag && token.text.substr(0, 2) == "</";
}

bool isOpeningTag(const Token& token) {
    return token.kind == TokenKind::Tag && !isClosingTag(token) &&
           !(token.text.size() >= 2 && token.text.substr(token.text.size() - 2) == "/>");
}

bool matches(xmlNodePtr child, std::optional<std::string_view> namespaceUri,
             std::optional<std::string_view> local) {
    if (child->type != XML_ELEMENT_NODE) return false;
    if (local && std::string_view(chars(child->name)) != *local) return false;
    if (namespaceUri) {
        const std::string_view actual = child->ns && child->ns->href ? chars(child->ns->href) : "";
        if (actual != *namespaceUri) return false;
    }
    return true;
}

}  // namespace

std::string makeQualifiedName(std::optional<std::string_view> namespaceUri, std::string_view local) {
    std::string name = "{";
    if (namespaceUri) name += *namespaceUri;
    name += '}';
    name += local;
    return name;
}

// "{urn:a}Order" gives "urn:a" and "Order". Text without a proper pair of braces comes back whole
// as the local part. A name made without a namespace and one made with an empty namespace both
// give "" here.
std::pair<std::string, std::string> splitQualifiedName(std::string_view qualifiedName) {
    const std::size_t open = qualifiedName.find('{');
    const std::size_t close = qualifiedName.find('}');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return {std::string(), std::string(qualifiedName)};
    }
    return {std::string(qualifiedName.substr(open + 1, close - open - 1)),
            std::string(qualifiedName.substr(close + 1))};
}

// Takes ownership of the tree: xmlFreeDoc runs when the last copy goes, and node pointers taken
// from the tree end with it.
XmlDocument::XmlDocument(xmlDocPtr document) : m_document(document, &xmlFreeDoc) {}

xmlNodePtr XmlDocument::root() const {
    return xmlDocGetRootElement(m_document.get());
}

Result<XmlDocument> parseXml(std::string_view text, std::string_view what) {
    // xmlCtxtReadMemory() takes the size as an int, so a longer text would not survive the cast
    // below.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return Error{
            model::text("xml.invalid", {{"what", std::string(what)}, {"error", "document too large"}})};
    }
    std::string firstError;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
        return Error{model::text("xml.invalid", {{"what", std::string(what)}, {"error", "out of memory"}})};
    // The handler is not tied to this context: it stays installed until it is cleared, and it
    // holds the address of the local firstError. It must therefore be reset before this function
    // returns.
    xmlSetStructuredErrorFunc(&firstError, &recordFirstError);
    // The encoding given here takes precedence over the one in the text's XML declaration, since
    // the text in memory is UTF-8 whatever it declares.
    xmlDocPtr document = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr,
                                           "UTF-8", XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
    // Namespace processing is part of the parse: an undeclared prefix makes the text invalid.
    const bool wellFormed = context->wellFormed != 0 && context->nsWellFormed != 0;
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    // Frees the context but not the document, which now belongs to this function. The flags had to
    // be read from the context before this.
    xmlFreeParserCtxt(context);
    if (!document || !wellFormed || !xmlDocGetRootElement(document)) {
        // libxml2 can hand back a tree even for input it found invalid, so the failure path has to
        // free it.
        if (document) xmlFreeDoc(document);
        if (firstError.empty()) firstError = "no root element";
        return Error{model::text("xml.invalid", {{"what", std::string(what)}, {"error", firstError}})};
    }
    return XmlDocument(document);
}

std::optional<XmlDocument> tryParseXml(std::string_view text) {
    const std::string_view start = trim(text);
    // Looking at the first character spares plain text, JSON and the like a full parse.
    if (start.empty() || start.front() != '<') return std::nullopt;
    auto parsed = parseXml(text);
    if (!parsed) return std::nullopt;
    return std::move(parsed).value();
}

// Writes one token per line at the current depth, but keeps an element that holds only text, or
// nothing, on a single line. With two spaces as the unit, an element a holding b with the text 1
// and an empty c becomes four lines: the start of a, b with its text indented by two, c indented
// by two, and the end of a.
std::string prettyPrintXml(std::string_view text, std::string_view indentUnit) {
    const std::vector<Token> tokens = tokenize(text);
    if (tokens.empty()) return std::string(text);
    std::vector<std::string> lines;
    int depth = 0;
    auto emit = [&](std::string line) {
        std::string indented;
        for (int d = 0; d < depth; ++d) indented += indentUnit;
        lines.push_back(indented + line);
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.kind == TokenKind::Text) {
            const std::string_view trimmed = trim(token.text);
            if (!trimmed.empty()) emit(std::string(trimmed));
        } else if (isClosingTag(token)) {
            // The depth drops before the line is written, so an end tag lines up with its start
            // tag. The lower bound keeps a surplus end tag from making the depth negative.
            depth = std::max(0, depth - 1);
            emit(std::string(token.text));
        } else if (isOpeningTag(token)) {
            // The names are not compared: in well-formed text an end tag that follows this closely
            // can only belong to the tag just opened.
            if (i + 2 < tokens.size() && tokens[i + 1].kind == TokenKind::Text &&
                isClosingTag(tokens[i + 2])) {
                emit(std::string(token.text) + std::string(trim(tokens[i + 1].text)) +
                     std::string(tokens[i + 2].text));
                // The loop's own ++i then moves past the end tag.
                i += 2;
            } else if (i + 1 < tokens.size() && isClosingTag(tokens[i + 1])) {
                emit(std::string(token.text) + std::string(tokens[i + 1].text));
                i += 1;
            } else {
                emit(std::string(token.text));
                ++depth;
            }
        } else {
            emit(std::string(token.text));
        }
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

// A single pass over the input, so the ampersands it inserts are not escaped again. Text that is
// already escaped gains a second level.
std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A name without a prefix takes the default namespace in scope, because xmlSearchNs() looks for
// the default declaration when the prefix is null. An empty xmlns attribute cancels that default:
// its href is empty, and the result is "{}Order".
std::string resolvePrefixedName(xmlNodePtr element, std::string_view value) {
    const std::size_t colon = value.find(':');
    const std::string prefix =
        colon == std::string_view::npos ? std::string() : std::string(value.substr(0, colon));
    const std::string_view local = colon == std::string_view::npos ? value : value.substr(colon + 1);
    xmlNsPtr declaration =
        xmlSearchNs(element ? element->doc : nullptr, element,
                    prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
    if (!declaration || !declaration->href || !*declaration->href)
        return makeQualifiedName(std::nullopt, local);
    return makeQualifiedName(chars(declaration->href), local);
}

std::string namespaceOf(xmlNodePtr element) {
    return element && element->ns && element->ns->href ? chars(element->ns->href) : "";
}

std::string localNameOf(xmlNodePtr element) {
    return element && element->name ? chars(element->name) : "";
}

std::string textOf(xmlNodePtr node) {
    // libxml2 returns a newly allocated copy, which has to be released with xmlFree().
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? chars(content) : "";
    xmlFree(content);
    return text;
}

std::optional<std::string> attribute(xmlNodePtr element, std::string_view name) {
    // The copy supplies the terminating NUL that libxml2 needs and a string_view does not
    // guarantee. A missing attribute gives nothing, while an empty one gives an empty string.
    const std::string key(name);
    xmlChar* value = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(key.c_str()));
    if (!value) return std::nullopt;
    std::string text = chars(value);
    xmlFree(value);
    return text;
}

std::vector<xmlNodePtr> childElements(xmlNodePtr node, std::optional<std::string_view> namespaceUri,
                                      std::optional<std::string_view> local) {
    std::vector<xmlNodePtr> found;
    node = elementOf(node);
    if (!node) return found;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (matches(child, namespaceUri, local)) found.push_back(child);
    }
    return found;
}

xmlNodePtr firstChild(xmlNodePtr node, std::optional<std::string_view> namespaceUri,
                      std::optional<std::string_view> local) {
    node = elementOf(node);
    if (!node) return nullptr;
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (matches(child, namespaceUri, local)) return child;
    }
    return nullptr;
}

std::vector<xmlNodePtr> childElementsByLocalName(xmlNodePtr node, std::string_view local) {
    return childElements(node, std::nullopt, local);
}

xmlNodePtr firstChildByLocalName(xmlNodePtr node, std::string_view local) {
    return firstChild(node, std::nullopt, local);
}

}  // namespace quillmar::soap
