/*
 * Evaluates XPath expressions on XML and writes values into the nodes they select. An expression
 * may open with namespace declarations; these are split off and registered together with the
 * prefixes the document itself declares, then libxml2 compiles and evaluates the rest. The result
 * becomes a node list, boolean, number or string, which the text functions turn into one string.
 * Writing evaluates the same way, changes the selected nodes in the parsed tree and serialises its
 * root.
 */
#include "XPath.h"

#include "model/Messages.h"

#include <libxml/xpathInternals.h>

#include <map>

namespace quillmar::testing {
namespace {

// Evaluation steps before libxml2 gives up on an expression (a few seconds of work at most).
constexpr unsigned long kXPathOpLimit = 100'000'000;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// One declaration at the front of text; its length, or 0 when text does not start with one.
std::size_t readDeclaration(std::string_view text, std::pair<std::string, std::string>& out) {
    // Offset of the next unread character; the helpers below move it forward and it becomes the
    // returned length.
    std::size_t i = 0;
    auto skipSpace = [&] {
        const std::size_t from = i;
        while (i < text.size() && isSpace(text[i])) ++i;
        // Tells whether at least one character was passed, which lets the caller insist on a gap:
        // "declarenamespace" is refused.
        return i > from;
    };
    auto word = [&](std::string_view expected) {
        if (text.substr(i, expected.size()) != expected) return false;
        i += expected.size();
        return true;
    };
    skipSpace();
    if (!word("declare") || !skipSpace() || !word("namespace") || !skipSpace()) return 0;
    const std::size_t prefixStart = i;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '.' ||
                               text[i] == '-'))
        ++i;
    if (i == prefixStart) return 0;
    const std::string prefix(text.substr(prefixStart, i - prefixStart));
    skipSpace();
    if (!word("=")) return 0;
    skipSpace();
    if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) return 0;
    const char quote = text[i++];
    // The URI runs to the next quote of the same kind, so the other kind may appear inside it;
    // there is no escape.
    const std::size_t close = text.find(quote, i);
    if (close == std::string_view::npos) return 0;
    // Set only once the closing quote is found, so a refused declaration leaves out unchanged.
    out = {prefix, std::string(text.substr(i, close - i))};
    i = close + 1;
    skipSpace();
    // The semicolon is optional. For "declare namespace a='u'; //a:b" the length is 24, and "
    // //a:b" remains.
    if (i < text.size() && text[i] == ';') ++i;
    return i;
}

// Gathers the prefixes declared anywhere in the tree. emplace keeps the first URI seen for a
// prefix, so an outer declaration wins over a deeper one. Default namespaces have no prefix and
// are left out; since an unprefixed name in XPath 1.0 means no namespace, their elements need a
// prefix declared in the expression.
void collectPrefixes(xmlNodePtr node, std::map<std::string, std::string>& prefixes) {
    // Iterative walk in document order: documents may nest deeply.
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlNsPtr ns = node->nsDef; ns; ns = ns->next)
                if (ns->prefix && ns->href)
                    prefixes.emplace(reinterpret_cast<const char*>(ns->prefix), reinterpret_cast<const char*>(ns->href));
            if (node->children) {
                node = node->children;
                continue;
            }
        }
        // Climbs to the nearest ancestor with a next sibling. The document node is not an element,
        // so reaching it ends the walk.
        while (node && !node->next) {
            node = node->parent;
            if (node && node->type != XML_ELEMENT_NODE) node = nullptr;
        }
        if (node) node = node->next;
    }
}

void recordError(void* userData, xmlErrorPtr error) {
    auto* message = static_cast<std::string*>(userData);
    // Keeps the first message only, so later ones cannot replace it; the trim drops the line break
    // libxml2 puts at the end.
    if (message->empty() && error && error->message) *message = std::string(trim(error->message));
}

std::string serialise(xmlNodePtr node) {
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), xmlBufferFree);
    // Level 0 and format 0 add no indentation, so the node's own white space comes out as it was.
    xmlNodeDump(buffer.get(), node->doc, node, 0, 0);
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                       static_cast<std::size_t>(xmlBufferLength(buffer.get())));
}

