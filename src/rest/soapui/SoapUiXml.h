#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The few XML reads the SoapUI import needs, on libxml2 directly (the SOAP module's utilities sit
// above this one). Elements below the root are matched by local name: SoapUI writes its own
// elements qualified and the plain children of config elements unqualified.
namespace quillmar::rest::soapui {

using XmlDocPtr = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Parses without network access, entity substitution or external DTDs; refuses documents with a
// document type declaration (SoapUI never writes one, entity tricks need one). The error is the
// first line of the diagnostic.
struct ParsedXml {
    XmlDocPtr document{nullptr, &xmlFreeDoc};
    std::string error;
};
ParsedXml parseSafely(std::string_view text);

std::string_view localName(xmlNodePtr element);
std::string_view namespaceOf(xmlNodePtr element);

// Element children with this local name (any namespace), in document order.
std::vector<xmlNodePtr> children(xmlNodePtr node, std::string_view local);
xmlNodePtr child(xmlNodePtr node, std::string_view local);
// Every descendant element with this local name, in document order.
void collectDescendants(xmlNodePtr node, std::string_view local, std::vector<xmlNodePtr>& out);

// Text and CDATA content of all descendants; entity references contribute nothing.
std::string textOf(xmlNodePtr node);
// The text of the first child element with that local name, or fallback when there is none.
std::string childText(xmlNodePtr node, std::string_view local, std::string_view fallback = {});

std::optional<std::string> attribute(xmlNodePtr element, std::string_view name);
std::string attributeOr(xmlNodePtr element, std::string_view name, std::string_view fallback = {});
// An attribute in a namespace (xsi:type).
std::optional<std::string> attributeNs(xmlNodePtr element, std::string_view name, std::string_view ns);

// The element written out as XML text.
std::string serialize(xmlNodePtr element);

// CR LF and lone CR become LF.
std::string toLf(std::string text);
// The trimmed text as a finite number, truncated to an integer.
std::optional<std::int64_t> number(std::string_view text);

}  // namespace quillmar::rest::soapui
