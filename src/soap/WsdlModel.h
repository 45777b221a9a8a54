#pragma once

#include "WsdlLoader.h"
#include "XmlUtilities.h"

#include "host/Result.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::soap {

// One part of a message: at most one of element and type, as qualified names.
struct WsdlPart {
    std::string name;
    std::optional<std::string> element;
    std::optional<std::string> type;
};

struct WsdlMessage {
    std::vector<WsdlPart> parts;              // the SOAP body
    std::vector<WsdlPart> headers;            // SOAP header blocks
    std::optional<std::string> namespaceUri;  // the body's namespace attribute (the RPC wrapper's namespace)
};

struct WsdlOperation {
    std::string name;
    std::string soapAction;
    std::string style;  // "rpc" or "document"
    WsdlMessage input;
    std::optional<WsdlMessage> output;  // absent for one-way operations
    std::optional<std::string> documentation;
};

struct WsdlInterface {
    std::string name;
    std::string bindingName;  // {targetNamespace}name
    std::string soapVersion;  // "1.1" or "1.2"
    std::vector<std::string> endpoints;
    std::vector<WsdlOperation> operations;  // sorted by name for the user's language
};

enum class SchemaKind { Element, ComplexType, SimpleType, Group, AttributeGroup, Attribute };

// One schema element of the set.
struct SchemaInfo {
    std::string targetNamespace;
    bool elementsQualified = false;
    bool attributesQualified = false;
    std::string documentUrl;
    xmlNodePtr element = nullptr;
};

struct SchemaDefinition {
    xmlNodePtr el = nullptr;
    const SchemaInfo* schema = nullptr;
};

// The global declarations of every schema in a loaded document set, by kind and qualified name.
class SchemaSet {
public:
    // Exact name first; an unqualified name is retried in the context schema's target namespace.
    std::optional<SchemaDefinition> get(SchemaKind kind, const std::string& qualifiedName,
                                        const SchemaInfo* contextSchema = nullptr) const;
    // namespace -> prefix declared for it first on a document root or an embedded schema.
    const std::map<std::string, std::string>& preferredPrefixes() const { return m_preferredPrefixes; }
    const std::vector<std::unique_ptr<SchemaInfo>>& schemas() const { return m_schemas; }
    // The global elements that may stand where the global element head stands: the non-abstract
    // members of its substitution group, direct and transitive, in document order with each member's
    // own members right after it. Empty when the head (or its schema's blockDefault) blocks
    // substitution.
    std::vector<SchemaDefinition> substitutionMembers(xmlNodePtr head) const;

    static SchemaSet build(const std::vector<LoadedDocument>& documents);

private:
    std::array<std::map<std::string, SchemaDefinition>, 6> m_definitions;
    std::map<std::string, std::string> m_preferredPrefixes;
    std::vector<std::unique_ptr<SchemaInfo>> m_schemas;
    // Head element -> the global elements naming it in substitutionGroup, in document order.
    std::map<xmlNodePtr, std::vector<SchemaDefinition>> m_substitutes;
};

// The in-memory reading of a WSDL 1.1 document set. Holds the documents its elements point into.
struct WsdlModel {
    std::string url;
    std::string targetNamespace;
    std::vector<WsdlInterface> interfaces;
    SchemaSet schemas;
    std::vector<LoadedDocument> documents;
};

// Fails with wsdl.v2, wsdl.none or wsdl.noBinding.
Result<std::shared_ptr<const WsdlModel>> buildWsdlModel(std::vector<LoadedDocument> documents);

// The local name that identifies the operation's request in a SOAP body.
std::string requestElementName(const WsdlOperation& operation);

}  // namespace quillmar::soap
