#pragma once

#include "BuiltinValues.h"
#include "WsdlModel.h"
#include "XmlUtilities.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmar::soap {

// Checks a SOAP response body against the output message of a WSDL operation: the
// envelope and its SOAP version ("1.1" or "1.2", the interface's), the body's parts, element
// structure, attributes, xsi:nil, xsi:type and simple values. Returns the error texts in the
// current language, at most 50 plus a closing line; empty means valid. Never fails.
std::vector<std::string> validateSoapResponse(std::string_view body, const WsdlModel& wsdl,
                                              const WsdlOperation& operation, std::string_view soapVersion);
// The same for a response already parsed (steps 2 on: the envelope, the version, the body).
std::vector<std::string> validateSoapResponse(const XmlDocument& response, const WsdlModel& wsdl,
                                              const WsdlOperation& operation, std::string_view soapVersion);

// The messages of the facets of a restriction (enumeration, pattern, length, minLength,
// maxLength and the four range facets) for a value whose base type has the local name baseType.
std::vector<std::string> facetErrors(std::string_view text, xmlNodePtr restriction, std::string_view baseType,
                                     std::string_view path);

// The location of a value in a message: "/" and a local name per element level, "/@" and the
// name for an attribute. Lives on the stack of the walk; the text is built only for a message.
struct ValidationPath {
    const ValidationPath* parent = nullptr;
    std::string_view name;
    bool attribute = false;

    std::string text() const;
};

namespace detail {
struct ResolvedType;
struct ElementDeclaration;
struct Particle;
struct ContentModel;
struct SimpleType;
struct Facets;
struct MatchState;
struct ModelBuild;
}  // namespace detail

// One schema check over a schema set: the error list with its limit and the compiled forms of the
// declarations it met (content models per complex type, particles, simple types with their facets
// and patterns), each built once per check. Declarations are read from the schema set's documents,
// which must outlive the validator.
class SchemaValidator {
public:
    static constexpr std::size_t kMaxErrors = 50;

    explicit SchemaValidator(const SchemaSet& schemas);
    ~SchemaValidator();
    SchemaValidator(const SchemaValidator&) = delete;
    SchemaValidator& operator=(const SchemaValidator&) = delete;

    const std::vector<std::string>& errors() const { return m_errors; }
    std::vector<std::string> takeErrors() { return std::move(m_errors); }
    // Whether the list is closed (50 errors and the closing line): nothing more can be added.
    bool full() const { return m_errors.size() > kMaxErrors; }

    // Appends while fewer than 50 are recorded; the 51st becomes validate.more, later ones are dropped.
    void error(std::string text);

    void validateDocumentParts(std::span<const xmlNodePtr> bodyChildren, const std::vector<WsdlPart>& parts);
    void validateRpcParts(xmlNodePtr wrapper, const std::vector<WsdlPart>& parts);
    void validateElement(xmlNodePtr element, const detail::ElementDeclaration& declaration,
                         const ValidationPath& path);
    void validateTyped(xmlNodePtr element, const detail::ResolvedType& type, const ValidationPath& path);
    // An element taken by a strict or lax wildcard: checked against its global declaration (or its
    // xsi:type); without either, strict reports it and lax accepts it.
    void validateWildcardMatch(xmlNodePtr element, const detail::Particle& wildcard,
                               const ValidationPath& path);
    bool checkNoChildren(xmlNodePtr element, const ValidationPath& path);
    void validateComplex(xmlNodePtr element, const detail::ContentModel& model, const ValidationPath& path);
    // The content model of a complex type definition, built once per check.
    const detail::ContentModel& contentModel(xmlNodePtr complexType, const SchemaInfo& schema);
    void checkAttributes(xmlNodePtr element, const detail::ContentModel& model, const ValidationPath& path);
    // New position after matching the particle with its occurrence bounds at position, or -1.
    int matchParticle(const detail::Particle& particle, detail::MatchState& state, int position);
    int matchOnce(const detail::Particle& particle, detail::MatchState& state, int position);
    bool canBeEmpty(const detail::Particle& particle);
    // The namespace and local name an element particle matches; nothing without name or ref.
    std::optional<std::pair<std::string, std::string>> elementTarget(xmlNodePtr particle,
                                                                     const SchemaInfo& schema);
    void checkValue(std::string_view text, const detail::ResolvedType& type, const ValidationPath& path);
    bool checkSimple(std::string_view text, const detail::SimpleType& type, const ValidationPath& path);
    void simpleErrors(std::string_view text, const detail::SimpleType& type, const ValidationPath& path,
                      std::vector<std::string>& messages);
    void valueErrors(std::string_view text, const detail::ResolvedType& type, const ValidationPath& path,
                     std::vector<std::string>& messages);
    void checkBuiltin(std::string_view text, std::string_view type, const ValidationPath& path);

    // Lookups that compile on first use.
    const detail::ElementDeclaration& elementDeclaration(xmlNodePtr declaration, const SchemaInfo& schema);
    const detail::ResolvedType& resolvedType(const std::string& qualifiedName, const SchemaInfo* context);
    const detail::SimpleType& simpleType(xmlNodePtr definition, const SchemaInfo& schema);
    const detail::Particle& particle(xmlNodePtr node, const SchemaInfo& schema);

private:
    struct Caches;

    void buildContentModel(xmlNodePtr complexType, const SchemaInfo& schema, detail::ModelBuild& build,
                           std::vector<xmlNodePtr>& visited);
    void readDerivationChildren(xmlNodePtr parent, const SchemaInfo& schema, detail::ModelBuild& build);
    void collectAttributeGroup(xmlNodePtr reference, const SchemaInfo& schema, detail::ModelBuild& build,
                               std::vector<xmlNodePtr>& active);
    void compileAttributes(detail::ContentModel& model, const detail::ModelBuild& build);
    // The member of head's substitution group that element is, if any.
    std::optional<SchemaDefinition> substituteFor(xmlNodePtr head, xmlNodePtr element) const;
    void reportStructure(std::span<const xmlNodePtr> children, int end, const detail::MatchState& state,
                         const ValidationPath& path);
    void facetMessages(std::string_view text, const detail::Facets& facets, std::string_view baseType,
                       const ValidationPath& path, std::vector<std::string>& messages);

    const SchemaSet& m_schemas;
    std::vector<std::string> m_errors;
    std::unique_ptr<Caches> m_caches;
    // Simple types being checked, innermost last: a type that reaches itself checks nothing more.
    std::vector<const detail::SimpleType*> m_simpleStack;
    // Depth of the element whose children are being validated; selects the reused buffers.
    std::size_t m_depth = 0;
};

// The name of an element in messages: "{namespace}local", or "local" without namespace.
std::string displayName(xmlNodePtr element);

}  // namespace quillmar::soap
