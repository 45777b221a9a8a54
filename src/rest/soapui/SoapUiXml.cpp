/*
 * Parses XML text into a libxml2 tree and reads names, text and attributes from it. parseSafely
 * comes first: it screens the text, parses it and yields either an owned document or an error
 * text, leaving the document pointer null on failure. The readers then work on raw node pointers
 * borrowed from that document, so it must outlive those pointers and the views that localName and
 * namespaceOf return. Lookups that take a node treat a null one as having no content, which lets
 * calls be chained without checks between them. toLf and number work on plain strings taken out of
 * the tree.
 */
#include "SoapUiXml.h"

#include "model/TextHelpers.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <charconv>
#include <climits>
#include <cmath>

namespace quillmar::rest::soapui {
namespace {

// Borrows libxml2's memory without copying, and turns a null pointer into an empty view so that
// callers can compare it directly.
std::string_view view(const xmlChar* text) {
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// libxml2 expects a terminated string, which a string_view does not promise. Callers therefore
// copy the view into a std::string first and keep that alive during the call.
const xmlChar* chars(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

// Depth first in document order, so <a>x<b>y</b>z</a> yields "xyz". Other node types, such as
// comments and entity references, are passed over.
void appendText(xmlNodePtr node, std::string& out) {
    for (xmlNodePtr item = node->children; item; item = item->next) {
        if (item->type == XML_TEXT_NODE || item->type == XML_CDATA_SECTION_NODE) {
            out += view(item->content);
        } else if (item->type == XML_ELEMENT_NODE) {
            appendText(item, out);
        }
    }
}

// Whether the prolog (before the first element) holds a document type declaration. Refused before
// parsing, so that no entity is ever declared, let alone expanded.
bool hasDoctype(std::string_view text) {
    std::size_t at = 0;
    while (true) {
        at = text.find('<', at);
        if (at == std::string_view::npos || at + 1 >= text.size()) return false;
        if (text.compare(at, 9, "<!DOCTYPE") == 0) return true;
        // Comments and processing instructions are skipped whole, so a '<' or the word DOCTYPE
        // inside one does not decide the result. The search resumes at the closing mark found
        // here.
        if (text.compare(at, 4, "<!--") == 0) {
            at = text.find("-->", at + 4);
        } else if (text[at + 1] == '?') {
            at = text.find("?>", at + 2);
        } else {
            // Some other markup begins here, normally the root element, and a document type
            // declaration may not follow that.
            return false;
        }
        // An unterminated comment or instruction is left for the parser to report as malformed.
        if (at == std::string_view::npos) return false;
    }
}

constexpr const char* kNoDoctype = "document type declarations are not accepted";

}  // namespace

ParsedXml parseSafely(std::string_view text) {
    ParsedXml parsed;
    // The parser takes the length as an int, so a larger size would not survive the cast below.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        parsed.error = "document too large";
        return parsed;
    }
    if (hasDoctype(text)) {
        parsed.error = kNoDoctype;
        return parsed;
    }
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context) {
        parsed.error = "out of memory";
        return parsed;
    }
    // Without XML_PARSE_NOENT, entity references are not substituted. The quiet flags only stop
    // printing; the last error stays readable from the context. The explicit encoding takes
    // precedence over the one in the XML declaration.
    xmlDocPtr document = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                           XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR |
                                               XML_PARSE_COMPACT);
    // libxml2 records namespace errors, such as an undeclared prefix, separately from general
    // well-formedness, so both flags are needed.
    const bool wellFormed = context->wellFormed != 0 && context->nsWellFormed != 0;
    if (!wellFormed || !document) {
        // The error belongs to the context, so its message must be copied before the context is
        // freed.
        const xmlError* error = xmlCtxtGetLastError(context);
        std::string message = error && error->message ? std::string(error->message) : std::string("not well-formed");
        if (const auto end = message.find('\n'); end != std::string::npos) message.resize(end);
        if (error && error->line > 0) message = "line " + std::to_string(error->line) + ": " + message;
        parsed.error = message;
    }
    xmlFreeParserCtxt(context);
    if (!parsed.error.empty()) {
        // Freeing the context does not free the tree, and parsed does not own it yet, so this path
        // has to release it.
        if (document) xmlFreeDoc(document);
        return parsed;
    }
    parsed.document.reset(document);
    // A second check, on what the parser itself recorded, backs up the text scan.
    if (document->intSubset || document->extSubset) {
        parsed.error = kNoDoctype;
        parsed.document.reset();
    } else if (!xmlDocGetRootElement(document)) {
        parsed.error = "no root element";
        parsed.document.reset();
    }
    return parsed;
}

