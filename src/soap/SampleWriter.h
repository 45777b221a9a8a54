#pragma once

#include "WsdlModel.h"
#include "XmlUtilities.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmar::soap {

// The sample envelope of the operation's input: every value '?', comments for optional,
// repeatable and alternative elements. Never fails; what cannot be resolved becomes a comment.
std::string sampleRequest(const WsdlModel& wsdl, const WsdlInterface& interface,
                          const WsdlOperation& operation);
// The same for the output, as the input of an operation named operation name + "Response";
// empty for a one-way operation.
std::string sampleResponse(const WsdlModel& wsdl, const WsdlInterface& interface,
                           const WsdlOperation& operation);
// The same with the SOAP version ("1.1" or "1.2") given directly, for callers that hold a project
// interface's version rather than the model interface.
std::string sampleRequest(const WsdlModel& wsdl, std::string_view soapVersion,
                          const WsdlOperation& operation);
std::string sampleResponse(const WsdlModel& wsdl, std::string_view soapVersion,
                           const WsdlOperation& operation);

// The comment text for a particle's or element declaration's minOccurs/maxOccurs in the current
// language, or nothing when it occurs exactly once.
std::optional<std::string> occurrenceNote(xmlNodePtr particle);

// Writes one sample envelope from the schema set of a WSDL model. One writer per envelope.
class SampleWriter {
public:
    explicit SampleWriter(const SchemaSet& schemas);

    // Binds prefix to namespaceUri (the envelope namespace, before anything else).
    void reservePrefix(const std::string& namespaceUri, const std::string& prefix);
    // "prefix:local" for a namespace (allocating its prefix), the bare local name for none.
    std::string tag(const std::string& namespaceUri, std::string_view local);
    // ' xmlns:prefix="namespace"' per allocated prefix, in allocation order.
    std::string namespaceDeclarations() const;
    // The namespace's prefix: the one allocated, else the documents' preferred one if free and
    // fit, else the first free of ns1, ns2, …
    std::string prefixFor(const std::string& namespaceUri);

    void writePart(const WsdlPart& part, int level, std::vector<std::string>& lines);
    void writeElement(xmlNodePtr declaration, const SchemaInfo& schema, int level,
                      std::vector<std::string>& lines, bool topLevel);
    // schema is the context for looking up the type; nothing for a part's type.
    void writeTyped(const std::string& namespaceUri, const std::string& name, const std::string& type,
                    const SchemaInfo* schema, int level, std::vector<std::string>& lines);
    void writeComplex(const std::string& namespaceUri, const std::string& name, xmlNodePtr definition,
                      const SchemaInfo& schema, int level, std::vector<std::string>& lines);

    // Attribute texts (each with its leading blank) and child lines; no lines means simple content.
    struct Content {
        std::vector<std::string> attributes;
        std::optional<std::vector<std::string>> lines = std::vector<std::string>{};
    };
    Content complexContent(xmlNodePtr definition, const SchemaInfo& schema, int level);
    void collect(xmlNodePtr element, const SchemaInfo& schema, int level, Content& result);
    void writeParticle(xmlNodePtr particle, const SchemaInfo& schema, int level,
                       std::vector<std::string>& lines);
    void addAttribute(xmlNodePtr declaration, const SchemaInfo& schema, std::vector<std::string>& attributes);
    void addAttributeGroup(xmlNodePtr reference, const SchemaInfo& schema,
                           std::vector<std::string>& attributes);

    // One line: the indentation of level followed by text.
    static std::string line(int level, std::string_view text);
    // One comment line; "--" inside the text is broken up so the comment stays well-formed.
    static std::string comment(int level, std::string_view text);

private:
    const SchemaSet& m_schemas;
    std::vector<std::pair<std::string, std::string>> m_prefixes;  // namespace -> prefix, in order
    std::map<std::string, std::string> m_prefixByNamespace;
    std::set<std::string> m_usedPrefixes;
    // Complex type definitions on the current path (named or anonymous).
    std::set<xmlNodePtr> m_typeStack;
    // Global groups, attribute groups and referenced elements being expanded inside the current
    // complex type; a reference back to one of them is circular and written no further.
    std::set<xmlNodePtr> m_referenceStack;
};

}  // namespace quillmar::soap
