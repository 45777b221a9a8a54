/*
 * Builds the in-memory model of a WSDL from its loaded documents. Messages, port types, bindings
 * and ports are first gathered from every definitions element, because they may refer to each
 * other across documents; then each SOAP binding becomes one interface with its endpoints and
 * operations. SchemaSet indexes the global schema declarations by kind and qualified name for
 * later lookups, including substitution groups. Tables and definitions hold raw libxml2 node
 * pointers, so the finished model takes over the documents to keep those nodes alive.
 */
#include "WsdlModel.h"

#include "model/Messages.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <unordered_map>

namespace quillmar::soap {
namespace {

// Schema children without a kind, such as import, include or annotation, give nothing and are left
// out of the index. The kind's numeric value later selects the lookup table.
std::optional<SchemaKind> kindOf(std::string_view localName) {
    if (localName == "element") return SchemaKind::Element;
    if (localName == "complexType") return SchemaKind::ComplexType;
    if (localName == "simpleType") return SchemaKind::SimpleType;
    if (localName == "group") return SchemaKind::Group;
    if (localName == "attributeGroup") return SchemaKind::AttributeGroup;
    if (localName == "attribute") return SchemaKind::Attribute;
    return std::nullopt;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> splitWhitespace(const std::string& text) {
    std::istringstream stream(text);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// The schema elements of a document: the document itself when it is a schema, else those
// embedded in the WSDL's types.
std::vector<xmlNodePtr> schemaElementsOf(const LoadedDocument& document) {
    xmlNodePtr root = document.document.root();
    if (!root) return {};
    // The returned nodes belong to the document's tree and must not outlive it.
    if (namespaceOf(root) == ns::xsd && localNameOf(root) == "schema") return {root};
    std::vector<xmlNodePtr> schemas;
    for (xmlNodePtr types : childElements(root, ns::wsdl, "types")) {
        for (xmlNodePtr schema : childElements(types, ns::xsd, "schema")) schemas.push_back(schema);
    }
    return schemas;
}

// Maps a namespace URI to a prefix, looking only at declarations on this very element. Default
// namespaces have no prefix to offer and are skipped. emplace keeps the first prefix seen for a
// URI, so documents earlier in load order decide.
void collectPrefixes(xmlNodePtr element, std::map<std::string, std::string>& prefixes) {
    for (xmlNsPtr declaration = element->nsDef; declaration; declaration = declaration->next) {
        if (!declaration->prefix || !declaration->href || !*declaration->href) continue;
        prefixes.emplace(reinterpret_cast<const char*>(declaration->href),
                         reinterpret_cast<const char*>(declaration->prefix));
    }
}

// Keyed by qualified name over all definitions elements; the nodes are borrowed from the loaded
// documents.
struct Tables {
    std::map<std::string, xmlNodePtr> messages;
    std::map<std::string, xmlNodePtr> portTypes;
};

// Without a value, "only" lets all parts through, whereas an empty set would let none through.
// Parts come back in the order the message declares them, whatever the order of the requested
// names. An unknown message yields an empty list.
std::vector<WsdlPart> messageParts(const Tables& tables, const std::string& messageName,
                                   const std::optional<std::set<std::string>>& only) {
    std::vector<WsdlPart> parts;
    const auto it = tables.messages.find(messageName);
    if (it == tables.messages.end()) return parts;
    for (xmlNodePtr part : childElements(it->second, ns::wsdl, "part")) {
        WsdlPart entry;
        entry.name = attribute(part, "name").value_or("");
        if (only && !only->count(entry.name)) continue;
        // The prefix is resolved at the part itself, since the namespace declarations in scope
        // there give it its meaning.
        if (const auto element = attribute(part, "element"))
            entry.element = resolvePrefixedName(part, *element);
        if (const auto type = attribute(part, "type")) entry.type = resolvePrefixedName(part, *type);
        parts.push_back(std::move(entry));
    }
    return parts;
}

// Combines two descriptions of one direction: the port type names the message, the binding says
// which of its parts travel in the SOAP header and which in the body. Without a declaration in the
// port type there is no message, as for the output of a one-way operation.
std::optional<WsdlMessage> buildMessage(const Tables& tables, xmlNodePtr portTypeOperation,
                                        xmlNodePtr bindingOperation, std::string_view direction,
                                        std::string_view soapNs) {
    if (!portTypeOperation) return std::nullopt;
    xmlNodePtr declared = firstChild(portTypeOperation, ns::wsdl, direction);
    if (!declared) return std::nullopt;
    const std::string messageName =
        resolvePrefixedName(declared, attribute(declared, "message").value_or(""));

    // The binding may leave this direction out; then there are no headers and all parts of the
    // message go into the body.
    xmlNodePtr bound = bindingOperation ? firstChild(bindingOperation, ns::wsdl, direction) : nullptr;
    xmlNodePtr body = bound ? firstChild(bound, soapNs, "body") : nullptr;
    const std::vector<xmlNodePtr> headers =
        bound ? childElements(bound, soapNs, "header") : std::vector<xmlNodePtr>{};

    WsdlMessage message;
    std::set<std::string> takenByHeaders;
    for (xmlNodePtr header : headers) {
        const std::string headerMessage =
            resolvePrefixedName(header, attribute(header, "message").value_or(""));
        const std::string partName = attribute(header, "part").value_or("");
        auto parts = messageParts(tables, headerMessage, std::set<std::string>{partName});
        // Only parts of the body's own message can be missing from the body; a header taken from
        // another message leaves it untouched.
        if (headerMessage == messageName) takenByHeaders.insert(partName);
        for (auto& part : parts) message.headers.push_back(std::move(part));
    }
    const std::string listed = body ? attribute(body, "parts").value_or("") : "";
    const auto names = splitWhitespace(listed);
    // An explicit list decides alone, even for a part that is also a header. Otherwise the body
    // gets what the headers left: with parts "auth" and "data" and a header using "auth", only
    // "data" remains.
    if (!names.empty()) {
        message.parts = messageParts(tables, messageName, std::set<std::string>(names.begin(), names.end()));
    } else {
        for (auto& part : messageParts(tables, messageName, std::nullopt)) {
            if (!takenByHeaders.count(part.name)) message.parts.push_back(std::move(part));
        }
    }
    if (body) message.namespaceUri = attribute(body, "namespace");
    return message;
}

// Sorts for the language set while the model is built; a later language change does not reorder an
// existing model. The sort is stable, so overloaded operations with equal names keep their order
// in the binding.
void sortByName(std::vector<WsdlOperation>& operations) {
    const bool german = model::MessageCatalogue::instance().language() == model::Language::De;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(german ? icu::Locale::getGerman() : icu::Locale::getEnglish(), status));
    // Without a usable collator the names are compared byte by byte, which still gives a fixed
    // order.
    if (U_FAILURE(status) || !collator) {
        std::stable_sort(operations.begin(), operations.end(),
                         [](const auto& a, const auto& b) { return a.name < b.name; });
        return;
    }
    std::stable_sort(
        operations.begin(), operations.end(), [&](const WsdlOperation& a, const WsdlOperation& b) {
            // A fresh status for each comparison, because ICU functions do nothing when handed a
            // status that already holds a failure.
            UErrorCode compareStatus = U_ZERO_ERROR;
            return collator->compare(icu::UnicodeString::fromUTF8(a.name),
                                     icu::UnicodeString::fromUTF8(b.name), compareStatus) == UCOL_LESS;
        });
}

}  // namespace

std::optional<SchemaDefinition> SchemaSet::get(SchemaKind kind, const std::string& qualifiedName,
                                               const SchemaInfo* contextSchema) const {
    const auto& table = m_definitions[static_cast<std::size_t>(kind)];
    if (const auto it = table.find(qualifiedName); it != table.end()) return it->second;
    // A schema without its own target namespace refers to its declarations by bare names, but
    // build files them under the including schema's namespace. So "Address" is looked up as
    // written first and then, with a context schema of namespace "urn:a", as "Address" in "urn:a".
    if (contextSchema && !contextSchema->targetNamespace.empty()) {
        const auto [namespaceUri, local] = splitQualifiedName(qualifiedName);
        if (namespaceUri.empty()) {
            const auto retry = table.find(makeQualifiedName(contextSchema->targetNamespace, local));
            if (retry != table.end()) return retry->second;
        }
    }
    return std::nullopt;
}

// Works in passes that depend on each other: collect all schema elements, find out which documents
// are included and by whom, index the declarations, then link substitution groups.
SchemaSet SchemaSet::build(const std::vector<LoadedDocument>& documents) {
    SchemaSet set;
    std::map<std::string, std::string> chameleonNamespaces;  // included document URL -> includer's namespace
    std::vector<std::pair<xmlNodePtr, const LoadedDocument*>> schemaElements;
    for (const auto& document : documents) {
        if (xmlNodePtr root = document.document.root()) collectPrefixes(root, set.m_preferredPrefixes);
        for (xmlNodePtr schema : schemaElementsOf(document)) {
            collectPrefixes(schema, set.m_preferredPrefixes);
            schemaElements.emplace_back(schema, &document);
        }
    }
    // This has to be complete before any declaration is indexed, since the namespace is part of
    // its key. Locations are resolved as in the loader, so the strings match the documents' URLs.
    // If several schemas include one document, the first includer's namespace is kept.
    for (const auto& [schema, document] : schemaElements) {
        for (xmlNodePtr include : childElements(schema, ns::xsd, "include")) {
            const auto location = attribute(include, "schemaLocation");
            if (!location) continue;
            const auto resolved = resolveLocation(document->url, *location);
            if (resolved)
                chameleonNamespaces.emplace(*resolved, attribute(schema, "targetNamespace").value_or(""));
        }
    }
    for (const auto& [schema, document] : schemaElements) {
        // Definitions keep a plain pointer to this object. It is allocated on its own so that its
        // address stays the same when the owning pointer is moved and m_schemas grows.
        auto info = std::make_unique<SchemaInfo>();
        info->element = schema;
        info->documentUrl = document->url;
        // The schema's own namespace comes first. A "common.xsd" without one, included by a schema
        // of "urn:a", has its types filed under "urn:a"; if no schema includes it, the namespace
        // stays empty.
        if (const auto own = attribute(schema, "targetNamespace")) {
            info->targetNamespace = *own;
        } else if (const auto it = chameleonNamespaces.find(document->url); it != chameleonNamespaces.end()) {
            info->targetNamespace = it->second;
        }
        info->elementsQualified = attribute(schema, "elementFormDefault").value_or("") == "qualified";
        info->attributesQualified = attribute(schema, "attributeFormDefault").value_or("") == "qualified";
        for (xmlNodePtr child : childElements(schema, ns::xsd)) {
            const auto kind = kindOf(localNameOf(child));
            const auto name = attribute(child, "name");
            if (!kind || !name) continue;
            // A later declaration of the same kind and name replaces an earlier one.
            set.m_definitions[static_cast<std::size_t>(*kind)][makeQualifiedName(
                info->targetNamespace, *name)] = SchemaDefinition{child, info.get()};
        }
        set.m_schemas.push_back(std::move(info));
    }
    // After every declaration is known: a head may be declared in a later document.
    for (const auto& info : set.m_schemas) {
        for (xmlNodePtr child : childElements(info->element, ns::xsd, "element")) {
            const auto head = attribute(child, "substitutionGroup");
            if (!head || !attribute(child, "name")) continue;
            // Passing the schema as context lets a bare head name be found in an included schema
            // too. An element naming itself as head is ignored. The map is keyed by the head's
            // node, so substitutionMembers must be called with the node stored in the index.
            const auto found = set.get(SchemaKind::Element, resolvePrefixedName(child, *head), info.get());
            if (found && found->el != child) set.m_substitutes[found->el].push_back({child, info.get()});
        }
    }
    return set;
}

namespace {

// Whether the head's block (or its schema's blockDefault) rules out substitution.
bool blocksSubstitution(xmlNodePtr head) {
    // An attribute on the element overrides the schema's default rather than adding to it:
    // block="extension" under blockDefault="#all" still permits substitution.
    auto block = attribute(head, "block");
    if (!block && head->parent && head->parent->type == XML_ELEMENT_NODE)
        block = attribute(head->parent, "blockDefault");
    if (!block) return false;
    const auto words = splitWhitespace(*block);
    return std::find(words.begin(), words.end(), "#all") != words.end() ||
           std::find(words.begin(), words.end(), "substitution") != words.end();
}

}  // namespace

// Lists the elements that may stand in for the head, including indirect ones but not the head
// itself. For a head with members A and B, where A1 substitutes A, the result is A, A1, B.
std::vector<SchemaDefinition> SchemaSet::substitutionMembers(xmlNodePtr head) const {
    std::vector<SchemaDefinition> members;
    if (m_substitutes.empty()) return members;
    const auto own = m_substitutes.find(head);
    if (own == m_substitutes.end() || blocksSubstitution(head)) return members;
    // Depth first; a member met again (a circular group, not valid XML Schema) is not followed.
    std::set<xmlNodePtr> seen{head};
    // Each entry is a member list and the position of the next member to visit, which replaces
    // recursion.
    std::vector<std::pair<const std::vector<SchemaDefinition>*, std::size_t>> stack{{&own->second, 0}};
    while (!stack.empty()) {
        auto& [list, index] = stack.back();
        if (index >= list->size()) {
            stack.pop_back();
            continue;
        }
        // The member is copied and the index advanced before anything is pushed: emplace_back may
        // reallocate the stack and invalidate both references.
        const SchemaDefinition member = (*list)[index++];
        if (!seen.insert(member.el).second) continue;
        // An abstract element cannot appear in a message itself, but the elements that substitute
        // it can, so its own members are still followed.
        if (attribute(member.el, "abstract") != "true") members.push_back(member);
        if (const auto next = m_substitutes.find(member.el); next != m_substitutes.end())
            stack.emplace_back(&next->second, 0);
    }
    return members;
}

Result<std::shared_ptr<const WsdlModel>> buildWsdlModel(std::vector<LoadedDocument> documents) {
    auto built = std::make_shared<WsdlModel>();
    // The loader puts the root document first; its URL identifies the whole definition.
    if (!documents.empty()) built->url = documents.front().url;

    std::vector<xmlNodePtr> definitions;
    for (const auto& document : documents) {
        xmlNodePtr root = document.document.root();
        if (root && namespaceOf(root) == ns::wsdl && localNameOf(root) == "definitions")
            definitions.push_back(root);
    }
    if (definitions.empty()) {
        // WSDL 2.0 uses "description" as its root element, so that case gets a message of its own.
        xmlNodePtr first = documents.empty() ? nullptr : documents.front().document.root();
        if (first && localNameOf(first) == "description") return Error{model::text("wsdl.v2")};
        return Error{model::text("wsdl.none")};
    }
    built->targetNamespace = attribute(definitions.front(), "targetNamespace").value_or("");

    Tables tables;
    std::vector<xmlNodePtr> bindings;
    std::vector<xmlNodePtr> ports;
    for (xmlNodePtr root : definitions) {
        const std::string tns = attribute(root, "targetNamespace").value_or("");
        for (xmlNodePtr child : childElements(root, ns::wsdl)) {
            const std::string name = localNameOf(child);
            const std::string key = makeQualifiedName(tns, attribute(child, "name").value_or(""));
            if (name == "message") {
                // When a qualified name is declared twice, the later node wins, here and for port
                // types.
                tables.messages[key] = child;
            } else if (name == "portType") {
                tables.portTypes[key] = child;
            } else if (name == "binding") {
                bindings.push_back(child);
            } else if (name == "service") {
                for (xmlNodePtr port : childElements(child, ns::wsdl, "port")) ports.push_back(port);
            }
        }
    }

    // A port type's operations by name (the first of a name wins), built once per port type:
    // large services bind thousands of operations.
    std::map<xmlNodePtr, std::unordered_map<std::string, xmlNodePtr>> portTypeOperations;
    // The returned reference stays valid while other port types are added, because std::map does
    // not move its elements.
    auto operationsOf = [&portTypeOperations](xmlNodePtr portType) -> const auto& {
        auto [it, added] = portTypeOperations.try_emplace(portType);
        if (added) {
            for (xmlNodePtr candidate : childElements(portType, ns::wsdl, "operation")) {
                it->second.emplace(attribute(candidate, "name").value_or(""), candidate);
            }
        }
        return it->second;
    };

    for (xmlNodePtr binding : bindings) {
        std::string_view soapNs;
        std::string version;
        // The SOAP extension element inside the binding determines the version, and its namespace
        // is used for every SOAP element looked up below. Bindings with neither, such as plain
        // HTTP ones, are skipped.
        xmlNodePtr soapBinding = firstChild(binding, ns::wsdlSoap11, "binding");
        if (soapBinding) {
            soapNs = ns::wsdlSoap11;
            version = "1.1";
        } else if ((soapBinding = firstChild(binding, ns::wsdlSoap12, "binding"))) {
            soapNs = ns::wsdlSoap12;
            version = "1.2";
        } else {
            continue;
        }
        WsdlInterface interface;
        interface.name = attribute(binding, "name").value_or("");
        // The list holds bare nodes without the definitions element they came from, so the target
        // namespace is read from the root of the node's document.
        interface.bindingName = makeQualifiedName(
            attribute(binding->doc ? xmlDocGetRootElement(binding->doc) : binding, "targetNamespace")
                .value_or(""),
            interface.name);
        interface.soapVersion = version;
        const std::string defaultStyle =
            attribute(soapBinding, "style").value_or("") == "rpc" ? "rpc" : "document";

        const std::string portTypeName =
            resolvePrefixedName(binding, attribute(binding, "type").value_or(""));
        // If the port type is not found, the binding's operations are still listed, but with an
        // empty input and neither output nor documentation.
        const auto portTypeIt = tables.portTypes.find(portTypeName);
        xmlNodePtr portType = portTypeIt == tables.portTypes.end() ? nullptr : portTypeIt->second;

        for (xmlNodePtr port : ports) {
            // Qualified names are compared, so a port matches from another document or under a
            // different prefix.
            if (resolvePrefixedName(port, attribute(port, "binding").value_or("")) != interface.bindingName)
                continue;
            xmlNodePtr address = firstChild(port, soapNs, "address");
            const std::string location = address ? attribute(address, "location").value_or("") : "";
            // Repeated addresses are dropped and the order of the ports is kept; the first
            // endpoint becomes the one used by new requests.
            if (!location.empty() && std::find(interface.endpoints.begin(), interface.endpoints.end(),
                                               location) == interface.endpoints.end()) {
                interface.endpoints.push_back(location);
            }
        }

        for (xmlNodePtr bindingOperation : childElements(binding, ns::wsdl, "operation")) {
            WsdlOperation operation;
            operation.name = attribute(bindingOperation, "name").value_or("");
            xmlNodePtr soapOperation = firstChild(bindingOperation, soapNs, "operation");
            xmlNodePtr portTypeOperation = nullptr;
            if (portType) {
                const auto& byName = operationsOf(portType);
                if (const auto it = byName.find(operation.name); it != byName.end())
                    portTypeOperation = it->second;
            }
            operation.soapAction = soapOperation ? attribute(soapOperation, "soapAction").value_or("") : "";
            const std::string style = soapOperation ? attribute(soapOperation, "style").value_or("") : "";
            // The operation's own style wins over the binding's; a missing or unknown value falls
            // back to it. An operation without a style in an "rpc" binding is therefore "rpc".
            operation.style = (style == "rpc" || style == "document") ? style : defaultStyle;
            // A missing input becomes an empty message, so callers can read it without a check,
            // while a missing output stays unset.
            operation.input = buildMessage(tables, portTypeOperation, bindingOperation, "input", soapNs)
                                  .value_or(WsdlMessage{});
            operation.output = buildMessage(tables, portTypeOperation, bindingOperation, "output", soapNs);
            if (portTypeOperation) {
                if (xmlNodePtr documentation = firstChild(portTypeOperation, ns::wsdl, "documentation")) {
                    std::string text = trimmed(textOf(documentation));
                    if (!text.empty()) operation.documentation = std::move(text);
                }
            }
            interface.operations.push_back(std::move(operation));
        }
        // The order must be settled here: callers later keep pointers to single operations of the
        // finished model.
        sortByName(interface.operations);
        built->interfaces.push_back(std::move(interface));
    }
    if (built->interfaces.empty()) return Error{model::text("wsdl.noBinding")};

    // The schemas are read before the documents are handed over. Moving the vector passes on its
    // storage without touching the elements, so the node pointers collected so far remain valid.
    built->schemas = SchemaSet::build(documents);
    built->documents = std::move(documents);
    return std::shared_ptr<const WsdlModel>(std::move(built));
}

// In rpc style the wrapper element is named after the operation. In document style it is the local
// name of the first input part that refers to an element; if the parts only name types, or there
// are none, the operation's name is used.
std::string requestElementName(const WsdlOperation& operation) {
    if (operation.style == "rpc") return operation.name;
    for (const auto& part : operation.input.parts) {
        if (part.element) return splitQualifiedName(*part.element).second;
    }
    return operation.name;
}

}  // namespace quillmar::soap
