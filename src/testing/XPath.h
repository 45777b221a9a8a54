#pragma once

#include "JsonPath.h"
#include "host/Result.h"
#include "soap/XmlUtilities.h"

#include <libxml/xpath.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillmar::testing {

// A node list (document order), a number, a string or a boolean.
using XPathValue = std::variant<std::vector<xmlNodePtr>, double, std::string, bool>;

struct XPathResult {
    soap::XmlDocument document;
    std::shared_ptr<xmlXPathObject> object;  // owns namespace nodes that value may point to
    XPathValue value;
};

// The namespace declarations in front of an expression and the expression after them.
struct XPathPrologue {
    std::vector<std::pair<std::string, std::string>> namespaces;  // prefix, URI
    std::string expression;
};

// Takes "declare namespace p='uri';" declarations off the front; "Leerer XPath-Ausdruck" when
// nothing remains.
Result<XPathPrologue> readXPathPrologue(std::string_view text);

// Parses xml as XML (xml.notXml with label otherwise) and evaluates the expression with the
// document's prefixes and the declared ones in scope.
Result<XPathResult> evaluateXPath(std::string_view xml, std::string_view expression, std::string_view label);
// The same over a parsed document.
Result<XPathResult> evaluateXPath(const soap::XmlDocument& document, std::string_view expression);

// The value of an attribute, text or CDATA node; the text content of any other node.
std::string nodeText(xmlNodePtr node);
// The first node's text for a node list (nothing when empty), else the value's text form.
std::optional<std::string> xpathFirstText(const XPathValue& value);
// The value as one text: a node per line, elements with element children as compact XML.
std::string xpathValueText(const XPathValue& value);

// Writes value into the nodes the XPath selects (only the first unless all).
Result<WriteResult> writeXmlTarget(std::string_view xml, std::string_view xpath, std::string_view value, bool all);

}  // namespace quillmar::testing