std::string_view localName(xmlNodePtr element) { return view(element->name); }

std::string_view namespaceOf(xmlNodePtr element) {
    return element->ns ? view(element->ns->href) : std::string_view();
}

std::vector<xmlNodePtr> children(xmlNodePtr node, std::string_view local) {
    std::vector<xmlNodePtr> found;
    if (!node) return found;
    for (xmlNodePtr item = node->children; item; item = item->next) {
        if (item->type == XML_ELEMENT_NODE && view(item->name) == local) found.push_back(item);
    }
    return found;
}

xmlNodePtr child(xmlNodePtr node, std::string_view local) {
    if (!node) return nullptr;
    for (xmlNodePtr item = node->children; item; item = item->next) {
        if (item->type == XML_ELEMENT_NODE && view(item->name) == local) return item;
    }
    return nullptr;
}

void collectDescendants(xmlNodePtr node, std::string_view local, std::vector<xmlNodePtr>& out) {
    if (!node) return;
    for (xmlNodePtr item = node->children; item; item = item->next) {
        if (item->type != XML_ELEMENT_NODE) continue;
        // A match is still searched for further matches, so nested elements of the same name are
        // included. Results are appended; out is not cleared.
        if (view(item->name) == local) out.push_back(item);
        collectDescendants(item, local, out);
    }
}

std::string textOf(xmlNodePtr node) {
    std::string out;
    if (node) appendText(node, out);
    return out;
}

std::string childText(xmlNodePtr node, std::string_view local, std::string_view fallback) {
    xmlNodePtr found = child(node, local);
    return found ? textOf(found) : std::string(fallback);
}

std::optional<std::string> attribute(xmlNodePtr element, std::string_view name) {
    if (!element) return std::nullopt;
    const std::string key(name);
    // With a null namespace libxml2 matches only attributes that have none. An attribute present
    // but empty gives "", while a missing one gives nothing.
    xmlAttrPtr attr = xmlHasNsProp(element, chars(key), nullptr);
    if (!attr) return std::nullopt;
    std::string out;
    for (xmlNodePtr item = attr->children; item; item = item->next) {
        if (item->type == XML_TEXT_NODE) out += view(item->content);
    }
    return out;
}

std::string attributeOr(xmlNodePtr element, std::string_view name, std::string_view fallback) {
    std::optional<std::string> value = attribute(element, name);
    return value ? std::move(*value) : std::string(fallback);
}

std::optional<std::string> attributeNs(xmlNodePtr element, std::string_view name, std::string_view ns) {
    if (!element) return std::nullopt;
    const std::string key(name);
    const std::string space(ns);
    xmlAttrPtr attr = xmlHasNsProp(element, chars(key), chars(space));
    if (!attr) return std::nullopt;
    std::string out;
    for (xmlNodePtr item = attr->children; item; item = item->next) {
        if (item->type == XML_TEXT_NODE) out += view(item->content);
    }
    return out;
}

std::string serialize(xmlNodePtr element) {
    if (!element) return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return {};
    std::string out;
    // Level 0 and format 0 add no indentation, so white space in the content stays as it was. A
    // failed dump leaves the result empty.
    if (xmlNodeDump(buffer, element->doc, element, 0, 0) >= 0) out = view(xmlBufferContent(buffer));
    xmlBufferFree(buffer);
    return out;
}

std::string toLf(std::string text) {
    if (text.find('\r') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // The LF of a CR LF pair is skipped because the CR has already produced one:
            // "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Reading through a double admits fractions and exponents: "3.7" gives 3, "-3.7" gives -3 and
// "1e3" gives 1000.
std::optional<std::int64_t> number(std::string_view text) {
    const std::string trimmedText = model::trimmed(text);
    if (trimmedText.empty()) return std::nullopt;
    double value = 0;
    const char* begin = trimmedText.data();
    const char* end = begin + trimmedText.size();
    // from_chars does not accept a leading plus sign.
    if (*begin == '+') ++begin;
    const auto [rest, error] = std::from_chars(begin, end, value);
    // The whole text must be consumed, so "12px" gives nothing. from_chars also reads "inf" and
    // "nan", which the finite check turns away.
    if (error != std::errc() || rest != end || !std::isfinite(value)) return std::nullopt;
    // The limit lies just inside the 64-bit range (about 9.223e18), since casting a double outside
    // that range is undefined.
    if (value >= 9.2e18 || value <= -9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

}  // namespace quillmar::rest::soapui
