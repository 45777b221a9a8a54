#pragma once

#include "host/Result.h"

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmar::soap {

// The namespaces the program refers to, by their table names.
namespace ns {
inline constexpr std::string_view wsdl = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr std::string_view wsdlSoap11 = "http://schemas.xmlsoap.org/wsdl/soap/";
inline constexpr std::string_view wsdlSoap12 = "http://schemas.xmlsoap.org/wsdl/soap12/";
inline constexpr std::string_view xsd = "http://www.w3.org/2001/XMLSchema";
inline constexpr std::string_view soap11Env = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr std::string_view soap12Env = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view xsi = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr std::string_view xmlns = "http://www.w3.org/2000/xmlns/";
inline constexpr std::string_view soapUiProject = "http://eviware.com/soapui/config";
}  // namespace ns

// "{namespace}local"; no namespace gives "{}local".
std::string makeQualifiedName(std::optional<std::string_view> namespaceUri, std::string_view local);
// The namespace (between the first '{' and the first '}') and the local part after that '}'.
std::pair<std::string, std::string> splitQualifiedName(std::string_view qualifiedName);

// A parsed document. Copies share the same immutable tree.
class XmlDocument {
public:
    explicit XmlDocument(xmlDocPtr document);
    xmlDocPtr get() const { return m_document.get(); }
    xmlNodePtr root() const;

private:
    std::shared_ptr<xmlDoc> m_document;
};

// Parses with namespace processing; no network access and no entity substitution. Fails with
// xml.invalid "{what} isn't valid XML: {error}", error being the first line of the diagnostic.
Result<XmlDocument> parseXml(std::string_view text, std::string_view what = "XML");
// Nothing when the text does not start with '<' after leading whitespace, or does not parse.
std::optional<XmlDocument> tryParseXml(std::string_view text);

// Token-based re-indentation of text that tryParseXml accepted; lines joined by '\n'.
std::string prettyPrintXml(std::string_view text, std::string_view indentUnit = "  ");

// & < > " escaped (& first); the apostrophe stays.
std::string escapeXml(std::string_view text);

// Resolves a prefixed name ("tns:Order" or "Order") against the declarations in scope at element.
// An undeclared prefix gives no namespace: "{}Order".
std::string resolvePrefixedName(xmlNodePtr element, std::string_view value);

// The element's namespace ("" for none) and local name.
std::string namespaceOf(xmlNodePtr element);
std::string localNameOf(xmlNodePtr element);
// The element's text content, all descendants' text joined.
std::string textOf(xmlNodePtr node);
// The attribute without namespace, if present.
std::optional<std::string> attribute(xmlNodePtr element, std::string_view name);

// Direct element children in document order (a document node means its root element) whose
// namespace equals namespaceUri ("" for no namespace; nothing matches any) and whose local name
// equals local (nothing matches any).
std::vector<xmlNodePtr> childElements(xmlNodePtr node,
                                      std::optional<std::string_view> namespaceUri = std::nullopt,
                                      std::optional<std::string_view> local = std::nullopt);
xmlNodePtr firstChild(xmlNodePtr node, std::optional<std::string_view> namespaceUri = std::nullopt,
                      std::optional<std::string_view> local = std::nullopt);
// By local name in any namespace, for formats with plain, unqualified children.
std::vector<xmlNodePtr> childElementsByLocalName(xmlNodePtr node, std::string_view local);
xmlNodePtr firstChildByLocalName(xmlNodePtr node, std::string_view local);

}  // namespace quillmar::soap
