/*
 * Builds indented sample SOAP envelopes from a WSDL model by walking its XML Schema declarations,
 * with "?" standing for values. One writer serves one envelope: message parts become lines first,
 * and the envelope's start tag is put together last, because namespace prefixes are handed out
 * while tags are written. Parts lead to elements or types, a complex type gathers its attributes
 * and child lines, and its particles lead back to elements, so the walk is recursive. Two sets of
 * schema nodes, one for types and one for references, hold what is open on the current path and
 * end circular definitions with a note.
 */
#include "SampleWriter.h"

#include "model/Messages.h"

#include <algorithm>

namespace quillmar::soap {
namespace {

constexpr std::string_view kPlaceholder = "?";
constexpr std::string_view kIndentUnit = "   ";
constexpr std::string_view kRecursionNote = "rekursive Struktur, hier abgebrochen";
constexpr std::string_view kAnyNote = "beliebiges Element erlaubt";
// Bound to the prefix xml by definition; it must never be declared.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

bool isSchemaElement(xmlNodePtr node, std::string_view local) {
    return node && node->type == XML_ELEMENT_NODE && namespaceOf(node) == ns::xsd &&
           localNameOf(node) == local;
}

// "unbounded", or a whole number above 1 (however many digits).
bool isRepeatable(std::string_view maxOccurs) {
    if (maxOccurs == "unbounded") return true;
    // The test for an empty string also makes the later call to front() valid.
    if (maxOccurs.empty() ||
        !std::all_of(maxOccurs.begin(), maxOccurs.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    while (maxOccurs.size() > 1 && maxOccurs.front() == '0') maxOccurs.remove_prefix(1);
    // Without leading zeros the length decides, so no number is converted and none can overflow:
    // "007" becomes "7" and repeats, "01" becomes "1" and does not, "10" repeats by its two
    // digits.
    return maxOccurs.size() > 1 || maxOccurs.front() > '1';
}

// A prefix the documents prefer that must not be used for namespaceUri.
bool isUnfitPrefix(const std::string& prefix, const std::string& namespaceUri) {
    // Names beginning with xml are reserved by the XML standards, so "xmlns" is turned down along
    // with "xml".
    if (prefix.rfind("xml", 0) == 0) return true;
    // xsd and xsi read as the schema and schema-instance namespaces; another namespace under
    // either prefix would mislead.
    if (prefix == "xsd") return namespaceUri != ns::xsd;
    if (prefix == "xsi") return namespaceUri != ns::xsi;
    return false;
}

// Holds references and owns nothing, so the name, style and message must outlive the call of
// writeEnvelope.
struct EnvelopeMessage {
    const std::string& operationName;
    const std::string& style;
    const WsdlMessage& message;
};

// Writes the contents of Header and Body into separate line lists and wraps the envelope around
// them afterwards. The result has newlines between its lines and none at the end.
std::string writeEnvelope(const WsdlModel& wsdl, std::string_view soapVersion, const EnvelopeMessage& what) {
    SampleWriter writer(wsdl.schemas);
    // Any version text other than "1.2" gives a SOAP 1.1 envelope.
    const bool soap12 = soapVersion == "1.2";
    const std::string envelopeNamespace(soap12 ? ns::soap12Env : ns::soap11Env);
    // Must come before the first part is written: the envelope's prefix is then taken, and a
    // schema that prefers the same prefix for another namespace gets a numbered one such as ns1.
    writer.reservePrefix(envelopeNamespace, soap12 ? "soap" : "soapenv");

    std::vector<std::string> headerLines;
    for (const auto& part : what.message.headers) writer.writePart(part, 2, headerLines);

    std::vector<std::string> bodyLines;
    // In rpc style the parts sit one level deeper, inside an element named after the operation.
    // Its namespace is the message's own, or the WSDL's target namespace if the message has none
    // set. In other styles the parts are direct children of Body.
    if (what.style == "rpc") {
        const std::string wrapperNamespace = what.message.namespaceUri.value_or(wsdl.targetNamespace);
        const std::string wrapper = writer.tag(wrapperNamespace, what.operationName);
        bodyLines.push_back(SampleWriter::line(2, "<" + wrapper + ">"));
        for (const auto& part : what.message.parts) writer.writePart(part, 3, bodyLines);
        bodyLines.push_back(SampleWriter::line(2, "</" + wrapper + ">"));
    } else {
        for (const auto& part : what.message.parts) writer.writePart(part, 2, bodyLines);
    }

    const std::string envelope = writer.tag(envelopeNamespace, "Envelope");
    const std::string header = writer.tag(envelopeNamespace, "Header");
    const std::string body = writer.tag(envelopeNamespace, "Body");
    std::vector<std::string> lines;
    // The declarations may be read only now, when every tag has been made. A prefix handed out
    // after this point would be used in the text without being declared.
    lines.push_back("<" + envelope + writer.namespaceDeclarations() + ">");
    if (headerLines.empty()) {
        lines.push_back(SampleWriter::line(1, "<" + header + "/>"));
    } else {
        lines.push_back(SampleWriter::line(1, "<" + header + ">"));
        lines.insert(lines.end(), headerLines.begin(), headerLines.end());
        lines.push_back(SampleWriter::line(1, "</" + header + ">"));
    }
    lines.push_back(SampleWriter::line(1, "<" + body + ">"));
    lines.insert(lines.end(), bodyLines.begin(), bodyLines.end());
    lines.push_back(SampleWriter::line(1, "</" + body + ">"));
    lines.push_back("</" + envelope + ">");

    std::string text;
    for (const auto& entry : lines) {
        if (!text.empty()) text += '\n';
        text += entry;
    }
    return text;
}

// Keeps a set entry for the lifetime of a scope.
class StackEntry {
public:
    // Inserts without looking whether the entry is there already. Callers test contains() first;
    // otherwise the inner scope's end would remove the entry that an outer scope still relies on.
    StackEntry(std::set<xmlNodePtr>& stack, xmlNodePtr entry) : m_stack(stack), m_entry(entry) {
        m_stack.insert(m_entry);
    }
    ~StackEntry() { m_stack.erase(m_entry); }
    // A copy would erase the same entry a second time, possibly while the first scope is still
    // open.
    StackEntry(const StackEntry&) = delete;
    StackEntry& operator=(const StackEntry&) = delete;

private:
    std::set<xmlNodePtr>& m_stack;
    xmlNodePtr m_entry;
};

}  // namespace

std::string sampleRequest(const WsdlModel& wsdl, std::string_view soapVersion,
                          const WsdlOperation& operation) {
    return writeEnvelope(wsdl, soapVersion, {operation.name, operation.style, operation.input});
}

std::string sampleResponse(const WsdlModel& wsdl, std::string_view soapVersion,
                           const WsdlOperation& operation) {
    // An operation without an output message has no response to show, so the text is empty.
    if (!operation.output) return {};
    // The name matters for rpc style alone, where it becomes the wrapper element: GetPrice answers
    // with GetPriceResponse.
    const std::string name = operation.name + "Response";
    return writeEnvelope(wsdl, soapVersion, {name, operation.style, *operation.output});
}

std::string sampleRequest(const WsdlModel& wsdl, const WsdlInterface& interface,
                          const WsdlOperation& operation) {
    return sampleRequest(wsdl, interface.soapVersion, operation);
}

std::string sampleResponse(const WsdlModel& wsdl, const WsdlInterface& interface,
                           const WsdlOperation& operation) {
    return sampleResponse(wsdl, interface.soapVersion, operation);
}

// A missing attribute counts as 1, the XML Schema default. So 0 to unbounded gives the optional
// repeat note, 2 to 5 the note with both limits, 0 to 1 the plain optional note, and 1 to 1 no
// note.
std::optional<std::string> occurrenceNote(xmlNodePtr particle) {
    const std::string minOccurs = attribute(particle, "minOccurs").value_or("1");
    const std::string maxOccurs = attribute(particle, "maxOccurs").value_or("1");
    if (isRepeatable(maxOccurs)) {
        const std::string upper = maxOccurs == "unbounded" ? model::text("sample.unbounded")
                                                           : model::text("sample.upTo", {{"max", maxOccurs}});
        if (minOccurs == "0") return model::text("sample.optionalRepeat", {{"upper", upper}});
        return model::text("sample.minRepeat", {{"min", minOccurs}, {"upper", upper}});
    }
    if (minOccurs == "0") return model::text("sample.optional");
    return std::nullopt;
}

SampleWriter::SampleWriter(const SchemaSet& schemas) : m_schemas(schemas) {}

void SampleWriter::reservePrefix(const std::string& namespaceUri, const std::string& prefix) {
    // The first prefix given to a namespace stays. The map serves lookups, while the list keeps
    // the order of first use for the declarations.
    if (m_prefixByNamespace.emplace(namespaceUri, prefix).second)
        m_prefixes.emplace_back(namespaceUri, prefix);
    m_usedPrefixes.insert(prefix);
}

std::string SampleWriter::tag(const std::string& namespaceUri, std::string_view local) {
    // A name in no namespace is written bare. This is correct because the envelope declares no
    // default namespace that would capture it.
    if (namespaceUri.empty()) return std::string(local);
    return prefixFor(namespaceUri) + ":" + std::string(local);
}

std::string SampleWriter::namespaceDeclarations() const {
    std::string text;
    // Each declaration starts with a space, so the result can follow the element name directly.
    for (const auto& [namespaceUri, prefix] : m_prefixes)
        text += " xmlns:" + prefix + "=\"" + escapeXml(namespaceUri) + "\"";
    return text;
}

// Looks for a prefix in a fixed order: one already assigned, the built-in xml, the one the
// documents prefer, then a number. A new prefix is recorded before it is returned, so later tags
// in the same namespace reuse it.
std::string SampleWriter::prefixFor(const std::string& namespaceUri) {
    if (const auto it = m_prefixByNamespace.find(namespaceUri); it != m_prefixByNamespace.end())
        return it->second;
    // Returned without being recorded, which keeps it out of the declarations.
    if (namespaceUri == kXmlNamespace) return "xml";
    std::string prefix;
    const auto& preferred = m_schemas.preferredPrefixes();
    if (const auto it = preferred.find(namespaceUri); it != preferred.end() &&
                                                      !m_usedPrefixes.contains(it->second) &&
                                                      !isUnfitPrefix(it->second, namespaceUri))
        prefix = it->second;
    // Skipped when a preferred prefix was accepted. An empty preferred prefix also ends up here,
    // since names in a namespace need a visible one. Counting starts at 1 on each call and passes
    // over taken names: with ns1 in use the result is ns2.
    for (int n = 1; prefix.empty(); ++n) {
        std::string candidate = "ns" + std::to_string(n);
        if (!m_usedPrefixes.contains(candidate)) prefix = std::move(candidate);
    }
    reservePrefix(namespaceUri, prefix);
    return prefix;
}

std::string SampleWriter::line(int level, std::string_view text) {
    std::string result;
    for (int i = 0; i < level; ++i) result += kIndentUnit;
    result += text;
    return result;
}

std::string SampleWriter::comment(int level, std::string_view text) {
    // For example "---" becomes "- --", then "- - -", and finally gets a space at its end.
    std::string safe(text);
    // "--" may not appear inside a comment, nor may it end in "-".
    for (std::size_t at = safe.find("--"); at != std::string::npos; at = safe.find("--", at))
        safe.insert(at + 1, " ");
    if (!safe.empty() && safe.back() == '-') safe += ' ';
    return line(level, "<!--" + safe + "-->");
}

// A part refers to an element or else to a type; a part with neither writes nothing.
void SampleWriter::writePart(const WsdlPart& part, int level, std::vector<std::string>& lines) {
    if (part.element) {
        const auto found = m_schemas.get(SchemaKind::Element, *part.element);
        if (found) {
            // A global element carries its schema's target namespace whatever the form defaults
            // say, hence the top-level flag.
            writeElement(found->el, *found->schema, level, lines, true);
        } else {
            const std::string name = splitQualifiedName(*part.element).second;
            // A comment takes the element's place, so the sample stays complete around the gap.
            lines.push_back(comment(level, model::text("sample.notInSchema", {{"name", name}})));
        }
    } else if (part.type) {
        // A part given by type is named after the part itself, in no namespace, and has no schema
        // to look from.
        writeTyped({}, part.name, *part.type, nullptr, level, lines);
    }
}

// Handles three cases in turn: a reference is followed, an abstract element is replaced by its
// substitution members, and any other element is written itself. topLevel marks a global
// declaration, which is qualified and has no occurrence note.
void SampleWriter::writeElement(xmlNodePtr declaration, const SchemaInfo& schema, int level,
                                std::vector<std::string>& lines, bool topLevel) {
    if (!topLevel) {
        // How often an element occurs belongs to the place of use. For a reference the note is
        // therefore read from the referring node, and the global element it leads to adds none.
        if (const auto note = occurrenceNote(declaration)) lines.push_back(comment(level, *note));
    }
    if (const auto ref = attribute(declaration, "ref")) {
        const auto found =
            m_schemas.get(SchemaKind::Element, resolvePrefixedName(declaration, *ref), &schema);
        if (!found) {
            lines.push_back(comment(level, model::text("sample.notFound", {{"name", *ref}})));
        } else if (m_referenceStack.contains(found->el)) {
            lines.push_back(comment(level, kRecursionNote));
        } else {
            // Stays open while the target is written, so a chain of references leading back to it
            // is cut.
            const StackEntry entry(m_referenceStack, found->el);
            writeElement(found->el, *found->schema, level, lines, true);
        }
        return;
    }
    const std::string name = attribute(declaration, "name").value_or("");
    if (attribute(declaration, "abstract") == "true") {
        // The members stand for the head like the alternatives of a choice: each is written.
        const auto members = m_schemas.substitutionMembers(declaration);
        // An abstract element may not appear in a document itself, so without members there is
        // only a comment to write.
        if (members.empty()) {
            lines.push_back(comment(level, "abstraktes Element " + name + " (Substitution erforderlich)"));
            return;
        }
        // A single member leaves nothing to choose, so the note is left out.
        if (members.size() > 1) {
            lines.push_back(
                comment(level, model::text("sample.choice", {{"n", std::to_string(members.size())}})));
        }
        for (const SchemaDefinition& member : members) {
            // A member may be abstract too and lead to members of its own; this check stops a
            // circle among them while the remaining members are still written.
            if (m_referenceStack.contains(member.el)) {
                lines.push_back(comment(level, kRecursionNote));
                continue;
            }
            const StackEntry entry(m_referenceStack, member.el);
            writeElement(member.el, *member.schema, level, lines, true);
        }
        return;
    }
    if (name.empty()) return;
    const auto form = attribute(declaration, "form");
    // A local element follows its own form attribute first and the schema's default second: form
    // "unqualified" gives a bare name even where the schema qualifies its elements.
    const bool qualified = topLevel || form == "qualified" || (!form && schema.elementsQualified);
    const std::string namespaceUri = qualified ? schema.targetNamespace : std::string();
    // A member of a substitution group without a type of its own has its head's type.
    xmlNodePtr typed = declaration;
    const SchemaInfo* typedSchema = &schema;
    // Climbs from member to head until a declaration has a type. Name and namespace were fixed
    // above, so only the type is borrowed: a member B of head A is written as B with A's content.
    // The limit of 64 steps ends a circular chain.
    for (int step = 0;
         step < 64 && topLevel && !attribute(typed, "type") && !firstChild(typed, ns::xsd, "complexType") &&
         !firstChild(typed, ns::xsd, "simpleType");
         ++step) {
        const auto head = attribute(typed, "substitutionGroup");
        const auto found =
            head ? m_schemas.get(SchemaKind::Element, resolvePrefixedName(typed, *head), typedSchema)
                 : std::nullopt;
        if (!found) break;
        typed = found->el;
        // Moves along with the node, because the type's names and form defaults must be read in
        // the schema that declares it.
        typedSchema = found->schema;
    }
    if (const auto type = attribute(typed, "type")) {
        writeTyped(namespaceUri, name, resolvePrefixedName(typed, *type), typedSchema, level, lines);
    } else if (xmlNodePtr complexType = firstChild(typed, ns::xsd, "complexType")) {
        writeComplex(namespaceUri, name, complexType, *typedSchema, level, lines);
    } else {
        // Reached for an inline simple type and for an element with no type at all; both take one
        // text value.
        const std::string elementTag = tag(namespaceUri, name);
        lines.push_back(
            line(level, "<" + elementTag + ">" + std::string(kPlaceholder) + "</" + elementTag + ">"));
    }
}

// Writes an element whose type is known by its qualified name. schema is null when the type comes
// straight from a message part.
void SampleWriter::writeTyped(const std::string& namespaceUri, const std::string& name,
                              const std::string& type, const SchemaInfo* schema, int level,
                              std::vector<std::string>& lines) {
    std::optional<SchemaDefinition> complexType;
    // Built-in types hold plain text and need no lookup. A name that is not found as a complex
    // type, such as a simple type, is also written with the placeholder.
    if (splitQualifiedName(type).first != ns::xsd)
        complexType = m_schemas.get(SchemaKind::ComplexType, type, schema);
    if (!complexType) {
        const std::string elementTag = tag(namespaceUri, name);
        lines.push_back(
            line(level, "<" + elementTag + ">" + std::string(kPlaceholder) + "</" + elementTag + ">"));
        return;
    }
    writeComplex(namespaceUri, name, complexType->el, *complexType->schema, level, lines);
}

void SampleWriter::writeComplex(const std::string& namespaceUri, const std::string& name,
                                xmlNodePtr definition, const SchemaInfo& schema, int level,
                                std::vector<std::string>& lines) {
    // Made before the content, so this element's namespace gets its prefix ahead of those first
    // met inside it.
    const std::string elementTag = tag(namespaceUri, name);
    // The type is already open further out. If a Node type contains a child of type Node, the
    // outer one is written in full and the child is cut here.
    if (m_typeStack.contains(definition)) {
        lines.push_back(line(level, "<" + elementTag + "/><!--" + std::string(kRecursionNote) + "-->"));
        return;
    }
    Content content;
    {
        // Lasts for this block only, so two siblings of the same type are both expanded; only
        // nesting counts as recursion.
        const StackEntry entry(m_typeStack, definition);
        // References are circular only within one type; across types the type stack cuts.
        std::set<xmlNodePtr> outerReferences;
        // Empties the reference set for the nested type and keeps the outer entries aside. They
        // must be back before the outer StackEntry objects erase theirs.
        std::swap(outerReferences, m_referenceStack);
        content = complexContent(definition, schema, level + 1);
        std::swap(outerReferences, m_referenceStack);
    }
    // A restriction may declare an attribute of its base again; it is written once.
    std::string attributes;
    // The views point into content.attributes, which must not change while this set is in use.
    std::set<std::string_view> seen;
    for (const auto& attributeText : content.attributes) {
        const std::string_view attributeName =
            std::string_view(attributeText).substr(0, attributeText.find('='));
        // The first one wins, and inherited attributes come first in the list. The compared name
        // includes its prefix, so equal local names in different namespaces both stay.
        if (seen.insert(attributeName).second) attributes += attributeText;
    }
    // No line list means text content and gives the placeholder; an empty list means no children
    // and gives a self-closing tag.
    if (!content.lines) {
        lines.push_back(line(level, "<" + elementTag + attributes + ">" + std::string(kPlaceholder) + "</" +
                                        elementTag + ">"));
    } else if (content.lines->empty()) {
        lines.push_back(line(level, "<" + elementTag + attributes + "/>"));
    } else {
        lines.push_back(line(level, "<" + elementTag + attributes + ">"));
        lines.insert(lines.end(), content.lines->begin(), content.lines->end());
        lines.push_back(line(level, "</" + elementTag + ">"));
    }
}

// Gathers attributes and child lines of a type, following its base types first so that inherited
// content precedes its own. Inherited lines use the same level, since in the document they are
// siblings of the type's own elements.
SampleWriter::Content SampleWriter::complexContent(xmlNodePtr definition, const SchemaInfo& schema,
                                                   int level) {
    Content result;
    xmlNodePtr derivedContent = firstChild(definition, ns::xsd, "simpleContent");
    const bool simple = derivedContent != nullptr;
    if (!derivedContent) derivedContent = firstChild(definition, ns::xsd, "complexContent");
    if (!derivedContent) {
        collect(definition, schema, level, result);
        return result;
    }
    xmlNodePtr derivation = firstChild(derivedContent, ns::xsd, "extension");
    const bool extension = derivation != nullptr;
    if (!derivation) derivation = firstChild(derivedContent, ns::xsd, "restriction");
    if (derivation) {
        if (const auto base = attribute(derivation, "base")) {
            const std::string baseName = resolvePrefixedName(derivation, *base);
            std::optional<SchemaDefinition> baseType;
            if (splitQualifiedName(baseName).first != ns::xsd)
                baseType = m_schemas.get(SchemaKind::ComplexType, baseName, &schema);
            // A base already open on the path adds nothing, which ends a circular derivation.
            if (baseType && !m_typeStack.contains(baseType->el)) {
                Content baseContent;
                {
                    // Closed again before the type's own particles are collected, so these may
                    // contain an element of the base type and have it expanded.
                    const StackEntry entry(m_typeStack, baseType->el);
                    baseContent = complexContent(baseType->el, *baseType->schema, level);
                }
                result.attributes = std::move(baseContent.attributes);
                // An extension adds to the base's children, while a restriction states its whole
                // content again. With a base of a and b, an extension by c gives a, b, c; a
                // restriction listing a gives just a.
                if (extension) result.lines = std::move(baseContent.lines);
            }
        }
    }
    // Must come before collect: without a line list it passes over particles and still gathers the
    // attributes.
    if (simple) result.lines.reset();
    if (derivation) collect(derivation, schema, level, result);
    return result;
}

// Sorts the direct children of a type or derivation into lines and attributes; other schema
// elements, such as annotations, are passed over.
void SampleWriter::collect(xmlNodePtr element, const SchemaInfo& schema, int level, Content& result) {
    for (xmlNodePtr child : childElements(element, ns::xsd)) {
        const std::string local = localNameOf(child);
        if (local == "sequence" || local == "choice" || local == "all" || local == "group") {
            if (result.lines) writeParticle(child, schema, level, *result.lines);
        } else if (local == "attribute") {
            addAttribute(child, schema, result.attributes);
        } else if (local == "attributeGroup") {
            addAttributeGroup(child, schema, result.attributes);
        }
    }
}

// Turns one node of a content model into lines. Sequences, choices and groups have no tag of their
// own, so their children stay at the same level.
void SampleWriter::writeParticle(xmlNodePtr particle, const SchemaInfo& schema, int level,
                                 std::vector<std::string>& lines) {
    const std::string local = namespaceOf(particle) == ns::xsd ? localNameOf(particle) : std::string();
    if (local == "element") {
        writeElement(particle, schema, level, lines, false);
    } else if (local == "sequence" || local == "all" || local == "choice") {
        std::vector<xmlNodePtr> children = childElements(particle, ns::xsd);
        // Annotations are removed before counting: a choice with an annotation and three elements
        // is announced as three alternatives.
        std::erase_if(children, [](xmlNodePtr child) { return isSchemaElement(child, "annotation"); });
        if (const auto note = occurrenceNote(particle)) lines.push_back(comment(level, *note));
        if (local == "choice" && children.size() > 1)
            lines.push_back(
                comment(level, model::text("sample.choice", {{"n", std::to_string(children.size())}})));
        // All alternatives of a choice are written, and the note above them tells the reader to
        // pick.
        for (xmlNodePtr child : children) writeParticle(child, schema, level, lines);
    } else if (local == "group") {
        const auto ref = attribute(particle, "ref");
        if (!ref) return;
        const auto group = m_schemas.get(SchemaKind::Group, resolvePrefixedName(particle, *ref), &schema);
        // An unresolved group leaves no trace in the sample, unlike an unresolved element
        // reference.
        if (!group) return;
        if (m_referenceStack.contains(group->el)) {
            lines.push_back(comment(level, kRecursionNote));
            return;
        }
        // Ends groups that contain themselves, directly or through other groups.
        const StackEntry entry(m_referenceStack, group->el);
        // The group's own schema is passed on, because its target namespace and form default apply
        // to the elements declared in it.
        for (xmlNodePtr child : childElements(group->el, ns::xsd))
            writeParticle(child, *group->schema, level, lines);
    } else if (local == "any") {
        lines.push_back(comment(level, kAnyNote));
    }
}

// Adds one attribute as ready text with the placeholder as its value. A prohibited attribute, or
// one with neither ref nor name, adds nothing.
void SampleWriter::addAttribute(xmlNodePtr declaration, const SchemaInfo& schema,
                                std::vector<std::string>& attributes) {
    if (attribute(declaration, "use") == "prohibited") return;
    std::string attributeTag;
    if (const auto ref = attribute(declaration, "ref")) {
        // The referenced attribute is not looked up; its qualified name is enough to write it. A
        // reference into the XML namespace gets the prefix xml.
        const auto [namespaceUri, local] = splitQualifiedName(resolvePrefixedName(declaration, *ref));
        attributeTag = tag(namespaceUri, local);
    } else if (const auto name = attribute(declaration, "name")) {
        const auto form = attribute(declaration, "form");
        // Without a form attribute the schema's default for attributes decides, which is separate
        // from the one for elements.
        const bool qualified = form == "qualified" || (!form && schema.attributesQualified);
        attributeTag = tag(qualified ? schema.targetNamespace : std::string(), *name);
    }
    if (attributeTag.empty()) return;
    // The leading space lets writeComplex join the texts directly, and it takes everything before
    // "=" as the name when it drops duplicates.
    attributes.push_back(" " + attributeTag + "=\"" + std::string(kPlaceholder) + "\"");
}

// Adds the attributes of a referenced group, including those of groups nested in it. A group that
// is missing or already open is skipped without a note, as there is no place for a comment inside
// a start tag.
void SampleWriter::addAttributeGroup(xmlNodePtr reference, const SchemaInfo& schema,
                                     std::vector<std::string>& attributes) {
    const auto ref = attribute(reference, "ref");
    if (!ref) return;
    const auto group =
        m_schemas.get(SchemaKind::AttributeGroup, resolvePrefixedName(reference, *ref), &schema);
    if (!group || m_referenceStack.contains(group->el)) return;
    const StackEntry entry(m_referenceStack, group->el);
    for (xmlNodePtr child : childElements(group->el, ns::xsd)) {
        const std::string local = localNameOf(child);
        if (local == "attribute") {
            addAttribute(child, *group->schema, attributes);
        } else if (local == "attributeGroup") {
            addAttributeGroup(child, *group->schema, attributes);
        }
    }
}

}  // namespace quillmar::soap