bool hasElementChildren(xmlNodePtr node) {
    for (xmlNodePtr child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return true;
    return false;
}

// Whitespace-only runs between '>' and the next '<' removed.
std::string compactXml(std::string_view xml) {
    std::string out;
    out.reserve(xml.size());
    for (std::size_t i = 0; i < xml.size(); ++i) {
        out += xml[i];
        if (xml[i] != '>') continue;
        std::size_t j = i + 1;
        while (j < xml.size() && isSpace(xml[j])) ++j;
        // Steps to just before the '<' so that the loop's increment lands on it. "<a> <b/> x</a>"
        // becomes "<a><b/> x</a>": the space before x stays because text follows it.
        if (j < xml.size() && xml[j] == '<') i = j - 1;
    }
    return std::string(trim(out));
}

}  // namespace

Result<XPathPrologue> readXPathPrologue(std::string_view text) {
    XPathPrologue prologue;
    std::pair<std::string, std::string> declaration;
    // A length of 0 ends the loop, so text that is not a complete declaration stays in the
    // expression.
    while (const std::size_t length = readDeclaration(text, declaration)) {
        prologue.namespaces.push_back(declaration);
        text.remove_prefix(length);
    }
    prologue.expression = std::string(trim(text));
    if (prologue.expression.empty()) return Error{"Leerer XPath-Ausdruck"};
    return prologue;
}

Result<XPathResult> evaluateXPath(const soap::XmlDocument& document, std::string_view expression) {
    auto prologue = readXPathPrologue(expression);
    if (!prologue) return Error{prologue.error()};
    std::map<std::string, std::string> prefixes;
    collectPrefixes(document.root(), prefixes);
    // Applied after the document's prefixes, so the expression's own declaration wins, and the
    // last one does when a prefix is declared twice.
    for (const auto& [prefix, uri] : prologue->namespaces) prefixes[prefix] = uri;

    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> context(xmlXPathNewContext(document.get()),
                                                                             xmlXPathFreeContext);
    std::string message;
    // Relative paths start at the document node, so "a/b" begins with a root element named a.
    context->node = reinterpret_cast<xmlNodePtr>(document.get());
    context->error = recordError;
    context->userData = &message;
    context->opLimit = kXPathOpLimit;
    for (const auto& [prefix, uri] : prefixes)
        xmlXPathRegisterNs(context.get(), reinterpret_cast<const xmlChar*>(prefix.c_str()),
                           reinterpret_cast<const xmlChar*>(uri.c_str()));
    auto fail = [&]() -> Error {
        if (message.empty()) message = "Invalid expression";
        return Error{"XPath „" + prologue->expression + "“: " + message};
    };
    xmlXPathCompExprPtr compiled =
        xmlXPathCtxtCompile(context.get(), reinterpret_cast<const xmlChar*>(prologue->expression.c_str()));
    // c_str() ends at the first NUL, so libxml2 would see only the part before it. Such an
    // expression is refused even if that part compiled.
    if (!compiled || prologue->expression.find('\0') != std::string::npos) {
        if (compiled) xmlXPathFreeCompExpr(compiled);
        return fail();
    }
    xmlXPathObjectPtr raw = xmlXPathCompiledEval(compiled, context.get());
    xmlXPathFreeCompExpr(compiled);
    if (!raw) return fail();
    // Owns the node set from here on, including the namespace nodes, which libxml2 copies into the
    // set and frees with it.
    std::shared_ptr<xmlXPathObject> object(raw, xmlXPathFreeObject);
    XPathValue value;
    switch (raw->type) {
        case XPATH_NODESET: {
            std::vector<xmlNodePtr> nodes;
            // An empty result may come without a node set at all; it gives an empty list, not an
            // error.
            if (raw->nodesetval)
                nodes.assign(raw->nodesetval->nodeTab, raw->nodesetval->nodeTab + raw->nodesetval->nodeNr);
            value = std::move(nodes);
            break;
        }
        case XPATH_BOOLEAN: value = raw->boolval != 0; break;
        case XPATH_NUMBER: value = raw->floatval; break;
        case XPATH_STRING: value = std::string(raw->stringval ? reinterpret_cast<const char*>(raw->stringval) : ""); break;
        default: return fail();
    }
    // The nodes in value are bare pointers into the document's tree or the object's set, so the
    // result carries both along with them.
    return XPathResult{document, std::move(object), std::move(value)};
}

Result<XPathResult> evaluateXPath(std::string_view xml, std::string_view expression, std::string_view label) {
    auto document = soap::tryParseXml(xml);
    if (!document) return Error{model::text("xml.notXml", {{"what", std::string(label)}})};
    return evaluateXPath(*document, expression);
}

std::string nodeText(xmlNodePtr node) {
    // A namespace node is really an xmlNs, which has a different layout from xmlNode, so it must
    // be told apart before its content is read.
    if (node->type == XML_NAMESPACE_DECL) {
        const auto* ns = reinterpret_cast<xmlNsPtr>(node);
        return ns->href ? reinterpret_cast<const char*>(ns->href) : "";
    }
    // For an element this is the text of all its descendants joined, without markup. The returned
    // copy belongs to the caller, hence the xmlFree.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

// Only the first node counts. No node gives nothing, while an empty element gives an empty text;
// booleans, numbers and strings always have a text.
std::optional<std::string> xpathFirstText(const XPathValue& value) {
    if (const auto* nodes = std::get_if<std::vector<xmlNodePtr>>(&value)) {
        if (nodes->empty()) return std::nullopt;
        return nodeText(nodes->front());
    }
    return xpathValueText(value);
}

std::string xpathValueText(const XPathValue& value) {
    if (const auto* nodes = std::get_if<std::vector<xmlNodePtr>>(&value)) {
        std::string text;
        for (std::size_t i = 0; i < nodes->size(); ++i) {
            if (i > 0) text += '\n';
            const xmlNodePtr node = (*nodes)[i];
            // Elements with child elements keep their markup, compacted; other nodes give their
            // plain text. Two nodes <id>1</id> and <id>2</id> give "1" and "2" on separate lines.
            if (node->type == XML_ELEMENT_NODE && hasElementChildren(node)) text += compactXml(serialise(node));
            else text += nodeText(node);
        }
        return text;
    }
    if (const auto* number = std::get_if<double>(&value)) return numberText(*number);
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "true" : "false";
    return std::get<std::string>(value);
}

Result<WriteResult> writeXmlTarget(std::string_view xml, std::string_view xpath, std::string_view value, bool all) {
    auto result = evaluateXPath(xml, xpath, model::text("json.target"));
    if (!result) return Error{result.error()};
    const auto* nodes = std::get_if<std::vector<xmlNodePtr>>(&result->value);
    // An expression such as count(//a) yields a value and no place to write to.
    if (!nodes) return Error{model::text("xpath.targetNodes")};
    const std::string text(value);
    const auto* content = reinterpret_cast<const xmlChar*>(text.c_str());
    int count = 0;
    for (const xmlNodePtr node : *nodes) {
        // Without all, writing stops after the first node that took the value; nodes skipped below
        // do not count.
        if (count > 0 && !all) break;
        switch (node->type) {
            case XML_ELEMENT_NODE:
                xmlNodeSetContent(node, nullptr);
                // Added as a text node because xmlNodeSetContent reads entity references in an
                // element's content. Here "a&b" stays literal and is escaped when serialised.
                xmlAddChild(node, xmlNewDocText(node->doc, content));
                break;
            case XML_ATTRIBUTE_NODE: xmlSetNsProp(node->parent, node->ns, node->name, content); break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_COMMENT_NODE:
            case XML_PI_NODE: xmlNodeSetContent(node, content); break;
            default: continue;  // the document itself and namespace nodes hold no value of their own
        }
        ++count;
    }
    if (count == 0) return WriteResult{std::string(xml), 0};
    std::string out;
    std::size_t i = 0;
    while (i < xml.size() && isSpace(xml[i])) ++i;
    // The character after "<?xml" is checked so that another instruction, such as
    // "<?xml-stylesheet", is not taken for the XML declaration.
    if (xml.substr(i, 5) == "<?xml" && (i + 5 >= xml.size() || isSpace(xml[i + 5]) || xml[i + 5] == '?')) {
        const std::size_t close = xml.find("?>", i);
        if (close != std::string_view::npos) {
            std::size_t end = close + 2;
            while (end < xml.size() && isSpace(xml[end])) ++end;
            // The declaration and the white space after it are copied as written, since
            // serialising the root element does not produce them.
            out = std::string(xml.substr(0, end));
        }
    }
    out += serialise(result->document.root());
    return WriteResult{std::move(out), count};
}

}  // namespace quillmar::testing
