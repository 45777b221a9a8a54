/*
 * Checks the body of a SOAP response against the schemas of a WSDL model and returns the
 * violations as readable messages. validateSoapResponse finds envelope and body and hands the
 * body's elements to a SchemaValidator, which walks them top down. An element's declaration leads
 * to its type; for a complex type the attributes are checked, the children are matched against the
 * content model, and the matched children are then validated the same way. Schema nodes are
 * compiled on demand into linked structures that Caches owns and the steps share. Matching itself
 * just records which declaration belongs to which child.
 */
#include "SchemaValidator.h"

#include "XsdPattern.h"

#include "model/Messages.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <unordered_map>

namespace quillmar::soap {

namespace detail {

// A type name resolved once: a built-in, or the global complex and simple types of that name.
struct ResolvedType {
    std::string name;   // {namespace}local
    std::string local;  // the local part
    // Built-ins are not looked up in the schema set, so both definitions stay empty for them. When
    // this is false and both definitions are empty, the name is unknown: validateTyped reports
    // that, while checkValue and valueErrors let the value pass.
    bool builtin = false;
    std::optional<SchemaDefinition> complexType;
    std::optional<SchemaDefinition> simpleType;
    // Filled on first use.
    mutable const ContentModel* model = nullptr;
    // Compilation waits until a value needs it, so resolving a name does not descend into the
    // definition behind it. Types that refer to each other can therefore be resolved without
    // endless recursion.
    mutable const SimpleType* simple = nullptr;
};

// An element declaration of a content model or a global one.
struct ElementDeclaration {
    // The node identifies the declaration: it is also the key under which Caches stores this
    // object, so one schema node has one ElementDeclaration.
    xmlNodePtr node = nullptr;
    const SchemaInfo* schema = nullptr;
    // For a reference just node, schema and possibly target are filled; nillable and the type
    // fields keep their defaults and must be read from the target. A reference without a target
    // leaves its element unchecked in validateElement.
    bool isRef = false;
    const ElementDeclaration* target = nullptr;  // for a ref: the global declaration, if there is one
    bool nillable = false;
    const ResolvedType* type = nullptr;  // from the type attribute
    // At most one of type, inlineComplex and inlineSimple is set, because elementDeclaration
    // returns at the first it finds, in that order.
    xmlNodePtr inlineComplex = nullptr;
    xmlNodePtr inlineSimple = nullptr;
    mutable const ContentModel* model = nullptr;  // of the inline complex type, filled on first use
    mutable const SimpleType* simple = nullptr;   // of the inline simple type, filled on first use
    // A global element without a type of its own takes the type of its substitution group's head.
    const ElementDeclaration* typeFrom = nullptr;
};

// The largest value serves as the marker, so the loop in matchParticle can compare its count with
// maxOccurs without a special case. occurs() keeps written numbers below it.
inline constexpr std::uint32_t kUnbounded = UINT32_MAX;

// One node of a compiled content model. The pointers to children, group and declarations do not
// own; Caches does. A circular group turns the structure into a cycle, so a recursive walk needs a
// stop of its own, as activeGroups and the empty marker provide.
struct Particle {
    enum class Kind : std::uint8_t { Element, Sequence, Choice, All, Group, Any, Other };
    // What a wildcard does with the elements it takes.
    enum class Process : std::uint8_t { Strict, Lax, Skip };
    // Which namespaces a wildcard takes: all, all but one (and no namespace), or those listed.
    enum class Namespaces : std::uint8_t { Any, Other, Listed };
    // Holds the member's own declaration, so an element standing in for the head is validated
    // against its own type and not the head's.
    struct Substitute {
        std::string namespaceUri;
        std::string local;
        const ElementDeclaration* declaration;
    };
    Kind kind = Kind::Other;
    std::uint32_t minOccurs = 1;
    std::uint32_t maxOccurs = 1;
    // Element: the name it matches (elementTarget) and its declaration.
    bool hasTarget = false;
    // Empty when the element is in no namespace, which matches a child without a namespace.
    std::string targetNamespace;
    std::string targetLocal;
    std::string targetName;  // for messages
    const ElementDeclaration* declaration = nullptr;
    // Element reference: whether the referenced element may appear itself (not when abstract), and
    // the members of its substitution group, which may appear in its place.
    bool matchesItself = true;
    std::vector<Substitute> substitutes;
    // Any: the namespace constraint (the excluded namespace for Other, the allowed ones for Listed,
    // "" standing for no namespace) and processContents.
    Namespaces namespaces = Namespaces::Any;
    std::vector<std::string> namespaceList;
    Process process = Process::Strict;
    // Sequence, choice, all: the member particles.
    std::vector<const Particle*> children;
    // Group: the first particle of the referenced group; nothing for an unknown group.
    const Particle* group = nullptr;
    // canBeEmpty: -1 unknown, -2 being computed, else 0 or 1.
    mutable std::int8_t empty = -1;
};

// For a reference to a global attribute, the required flag comes from the place of use, while type
// and schema come from the global declaration. With neither type nor inlineSimple the attribute is
// known but its value is not checked.
struct AttributeUse {
    std::string namespaceUri;
    std::string local;
    bool required = false;
    const ResolvedType* type = nullptr;
    xmlNodePtr inlineSimple = nullptr;
    const SchemaInfo* schema = nullptr;
    mutable const SimpleType* simple = nullptr;  // filled on first use
};

struct ContentModel {
    // Matched one after the other, like the members of a sequence. An extension puts the particles
    // of its base first, so the base's children must come before its own.
    std::vector<const Particle*> particles;
    std::vector<AttributeUse> attributes;  // declared ones; use="prohibited" left out
    bool anyAttribute = false;
    bool mixed = false;
    bool simpleContent = false;
    const ResolvedType* valueType = nullptr;  // of simple content; nothing when it names no type
};

// The content model, before compilation: declarations with their schema.
struct ModelBuild {
    std::vector<std::pair<xmlNodePtr, const SchemaInfo*>> particles;
    std::vector<std::pair<xmlNodePtr, const SchemaInfo*>> attributes;
    bool anyAttribute = false;
    bool mixed = false;
    bool simpleContent = false;
    std::string valueType;
    // The schema in whose context valueType is looked up. It travels with the name through
    // inheritance, since a derived type may sit in another schema than the one that named the
    // value type.
    const SchemaInfo* valueSchema = nullptr;
};

struct Facets {
    // One length or range facet. If the written value cannot be parsed, count and limit both stay
    // empty and the facet is passed over. The text is kept beside the number so that messages show
    // the limit as the schema spells it.
    struct Bound {
        enum class Kind : std::uint8_t {
            Length,
            MinLength,
            MaxLength,
            MinInclusive,
            MaxInclusive,
            MinExclusive,
            MaxExclusive
        };
        Kind kind;
        std::string value;                 // as written
        std::optional<std::size_t> count;  // for the length facets
        std::optional<double> limit;       // for the range facets
    };
    std::vector<std::string> enumerations;
    std::vector<XsdPattern> patterns;
    std::vector<Bound> bounds;
};

// The kind decides which of the fields below have a meaning. None is left when the definition
// holds no list, union or restriction, and such a type accepts every text.
struct SimpleType {
    enum class Kind : std::uint8_t { None, List, Union, Restriction };
    Kind kind = Kind::None;
    // List: the item type by name or inline.
    const ResolvedType* itemType = nullptr;
    const SimpleType* inlineItem = nullptr;
    // Union: member types by name, then inline ones.
    std::vector<const ResolvedType*> memberTypes;
    std::vector<const SimpleType*> inlineMembers;
    // Restriction: the base by name or inline, the base's local name and the facets.
    const ResolvedType* base = nullptr;
    const SimpleType* inlineBase = nullptr;
    // Tells appendFacetMessages whether to trim the text before comparing. The default holds when
    // the restriction has an inline base or names none.
    std::string baseLocal = "string";
    Facets facets;
};

// Exactly one of declaration and wildcard is set; validateComplex relies on this when it
// dereferences wildcard after finding no declaration. Elements taken by a skip wildcard get no
// Match at all.
struct Match {
    xmlNodePtr element;
    const ElementDeclaration* declaration;  // nothing for an element taken by a wildcard
    const Particle* wildcard = nullptr;     // the strict or lax wildcard that took it
};

// What one run of matching shares across its recursive calls. It refers to the caller's buffers
// and does not copy them, so those must outlive it, and the children must not change while
// matching runs.
struct MatchState {
    MatchState(std::span<const xmlNodePtr> elements, std::vector<Match>& found,
               std::vector<const Particle*>& names)
        : children(elements), matches(found), expected(names) {}

    std::span<const xmlNodePtr> children;
    std::vector<Match>& matches;
    std::vector<const Particle*>& expected;
    // The furthest child index at which something was refused or missing, with -1 before the first
    // such case. The names in expected belong to this index alone and are dropped when it moves
    // on.
    int furthest = -1;
    // Group references being matched, with their start: a group that comes back to itself at the
    // same position matches nothing more.
    std::vector<std::pair<const Particle*, int>> activeGroups;
};

}  // namespace detail

using namespace detail;

namespace {

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// Group references open at once while matching one element's children; keeps the stack finite.
constexpr std::size_t kMaxGroupNesting = 256;

const char* chars(const xmlChar* text) {
    return reinterpret_cast<const char*>(text);
}

// The view points into the XML tree and is valid as long as the node is. A node without a
// namespace gives an empty view, the same form the compiled declarations use for no namespace.
std::string_view namespaceView(xmlNodePtr node) {
    return node->ns && node->ns->href ? std::string_view(chars(node->ns->href)) : std::string_view();
}

std::string_view nameView(xmlNodePtr node) {
    return node->name ? std::string_view(chars(node->name)) : std::string_view();
}

bool isXsd(xmlNodePtr node, std::string_view local) {
    return node->type == XML_ELEMENT_NODE && namespaceView(node) == ns::xsd && nameView(node) == local;
}

bool isXsdElement(xmlNodePtr node) {
    return node->type == XML_ELEMENT_NODE && namespaceView(node) == ns::xsd;
}

// "{namespace}local" or "local".
std::string elementName(std::string_view namespaceUri, std::string_view local) {
    // With namespace "urn:a" and local name "Item" the result is "{urn:a}Item"; without a
    // namespace it is plain "Item". The two extra characters reserved are the braces.
    if (namespaceUri.empty()) return std::string(local);
    std::string name;
    name.reserve(namespaceUri.size() + local.size() + 2);
    name += '{';
    name += namespaceUri;
    name += '}';
    name += local;
    return name;
}

// A qualified name as element names appear in messages: "{}local" becomes "local".
std::string elementName(const std::string& qualifiedName) {
    const auto [namespaceUri, local] = splitQualifiedName(qualifiedName);
    return elementName(namespaceUri, local);
}

// Missing content counts as blank. The four characters tested are the ones XML treats as white
// space, so a no-break space is real text.
bool isBlank(const xmlChar* content) {
    if (!content) return true;
    for (const xmlChar* c = content; *c; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
    }
    return true;
}

bool isTextNode(xmlNodePtr node) {
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// The text of a node list (an element's children or an attribute's value), viewed in place when it
// is one text node, else joined.
class NodeText {
public:
    // Comments, processing instructions and child elements are passed over: "12", a comment and
    // "3" give "123". The view may point into m_owned or into the tree, so keep this object alive
    // while the view is used and do not copy it. A null list gives an empty view.
    explicit NodeText(xmlNodePtr first) {
        if (!first) return;
        if (!first->next && isTextNode(first)) {
            if (first->content) m_view = chars(first->content);
            return;
        }
        for (xmlNodePtr node = first; node; node = node->next) {
            if (isTextNode(node)) {
                if (node->content) m_owned += chars(node->content);
            } else if (node->type == XML_ENTITY_REF_NODE) {
                m_owned += textOf(node);
            }
        }
        m_view = m_owned;
    }
    std::string_view view() const { return m_view; }

private:
    std::string m_owned;
    std::string_view m_view;
};

// Reads minOccurs or maxOccurs. Missing, empty or non-numeric values count as 1, the default of
// XML Schema for both attributes, so a malformed number does not stop compilation.
std::uint32_t occurs(xmlNodePtr particle, const char* name) {
    xmlAttrPtr attribute = xmlHasNsProp(particle, reinterpret_cast<const xmlChar*>(name), nullptr);
    if (!attribute) return 1;
    const NodeText text(attribute->children);
    const std::string_view value = trimXmlSpace(text.view());
    if (value == "unbounded") return kUnbounded;
    if (value.empty()) return 1;
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 1;
        // Clamped after each digit to one below kUnbounded. A huge written number is thus not
        // mistaken for "unbounded", and the 64-bit product cannot overflow, since n stays below
        // 2^32 before it is multiplied by ten.
        n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), kUnbounded - 1);
    }
    return static_cast<std::uint32_t>(n);
}

bool hasValue(xmlNodePtr element, const char* name, std::string_view expected) {
    const auto value = attribute(element, name);
    return value && *value == expected;
}

// Gives nothing for an empty, signed or otherwise non-numeric text, which makes the facet
// ineffective. The limit of 18 digits keeps the sum within 64 bits, as 10^18 - 1 is well below
// 2^64.
std::optional<std::size_t> parseCount(std::string_view text) {
    text = trimXmlSpace(text);
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// Reads the facets that are direct children of a restriction. The range and length facets keep
// their order, so their messages come in the order of the schema.
Facets compileFacets(xmlNodePtr restriction) {
    Facets facets;
    for (xmlNodePtr child = restriction->children; child; child = child->next) {
        if (!isXsdElement(child)) continue;
        const std::string_view local = nameView(child);
        std::string value = attribute(child, "value").value_or("");
        using Kind = Facets::Bound::Kind;
        // Stays empty for enumeration, pattern and child elements that are none of the facets
        // below, and those end at the check after the chain. An enumeration moves the value away,
        // so it must not reach the code that builds a Bound.
        std::optional<Kind> kind;
        if (local == "enumeration") {
            facets.enumerations.push_back(std::move(value));
        } else if (local == "pattern") {
            facets.patterns.emplace_back(value);
        } else if (local == "length") {
            kind = Kind::Length;
        } else if (local == "minLength") {
            kind = Kind::MinLength;
        } else if (local == "maxLength") {
            kind = Kind::MaxLength;
        } else if (local == "minInclusive") {
            kind = Kind::MinInclusive;
        } else if (local == "maxInclusive") {
            kind = Kind::MaxInclusive;
        } else if (local == "minExclusive") {
            kind = Kind::MinExclusive;
        } else if (local == "maxExclusive") {
            kind = Kind::MaxExclusive;
        }
        if (!kind) continue;
        Facets::Bound bound{*kind, std::move(value), std::nullopt, std::nullopt};
        // The kind decides which number is parsed: a count for the three length facets, a
        // floating-point limit for the four range facets. appendFacetMessages tells the two groups
        // apart by which of them is set.
        if (*kind == Kind::Length || *kind == Kind::MinLength || *kind == Kind::MaxLength) {
            bound.count = parseCount(bound.value);
        } else {
            bound.limit = parseNumber(trimXmlSpace(bound.value));
        }
        facets.bounds.push_back(std::move(bound));
    }
    return facets;
}

// Appends the facet messages; pathText gives the path when a message needs it.
template <typename PathText>
void appendFacetMessages(std::string_view text, const Facets& facets, std::string_view baseType,
                         const PathText& pathText, std::vector<std::string>& messages) {
    // White space belongs to the value for these two types and is removed at the ends for others.
    // With base "token", " red " is compared as "red"; with base "string" it stays " red " and
    // does not match an enumeration value "red".
    const bool asIs = baseType == "string" || baseType == "normalizedString";
    const std::string_view value = asIs ? text : trimXmlSpace(text);
    if (!facets.enumerations.empty() && std::find(facets.enumerations.begin(), facets.enumerations.end(),
                                                  value) == facets.enumerations.end()) {
        std::string allowed;
        // Eight values at most are listed, so a long enumeration does not flood the message. With
        // nine values the text shows the first eight and then an ellipsis.
        for (std::size_t i = 0; i < facets.enumerations.size() && i < 8; ++i) {
            if (i > 0) allowed += ", ";
            allowed += facets.enumerations[i];
        }
        if (facets.enumerations.size() > 8) allowed += ", …";
        messages.push_back(model::text(
            "validate.enum", {{"path", pathText()}, {"value", std::string(value)}, {"allowed", allowed}}));
    }
    // Patterns within one restriction are alternatives: a single match is enough, and the message
    // joins them with a bar. Patterns of a base type are checked separately, when simpleErrors
    // visits the base, so there both levels must match.
    if (!facets.patterns.empty() &&
        std::none_of(facets.patterns.begin(), facets.patterns.end(),
                     [value](const XsdPattern& pattern) { return pattern.matches(value); })) {
        std::string patterns;
        for (const auto& pattern : facets.patterns) {
            if (!patterns.empty()) patterns += " | ";
            patterns += pattern.source();
        }
        messages.push_back(
            model::text("validate.pattern",
                        {{"path", pathText()}, {"value", std::string(value)}, {"pattern", patterns}}));
    }
    if (facets.bounds.empty()) return;
    std::optional<std::size_t> length;
    // Two levels of optional: the outer one is empty until the value has been parsed, the inner
    // one is empty when it is not a number. The value is thus parsed once at most, however many
    // range facets there are.
    std::optional<std::optional<double>> number;
    for (const auto& bound : facets.bounds) {
        using Kind = Facets::Bound::Kind;
        if (bound.count) {
            // The length is counted when the first length facet needs it and reused by the others.
            // It is a count of code points, not bytes, so a letter that takes two bytes in UTF-8
            // counts once.
            if (!length) length = codePointCount(value);
            if (bound.kind == Kind::Length && *length != *bound.count) {
                messages.push_back(
                    model::text("validate.length", {{"path", pathText()}, {"n", bound.value}}));
            } else if (bound.kind == Kind::MinLength && *length < *bound.count) {
                messages.push_back(pathText() + ": mindestens " + bound.value + " Zeichen erforderlich");
            } else if (bound.kind == Kind::MaxLength && *length > *bound.count) {
                messages.push_back(
                    model::text("validate.maxLength", {{"path", pathText()},
                                                       {"n", bound.value},
                                                       {"value", std::string(firstCodePoints(value, 30))}}));
            }
            continue;
        }
        // Reached by range facets and by length facets whose count could not be parsed. The latter
        // have no limit either and end here.
        if (!bound.limit) continue;
        if (!number) number = parseNumber(trimXmlSpace(value));
        // A value that is not a number, such as a date, is not compared with range facets. A wrong
        // lexical form is the business of the check against the base type.
        if (!*number) continue;
        const double actual = **number;
        const double limit = *bound.limit;
        const char* key = nullptr;
        if (bound.kind == Kind::MinInclusive && actual < limit) key = "validate.min";
        if (bound.kind == Kind::MaxInclusive && actual > limit) key = "validate.max";
        // The exclusive bounds differ from the inclusive ones at equality. With limit 10 and value
        // 10, minInclusive and maxInclusive pass, while minExclusive and maxExclusive report.
        if (bound.kind == Kind::MinExclusive && !(actual > limit)) key = "validate.minExclusive";
        if (bound.kind == Kind::MaxExclusive && !(actual < limit)) key = "validate.maxExclusive";
        if (key) {
            messages.push_back(model::text(
                key, {{"path", pathText()}, {"value", std::string(value)}, {"limit", bound.value}}));
        }
    }
}

// Removes an entry from a stack when the scope ends.
template <typename T>
class StackGuard {
public:
    // The destructor removes the last entry, whatever it is, so guards on the same vector must end
    // in reverse order, which nested scopes give. The vector must outlive the guard.
    StackGuard(std::vector<T>& stack, T entry) : m_stack(stack) { m_stack.push_back(entry); }
    ~StackGuard() { m_stack.pop_back(); }
    StackGuard(const StackGuard&) = delete;
    StackGuard& operator=(const StackGuard&) = delete;

private:
    std::vector<T>& m_stack;
};

// The namespace constraint and processContents of an xs:any.
void readWildcard(xmlNodePtr any, const SchemaInfo& schema, Particle& particle) {
    // An absent processContents means strict, and so does an unknown value.
    const std::string process = attribute(any, "processContents").value_or("strict");
    particle.process = process == "skip"  ? Particle::Process::Skip
                       : process == "lax" ? Particle::Process::Lax
                                          : Particle::Process::Strict;
    const std::string namespaces = attribute(any, "namespace").value_or("##any");
    std::vector<std::string> tokens;
    // Splits the attribute at white space. When no further separator follows, find_first_of gives
    // npos, and the minimum with the size turns that into the end of the string.
    for (std::size_t at = 0; at < namespaces.size();) {
        const std::size_t start = namespaces.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(namespaces.find_first_of(" \t\r\n", start), namespaces.size());
        tokens.push_back(namespaces.substr(start, end - start));
        at = end;
    }
    if (tokens.size() == 1 && tokens.front() == "##any") return;
    if (tokens.size() == 1 && tokens.front() == "##other") {
        particle.namespaces = Particle::Namespaces::Other;
        // The list holds exactly one entry in this case, which wildcardAllows relies on when it
        // reads front(). The entry may be empty, if the schema has no target namespace.
        particle.namespaceList = {schema.targetNamespace};
        return;
    }
    // Keywords may stand beside plain namespaces. "##local urn:a" becomes a list of an empty
    // string and "urn:a". An attribute without tokens leaves the list empty, and the wildcard then
    // takes nothing.
    particle.namespaces = Particle::Namespaces::Listed;
    for (const std::string& token : tokens) {
        if (token == "##targetNamespace") {
            particle.namespaceList.push_back(schema.targetNamespace);
        } else if (token == "##local") {
            particle.namespaceList.emplace_back();
        } else {
            particle.namespaceList.push_back(token);
        }
    }
}

// Decides by namespace alone; whether the element has a declaration is left to
// validateWildcardMatch. The namespace passed in is empty for an unqualified element.
bool wildcardAllows(const Particle& wildcard, std::string_view namespaceUri) {
    switch (wildcard.namespaces) {
        case Particle::Namespaces::Any:
            return true;
        case Particle::Namespaces::Other:
            // ##other excludes the target namespace and unqualified names alike.
            return !namespaceUri.empty() && namespaceUri != wildcard.namespaceList.front();
        case Particle::Namespaces::Listed:
            return std::find(wildcard.namespaceList.begin(), wildcard.namespaceList.end(), namespaceUri) !=
                   wildcard.namespaceList.end();
    }
    return false;
}

}  // namespace

// Follows the parent pointers up and writes the names from the outermost down, for example
// "/Order/Item/@id". The segments live on the call stack of the walk and the text is built when a
// message needs it, so valid elements cost no string building.
std::string ValidationPath::text() const {
    std::vector<const ValidationPath*> chain;
    for (const ValidationPath* at = this; at; at = at->parent) chain.push_back(at);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        out += (*it)->attribute ? "/@" : "/";
        out += (*it)->name;
    }
    return out;
}

std::string displayName(xmlNodePtr element) {
    return elementName(namespaceView(element), nameView(element));
}

// Owns what is compiled, keyed by schema node or by type name and context. The values are held by
// pointer, so the plain pointers between compiled objects stay valid while the maps grow during
// recursive compilation. The schema trees must outlive these caches, since the keys and views
// refer to their nodes.
struct SchemaValidator::Caches {
    std::unordered_map<xmlNodePtr, std::unique_ptr<ElementDeclaration>> elements;
    std::unordered_map<xmlNodePtr, std::unique_ptr<Particle>> particles;
    std::unordered_map<xmlNodePtr, std::unique_ptr<ContentModel>> models;
    std::unordered_map<xmlNodePtr, std::unique_ptr<SimpleType>> simpleTypes;
    std::map<std::pair<std::string, const SchemaInfo*>, std::unique_ptr<ResolvedType>> types;

    // Per element depth, the buffers of one validateComplex; kept for the next element at that depth.
    struct Level {
        std::vector<xmlNodePtr> children;
        std::vector<Match> matches;
        std::vector<const Particle*> expected;
    };
    std::vector<std::unique_ptr<Level>> levels;

    // Levels are held by pointer because a deeper element may add one while outer calls of
    // validateComplex still iterate over theirs. Growing the vector then moves the pointers but
    // not the buffers.
    Level& level(std::size_t depth) {
        while (levels.size() <= depth) levels.push_back(std::make_unique<Level>());
        return *levels[depth];
    }
};

SchemaValidator::SchemaValidator(const SchemaSet& schemas)
    : m_schemas(schemas), m_caches(std::make_unique<Caches>()) {}

SchemaValidator::~SchemaValidator() = default;

// After kMaxErrors messages one closing note is added and later ones are dropped, so the list
// holds at most kMaxErrors + 1 entries. The walk tests full() in several places to stop early
// instead of producing messages that would be lost.
void SchemaValidator::error(std::string text) {
    if (m_errors.size() < kMaxErrors) {
        m_errors.push_back(std::move(text));
    } else if (m_errors.size() == kMaxErrors) {
        m_errors.push_back(model::text("validate.more"));
    }
}

// ---- compiled declarations -------------------------------------------------------------------

const ResolvedType& SchemaValidator::resolvedType(const std::string& qualifiedName,
                                                  const SchemaInfo* context) {
    // The context is part of the key because the same name may resolve differently from different
    // schemas. References into a std::map stay valid on insertion, so callers may keep the address
    // of the result.
    auto& slot = m_caches->types[{qualifiedName, context}];
    if (slot) return *slot;
    slot = std::make_unique<ResolvedType>();
    ResolvedType& type = *slot;
    type.name = qualifiedName;
    auto [namespaceUri, local] = splitQualifiedName(qualifiedName);
    type.local = std::move(local);
    type.builtin = namespaceUri == ns::xsd;
    if (!type.builtin) {
        type.complexType = m_schemas.get(SchemaKind::ComplexType, qualifiedName, context);
        type.simpleType = m_schemas.get(SchemaKind::SimpleType, qualifiedName, context);
    }
    return type;
}

// Compiles one declaration and returns the stored one on later calls. The slot is filled before
// any recursion, so declarations that refer to each other in a circle find the unfinished entry
// and the recursion ends.
const ElementDeclaration& SchemaValidator::elementDeclaration(xmlNodePtr node, const SchemaInfo& schema) {
    auto& slot = m_caches->elements[node];
    if (slot) return *slot;
    slot = std::make_unique<ElementDeclaration>();
    ElementDeclaration& declaration = *slot;
    declaration.node = node;
    declaration.schema = &schema;
    if (const auto ref = attribute(node, "ref")) {
        declaration.isRef = true;
        const auto found = m_schemas.get(SchemaKind::Element, resolvePrefixedName(node, *ref), &schema);
        // A global declaration is never a reference itself; one that is (an invalid schema) would
        // lead back here.
        if (found && found->el != node) declaration.target = &elementDeclaration(found->el, *found->schema);
        return declaration;
    }
    declaration.nillable = hasValue(node, "nillable", "true");
    if (const auto type = attribute(node, "type")) {
        // The prefix is resolved at the schema node, where its namespace declaration is in scope,
        // and not in the response.
        declaration.type = &resolvedType(resolvePrefixedName(node, *type), &schema);
        return declaration;
    }
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (isXsd(child, "complexType")) {
            declaration.inlineComplex = child;
            return declaration;
        }
        if (isXsd(child, "simpleType")) {
            declaration.inlineSimple = child;
            return declaration;
        }
    }
    // Reached when the element has neither a type attribute nor an inline type. The link to the
    // head is just stored; validateElement follows it when the element occurs.
    if (const auto head = attribute(node, "substitutionGroup")) {
        const auto found = m_schemas.get(SchemaKind::Element, resolvePrefixedName(node, *head), &schema);
        if (found && found->el != node) declaration.typeFrom = &elementDeclaration(found->el, *found->schema);
    }
    return declaration;
}

// Compiles a particle and, through its members, the content model below it. Inline complex types
// of elements are not entered here: they wait in the declaration until an element needs them,
// which also ends the recursion for types that contain themselves.
const Particle& SchemaValidator::particle(xmlNodePtr node, const SchemaInfo& schema) {
    auto& slot = m_caches->particles[node];
    if (slot) return *slot;
    // Entered before its members are compiled: a group that contains itself finds it here.
    slot = std::make_unique<Particle>();
    Particle& compiled = *slot;
    compiled.minOccurs = occurs(node, "minOccurs");
    compiled.maxOccurs = occurs(node, "maxOccurs");
    const std::string_view local = isXsdElement(node) ? nameView(node) : std::string_view();
    if (local == "element") {
        compiled.kind = Particle::Kind::Element;
        // An element with neither ref nor name has no target and matches nothing, see matchOnce.
        if (auto target = elementTarget(node, schema)) {
            compiled.hasTarget = true;
            compiled.targetNamespace = std::move(target->first);
            compiled.targetLocal = std::move(target->second);
        }
        compiled.targetName = elementName(compiled.targetNamespace, compiled.targetLocal);
        compiled.declaration = &elementDeclaration(node, schema);
        // Set for a reference whose global element was found. A local declaration has no target,
        // so it has no substitutes and matches itself.
        if (const ElementDeclaration* global = compiled.declaration->target) {
            compiled.matchesItself = !hasValue(global->node, "abstract", "true");
            for (const SchemaDefinition& member : m_schemas.substitutionMembers(global->node)) {
                compiled.substitutes.push_back({member.schema->targetNamespace,
                                                attribute(member.el, "name").value_or(""),
                                                &elementDeclaration(member.el, *member.schema)});
            }
        }
    } else if (local == "sequence" || local == "choice" || local == "all") {
        compiled.kind = local == "sequence" ? Particle::Kind::Sequence
                        : local == "choice" ? Particle::Kind::Choice
                                            : Particle::Kind::All;
        for (xmlNodePtr child = node->children; child; child = child->next) {
            // Annotations and foreign elements among the members are ignored, and the order of the
            // rest is kept, as matching a sequence depends on it.
            if (!isXsdElement(child)) continue;
            const std::string_view member = nameView(child);
            if (member == "element" || member == "sequence" || member == "choice" || member == "all" ||
                member == "group" || member == "any")
                compiled.children.push_back(&particle(child, schema));
        }
    } else if (local == "group") {
        compiled.kind = Particle::Kind::Group;
        const auto ref = attribute(node, "ref");
        const auto found =
            ref ? m_schemas.get(SchemaKind::Group, resolvePrefixedName(node, *ref), &schema) : std::nullopt;
        // When the group is not found, or holds no model group, the pointer stays null and the
        // reference later matches without taking a child. Its occurrence limits stay on the
        // reference; the model group inside has its own.
        if (found) {
            for (xmlNodePtr child = found->el->children; child; child = child->next) {
                if (isXsd(child, "sequence") || isXsd(child, "choice") || isXsd(child, "all")) {
                    // Compiled with the schema that defines the group, since its target namespace
                    // and default form apply to local elements there, not those of the referring
                    // schema.
                    compiled.group = &particle(child, *found->schema);
                    break;
                }
            }
        }
    } else if (local == "any") {
        compiled.kind = Particle::Kind::Any;
        readWildcard(node, schema, compiled);
    }
    return compiled;
}

// Gives namespace and local name under which an element must appear in the response. The name is
// determined even when a referenced declaration cannot be found, so matching and messages still
// work.
std::optional<std::pair<std::string, std::string>> SchemaValidator::elementTarget(xmlNodePtr particle,
                                                                                  const SchemaInfo& schema) {
    if (const auto ref = attribute(particle, "ref")) {
        const std::string name = resolvePrefixedName(particle, *ref);
        auto [namespaceUri, local] = splitQualifiedName(name);
        // The namespace of the schema where the element was found wins over that of the prefix.
        // This matters for a schema without a namespace that is included by one with a namespace.
        if (const auto found = m_schemas.get(SchemaKind::Element, name, &schema))
            namespaceUri = found->schema->targetNamespace;
        return std::make_pair(std::move(namespaceUri), std::move(local));
    }
    if (const auto name = attribute(particle, "name")) {
        const bool global = particle->parent && isXsd(particle->parent, "schema");
        const auto form = attribute(particle, "form");
        // A local element is qualified by its own form attribute or, without one, by the schema's
        // default. With target namespace "urn:a" and an unqualified default, a local "id" must
        // appear without a namespace, while a global "id" is in "urn:a".
        const bool qualified = global || form == "qualified" || (!form && schema.elementsQualified);
        return std::make_pair(qualified ? schema.targetNamespace : std::string(), *name);
    }
    return std::nullopt;
}

const ContentModel& SchemaValidator::contentModel(xmlNodePtr complexType, const SchemaInfo& schema) {
    if (const auto it = m_caches->models.find(complexType); it != m_caches->models.end()) return *it->second;
    // Built from scratch per type (not from cached base models): the cycle stop depends on the
    // path from the type where the build started.
    ModelBuild build;
    std::vector<xmlNodePtr> visited;
    buildContentModel(complexType, schema, build, visited);
    auto model = std::make_unique<ContentModel>();
    model->anyAttribute = build.anyAttribute;
    model->mixed = build.mixed;
    model->simpleContent = build.simpleContent;
    // An empty name means that the simple content named no base. valueType then stays null and
    // validateComplex checks the attributes but not the text.
    if (build.simpleContent && !build.valueType.empty())
        model->valueType = &resolvedType(build.valueType, build.valueSchema);
    compileAttributes(*model, build);
    // Particles are cached by their own node, so those inherited from a base type are compiled
    // once and shared by its extensions.
    for (const auto& [node, particleSchema] : build.particles)
        model->particles.push_back(&particle(node, *particleSchema));
    return *(m_caches->models[complexType] = std::move(model));
}

// Collects the declarations of a complex type with those it inherits. The recursion reaches the
// base first and then adds the type's own, so base entries come before derived ones. A type met
// again through a circular base adds nothing, because visited keeps the types of the whole chain.
void SchemaValidator::buildContentModel(xmlNodePtr complexType, const SchemaInfo& schema, ModelBuild& build,
                                        std::vector<xmlNodePtr>& visited) {
    if (std::find(visited.begin(), visited.end(), complexType) != visited.end()) return;
    visited.push_back(complexType);
    build.mixed = hasValue(complexType, "mixed", "true");
    xmlNodePtr content = nullptr;
    bool simple = false;
    for (xmlNodePtr child = complexType->children; child && !content; child = child->next) {
        if (isXsd(child, "simpleContent")) {
            content = child;
            simple = true;
        }
    }
    for (xmlNodePtr child = complexType->children; child && !content; child = child->next) {
        if (isXsd(child, "complexContent")) content = child;
    }
    if (!content) {
        // A type without simpleContent or complexContent has no base to consider; its members are
        // its direct children.
        readDerivationChildren(complexType, schema, build);
        return;
    }
    if (hasValue(content, "mixed", "true")) build.mixed = true;
    xmlNodePtr derivation = nullptr;
    bool extension = false;
    for (xmlNodePtr child = content->children; child && !derivation; child = child->next) {
        if (isXsd(child, "extension")) {
            derivation = child;
            extension = true;
        }
    }
    for (xmlNodePtr child = content->children; child && !derivation; child = child->next) {
        if (isXsd(child, "restriction")) derivation = child;
    }
    if (!derivation) return;
    const auto base = attribute(derivation, "base");
    const std::string baseName = base ? resolvePrefixedName(derivation, *base) : std::string();
    std::optional<SchemaDefinition> baseType;
    // Built-in names are kept out of the lookup, as no complex type definition of a schema stands
    // behind them. A missing baseType therefore means a built-in, a simple type, an unknown name
    // or no base at all.
    if (base && splitQualifiedName(baseName).first != ns::xsd)
        baseType = m_schemas.get(SchemaKind::ComplexType, baseName, &schema);
    if (baseType) {
        ModelBuild inherited;
        buildContentModel(baseType->el, *baseType->schema, inherited, visited);
        build.attributes = std::move(inherited.attributes);
        build.anyAttribute = inherited.anyAttribute;
        build.simpleContent = inherited.simpleContent;
        build.valueType = std::move(inherited.valueType);
        build.valueSchema = inherited.valueSchema;
        // An extension continues the content of its base. A restriction states its complete
        // content again, so taking over the particles would demand the children twice; the
        // attributes are inherited in both cases.
        if (extension) build.particles = std::move(inherited.particles);
    }
    if (simple) {
        // The base is the value type itself, as in an amount that extends xs:decimal with a
        // currency attribute. The derivation's own schema is the context for finding it.
        if (!baseType) {
            build.simpleContent = true;
            build.valueType = baseName;
            build.valueSchema = &schema;
        } else if (!build.simpleContent) {
            build.simpleContent = true;
            build.valueType = makeQualifiedName(ns::xsd, "string");
            build.valueSchema = nullptr;
        }
    }
    readDerivationChildren(derivation, schema, build);
}

// Serves both a plain complex type and an extension or restriction, since their members have the
// same form. It appends to what build already holds, so inherited entries must be in place before
// the call.
void SchemaValidator::readDerivationChildren(xmlNodePtr parent, const SchemaInfo& schema, ModelBuild& build) {
    for (xmlNodePtr child = parent->children; child; child = child->next) {
        if (!isXsdElement(child)) continue;
        const std::string_view local = nameView(child);
        if (local == "sequence" || local == "choice" || local == "all" || local == "group") {
            build.particles.emplace_back(child, &schema);
        } else if (local == "attribute") {
            build.attributes.emplace_back(child, &schema);
        } else if (local == "attributeGroup") {
            std::vector<xmlNodePtr> active;
            collectAttributeGroup(child, schema, build, active);
        } else if (local == "anyAttribute") {
            build.anyAttribute = true;
        }
    }
}

// Expands a reference to an attribute group, including groups nested in it. The list active holds
// the groups on the current path, not those seen before, so a group used in two separate branches
// is expanded in both.
void SchemaValidator::collectAttributeGroup(xmlNodePtr reference, const SchemaInfo& schema, ModelBuild& build,
                                            std::vector<xmlNodePtr>& active) {
    const auto ref = attribute(reference, "ref");
    if (!ref) return;
    const auto group =
        m_schemas.get(SchemaKind::AttributeGroup, resolvePrefixedName(reference, *ref), &schema);
    // A group inside itself (not valid XML Schema) is expanded once.
    if (!group || std::find(active.begin(), active.end(), group->el) != active.end()) return;
    const StackGuard<xmlNodePtr> entry(active, group->el);
    for (xmlNodePtr child = group->el->children; child; child = child->next) {
        if (!isXsdElement(child)) continue;
        const std::string_view local = nameView(child);
        if (local == "attribute") {
            // Stored with the group's schema, not the referring one, because that decides the
            // namespace of its local attributes.
            build.attributes.emplace_back(child, group->schema);
        } else if (local == "attributeGroup") {
            collectAttributeGroup(child, *group->schema, build, active);
        } else if (local == "anyAttribute") {
            build.anyAttribute = true;
        }
    }
}

// Turns the collected attribute nodes into uses with a final name and type. The order is kept, and
// checkAttributes depends on it when a name is declared twice.
void SchemaValidator::compileAttributes(ContentModel& model, const ModelBuild& build) {
    for (const auto& [node, schema] : build.attributes) {
        const auto use = attribute(node, "use");
        if (use == "prohibited") continue;
        AttributeUse compiled;
        xmlNodePtr declaration = node;
        const SchemaInfo* declarationSchema = schema;
        if (const auto ref = attribute(node, "ref")) {
            const std::string name = resolvePrefixedName(node, *ref);
            auto [namespaceUri, local] = splitQualifiedName(name);
            // A global attribute is in its schema's namespace: for a reference inside a schema
            // included without a namespace, the includer's.
            if (const auto found = m_schemas.get(SchemaKind::Attribute, name, schema)) {
                declaration = found->el;
                declarationSchema = found->schema;
                namespaceUri = found->schema->targetNamespace;
            }
            compiled.namespaceUri = std::move(namespaceUri);
            compiled.local = std::move(local);
        } else if (const auto name = attribute(node, "name")) {
            const auto form = attribute(node, "form");
            // Unlike elements, no test for global declarations is needed: the nodes here come from
            // types and attribute groups, so a name means a local attribute.
            const bool qualified = form == "qualified" || (!form && schema->attributesQualified);
            compiled.namespaceUri = qualified ? schema->targetNamespace : std::string();
            compiled.local = *name;
        } else {
            continue;
        }
        compiled.required = use == "required";
        compiled.schema = declarationSchema;
        if (const auto type = attribute(declaration, "type")) {
            compiled.type = &resolvedType(resolvePrefixedName(declaration, *type), declarationSchema);
        } else {
            for (xmlNodePtr child = declaration->children; child; child = child->next) {
                if (isXsd(child, "simpleType")) {
                    compiled.inlineSimple = child;
                    break;
                }
            }
        }
        model.attributes.push_back(std::move(compiled));
    }
}

// Compiles a simple type one level deep. Inline types are compiled at once, since they are nested
// inside this node and so cannot be circular; named ones are just resolved and compiled when a
// value reaches them.
const SimpleType& SchemaValidator::simpleType(xmlNodePtr definition, const SchemaInfo& schema) {
    auto& slot = m_caches->simpleTypes[definition];
    if (slot) return *slot;
    slot = std::make_unique<SimpleType>();
    SimpleType& type = *slot;
    xmlNodePtr variety = nullptr;
    for (xmlNodePtr child = definition->children; child && !variety; child = child->next) {
        if (isXsd(child, "list") || isXsd(child, "union") || isXsd(child, "restriction")) variety = child;
    }
    if (!variety) return type;
    // The inline types share this definition's schema, because they are part of the same document.
    auto inlineTypes = [&](xmlNodePtr parent) {
        std::vector<const SimpleType*> found;
        for (xmlNodePtr child = parent->children; child; child = child->next) {
            if (isXsd(child, "simpleType")) found.push_back(&simpleType(child, schema));
        }
        return found;
    };
    const std::string_view local = nameView(variety);
    if (local == "list") {
        type.kind = SimpleType::Kind::List;
        if (const auto item = attribute(variety, "itemType")) {
            type.itemType = &resolvedType(resolvePrefixedName(variety, *item), &schema);
        } else if (const auto inlined = inlineTypes(variety); !inlined.empty()) {
            type.inlineItem = inlined.front();
        }
    } else if (local == "union") {
        type.kind = SimpleType::Kind::Union;
        const std::string members = attribute(variety, "memberTypes").value_or("");
        // memberTypes is a list of prefixed names separated by white space, each resolved at the
        // union's own node. Their order is kept, since simpleErrors tries the members in turn.
        for (std::size_t at = 0; at < members.size();) {
            const std::size_t start = members.find_first_not_of(" \t\r\n", at);
            if (start == std::string::npos) break;
            const std::size_t end = std::min(members.find_first_of(" \t\r\n", start), members.size());
            type.memberTypes.push_back(
                &resolvedType(resolvePrefixedName(variety, members.substr(start, end - start)), &schema));
            at = end;
        }
        type.inlineMembers = inlineTypes(variety);
    } else {
        type.kind = SimpleType::Kind::Restriction;
        if (const auto inlined = inlineTypes(variety); !inlined.empty()) {
            type.inlineBase = inlined.front();
        } else if (const auto base = attribute(variety, "base")) {
            type.base = &resolvedType(resolvePrefixedName(variety, *base), &schema);
            type.baseLocal = type.base->local;
        }
        type.facets = compileFacets(variety);
    }
    return type;
}

// ---- the walk --------------------------------------------------------------------------------

void SchemaValidator::validateDocumentParts(std::span<const xmlNodePtr> bodyChildren,
                                            const std::vector<WsdlPart>& parts) {
    // Index of the body child that the next part is compared with. Parts without an element are
    // skipped and take no child.
    std::size_t position = 0;
    for (const auto& part : parts) {
        if (!part.element) continue;
        const std::string name = elementName(*part.element);
        const auto found = m_schemas.get(SchemaKind::Element, *part.element);
        if (!found) {
            error(model::text("validate.noElement", {{"name", name}}));
            // The unknown element still stands for one body child. Without this step the next part
            // would be compared with the child of this one and give a second, misleading message.
            ++position;
            continue;
        }
        if (position >= bodyChildren.size()) {
            // The position stays where it is, so each further part with a known element is
            // reported as missing too. With parts A and B and a single child A, A is validated and
            // B is reported here.
            error("/Body: Element " + name + " fehlt");
            continue;
        }
        xmlNodePtr child = bodyChildren[position];
        const std::string foundName = displayName(child);
        const ValidationPath path{nullptr, nameView(child)};
        if (foundName == name) {
            // The names are equal, so the part's own declaration applies. When a member of its
            // substitution group stands there instead, the branch below validates against that
            // member's declaration.
            validateElement(child, elementDeclaration(found->el, *found->schema), path);
        } else if (const auto member = substituteFor(found->el, child)) {
            validateElement(child, elementDeclaration(member->el, *member->schema), path);
        } else {
            error(model::text("validate.bodyExpected", {{"expected", name}, {"found", foundName}}));
        }
        ++position;
    }
    // Whatever the parts did not account for is reported, one message per element.
    for (; position < bodyChildren.size(); ++position)
        error("/Body: unerwartetes Element " + displayName(bodyChildren[position]));
}

// Finds the member of the head's substitution group that the element's namespace and name denote.
// It compares with the target namespace of the member's own schema, as members may come from other
// schemas than the head.
std::optional<SchemaDefinition> SchemaValidator::substituteFor(xmlNodePtr head, xmlNodePtr element) const {
    for (const SchemaDefinition& member : m_schemas.substitutionMembers(head)) {
        if (member.schema->targetNamespace == namespaceView(element) &&
            hasValue(member.el, "name", nameView(element)))
            return member;
    }
    return std::nullopt;
}

// Finds the children by name, so the order of the parts in the wrapper does not matter. The
// comparison uses the local name alone, and of several children with that name the first is taken.
void SchemaValidator::validateRpcParts(xmlNodePtr wrapper, const std::vector<WsdlPart>& parts) {
    const ValidationPath wrapperPath{nullptr, nameView(wrapper)};
    for (const auto& part : parts) {
        const ValidationPath path{&wrapperPath, part.name};
        xmlNodePtr child = nullptr;
        for (xmlNodePtr node = wrapper->children; node && !child; node = node->next) {
            if (node->type == XML_ELEMENT_NODE && nameView(node) == part.name) child = node;
        }
        if (!child) {
            error(path.text() + ": Part fehlt");
            continue;
        }
        // The lookup has no schema as context, since the type is named by the WSDL part. A part
        // without a type has to be present, but its content is not checked.
        if (part.type) validateTyped(child, resolvedType(*part.type, nullptr), path);
    }
}

// Decides what an element is checked against, in this order: xsi:nil, xsi:type, the declared type,
// possibly inherited from the head of a substitution group. An element for which none of these
// gives a type has no constraint and passes.
void SchemaValidator::validateElement(xmlNodePtr element, const ElementDeclaration& declaration,
                                      const ValidationPath& path) {
    if (full()) return;
    const ElementDeclaration* used = &declaration;
    if (used->isRef) {
        if (!used->target) return;
        used = used->target;
    }
    xmlAttrPtr nil = nullptr;
    xmlAttrPtr type = nullptr;
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        if (!attr->ns || !attr->ns->href || std::string_view(chars(attr->ns->href)) != ns::xsi) continue;
        const std::string_view local = chars(attr->name);
        if (local == "nil") nil = attr;
        if (local == "type") type = attr;
    }
    // Handled before the type, because a nil element must be empty where its type might demand
    // content. A comment or blank text inside does not count as content.
    if (nil && NodeText(nil->children).view() == "true") {
        if (used->nillable) {
            bool empty = true;
            for (xmlNodePtr child = element->children; child && empty; child = child->next) {
                if (child->type == XML_ELEMENT_NODE) empty = false;
                if (isTextNode(child) && !isBlank(child->content)) empty = false;
                if (child->type == XML_ENTITY_REF_NODE && !trimXmlSpace(textOf(child)).empty()) empty = false;
            }
            if (!empty) error(model::text("validate.nilNotEmpty", {{"path", path.text()}}));
        } else {
            error(model::text("validate.nilNotAllowed", {{"path", path.text()}}));
        }
        return;
    }
    if (type) {
        // The prefix is resolved at the response element, where the value was written. The type
        // found replaces the declared one for this element, and an unknown name is reported by
        // validateTyped.
        const std::string name = resolvePrefixedName(element, std::string(NodeText(type->children).view()));
        validateTyped(element, resolvedType(name, used->schema), path);
        return;
    }
    // Bounded: heads that lead back to each other (not valid XML Schema) give no type.
    for (int step = 0; used->typeFrom && step < 64; ++step) used = used->typeFrom;
    // Still having a head after 64 steps means a circle. The element is then left unchecked
    // instead of looping.
    if (used->typeFrom) return;
    if (used->type) {
        validateTyped(element, *used->type, path);
    } else if (used->inlineComplex) {
        // The compiled model is kept in the declaration, so repeated elements, such as the rows of
        // a list, do not need another search in the caches.
        if (!used->model) used->model = &contentModel(used->inlineComplex, *used->schema);
        validateComplex(element, *used->model, path);
    } else if (used->inlineSimple) {
        if (!checkNoChildren(element, path)) return;
        if (!used->simple) used->simple = &simpleType(used->inlineSimple, *used->schema);
        // The temporary NodeText lives until the end of this statement, so the view handed on
        // stays valid for the whole check.
        checkSimple(NodeText(element->children).view(), *used->simple, path);
    }
}

void SchemaValidator::validateWildcardMatch(xmlNodePtr element, const Particle& wildcard,
                                            const ValidationPath& path) {
    // A global declaration is preferred; without one, an xsi:type on the element decides. When
    // both are missing, a strict wildcard reports the element and a lax one accepts it with
    // everything inside.
    if (full()) return;
    const std::string name = makeQualifiedName(namespaceView(element), nameView(element));
    if (const auto found = m_schemas.get(SchemaKind::Element, name)) {
        validateElement(element, elementDeclaration(found->el, *found->schema), path);
        return;
    }
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        if (attr->ns && attr->ns->href && std::string_view(chars(attr->ns->href)) == ns::xsi &&
            std::string_view(chars(attr->name)) == "type") {
            const std::string type =
                resolvePrefixedName(element, std::string(NodeText(attr->children).view()));
            validateTyped(element, resolvedType(type, nullptr), path);
            return;
        }
    }
    if (wildcard.process == Particle::Process::Strict)
        error(path.text() + ": " + model::text("validate.noElement", {{"name", displayName(element)}}));
}

void SchemaValidator::validateTyped(xmlNodePtr element, const ResolvedType& type,
                                    const ValidationPath& path) {
    if (type.builtin) {
        // anyType accepts any content, so neither children nor text are looked at. The other
        // built-ins are simple and allow text alone.
        if (type.local == "anyType") return;
        if (!checkNoChildren(element, path)) return;
        checkBuiltin(NodeText(element->children).view(), type.local, path);
        return;
    }
    if (type.complexType) {
        // Compiled in the schema where the type was found, which may differ from the one that
        // refers to it. The result is kept in the resolved type for the next element.
        if (!type.model) type.model = &contentModel(type.complexType->el, *type.complexType->schema);
        validateComplex(element, *type.model, path);
        return;
    }
    if (type.simpleType) {
        if (!checkNoChildren(element, path)) return;
        if (!type.simple) type.simple = &simpleType(type.simpleType->el, *type.simpleType->schema);
        checkSimple(NodeText(element->children).view(), *type.simple, path);
        return;
    }
    error(model::text("validate.noType", {{"path", path.text()}, {"type", type.name}}));
}

// Reports the first child element and returns false, on which the callers skip the value check.
// Otherwise the text around the child would produce a second message for the same mistake.
bool SchemaValidator::checkNoChildren(xmlNodePtr element, const ValidationPath& path) {
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            error(model::text("validate.textOnly", {{"path", path.text()}, {"found", displayName(child)}}));
            return false;
        }
    }
    return true;
}

// Works in three steps: attributes and text, then matching of the children, then descent into
// them. A structure message thus comes before the messages of the children.
void SchemaValidator::validateComplex(xmlNodePtr element, const ContentModel& model,
                                      const ValidationPath& path) {
    if (full()) return;
    checkAttributes(element, model, path);
    if (model.simpleContent) {
        if (!checkNoChildren(element, path)) return;
        if (model.valueType) checkValue(NodeText(element->children).view(), *model.valueType, path);
        return;
    }
    // The buffers of this depth are reused, so a response with many elements does not allocate new
    // ones for each. They may be used freely until the end of the call, because nested calls work
    // with a larger depth.
    Caches::Level& level = m_caches->level(m_depth);
    level.children.clear();
    level.matches.clear();
    level.expected.clear();
    bool text = false;
    for (xmlNodePtr child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            level.children.push_back(child);
        } else if (!model.mixed && !text) {
            if (isTextNode(child)) {
                text = !isBlank(child->content);
            } else if (child->type == XML_ENTITY_REF_NODE) {
                text = !trimXmlSpace(textOf(child)).empty();
            }
        }
    }
    if (text) {
        std::string joined;
        for (xmlNodePtr child = element->children; child; child = child->next) {
            if (isTextNode(child) && child->content) joined += chars(child->content);
            if (child->type == XML_ENTITY_REF_NODE) joined += textOf(child);
        }
        const std::string_view trimmed = trimXmlSpace(joined);
        if (!trimmed.empty()) {
            error(model::text("validate.noText",
                              {{"path", path.text()}, {"text", std::string(firstCodePoints(trimmed, 40))}}));
        }
    }
    MatchState state{level.children, level.matches, level.expected};
    int position = 0;
    for (const Particle* particle : model.particles) {
        // Each particle starts where the previous one ended. A negative result ends the matching,
        // but matches recorded by completed particles are kept, so their children are validated in
        // spite of the structure error.
        position = matchParticle(*particle, state, position);
        if (position < 0) break;
    }
    const auto count = static_cast<int>(level.children.size());
    // Besides a failed particle, children left over at the end are an error.
    if (position < 0 || position < count) reportStructure(level.children, position, state, path);
    // Raised before the descent, so that children use their own buffers. At the same depth they
    // would clear level.matches while this loop still reads it.
    ++m_depth;
    for (const Match& match : level.matches) {
        if (full()) break;
        const ValidationPath childPath{&path, nameView(match.element)};
        if (match.declaration) {
            validateElement(match.element, *match.declaration, childPath);
        } else {
            validateWildcardMatch(match.element, *match.wildcard, childPath);
        }
    }
    --m_depth;
}

void SchemaValidator::reportStructure(std::span<const xmlNodePtr> children, int end, const MatchState& state,
                                      const ValidationPath& path) {
    // On failure there is no end position, so the furthest index reached tells where the mistake
    // is. For the sequence a, b, c and the children a, c, matching fails with furthest 1 and b
    // expected: c is reported as unexpected, with b as the expected name.
    const bool failed = end < 0;
    const int endPosition = failed ? 0 : end;
    const int index = std::max(state.furthest, endPosition);
    std::string expected;
    auto add = [&expected](const std::string& name) {
        if (!expected.empty()) expected += " oder ";
        expected += name;
    };
    for (const Particle* particle : state.expected) {
        // A substitution group's head is named unless abstract, then every member that may stand for it.
        if (particle->matchesItself || particle->substitutes.empty()) add(particle->targetName);
        for (const auto& member : particle->substitutes) add(elementName(member.namespaceUri, member.local));
    }
    // An index behind the last child means something is missing. For the sequence a, b and the
    // single child a, furthest is 1 and so is the number of children, so b is reported as missing.
    if (index < static_cast<int>(children.size())) {
        std::string message =
            path.text() + ": unerwartetes Element " + displayName(children[static_cast<std::size_t>(index)]);
        // The names are left out when matching went past the place they belong to. With an
        // optional b before a and the children a, x, b was expected at index 0, but x is at index
        // 1, where naming b would mislead.
        if ((failed || state.furthest >= endPosition) && !expected.empty())
            message += ", erwartet " + expected;
        error(std::move(message));
    } else {
        std::string message = path.text() + ": Pflicht-Element fehlt";
        if (!expected.empty()) message += ": " + expected;
        error(std::move(message));
    }
}

// First looks for required attributes that are absent, then checks those present. The model may
// hold the same name more than once through inheritance, so it is searched as a list and not by
// key.
void SchemaValidator::checkAttributes(xmlNodePtr element, const ContentModel& model,
                                      const ValidationPath& path) {
    auto sameName = [](xmlAttrPtr attr, const AttributeUse& use) {
        const std::string_view namespaceUri =
            attr->ns && attr->ns->href ? std::string_view(chars(attr->ns->href)) : std::string_view();
        return use.local == chars(attr->name) && use.namespaceUri == namespaceUri;
    };
    for (const auto& use : model.attributes) {
        if (!use.required) continue;
        bool present = false;
        for (xmlAttrPtr attr = element->properties; attr && !present; attr = attr->next)
            present = sameName(attr, use);
        if (!present)
            error(path.text() + ": Pflicht-Attribut " + elementName(use.namespaceUri, use.local) + " fehlt");
    }
    for (xmlAttrPtr attr = element->properties; attr; attr = attr->next) {
        const std::string_view namespaceUri =
            attr->ns && attr->ns->href ? std::string_view(chars(attr->ns->href)) : std::string_view();
        // Attributes such as xsi:type or xml:lang are allowed on elements without being declared
        // in the type.
        if (namespaceUri == ns::xsi || namespaceUri == kXmlNamespace || namespaceUri == ns::xmlns) continue;
        // A derived type may declare an attribute of its base again: the last declaration counts.
        const AttributeUse* declared = nullptr;
        for (const auto& use : model.attributes) {
            if (sameName(attr, use)) declared = &use;
        }
        if (!declared) {
            // With anyAttribute an undeclared attribute is accepted as it is, and its value is not
            // checked.
            if (!model.anyAttribute)
                error(path.text() + ": unbekanntes Attribut " + elementName(namespaceUri, chars(attr->name)));
            continue;
        }
        if (!declared->type && !declared->inlineSimple) continue;
        // The last argument marks the segment as an attribute, which the path shows as "/@name".
        const ValidationPath attributePath{&path, chars(attr->name), true};
        const NodeText value(attr->children);
        if (declared->type) {
            checkValue(value.view(), *declared->type, attributePath);
        } else {
            if (!declared->simple) declared->simple = &simpleType(declared->inlineSimple, *declared->schema);
            checkSimple(value.view(), *declared->simple, attributePath);
        }
    }
}

// ---- matching --------------------------------------------------------------------------------

int SchemaValidator::matchParticle(const Particle& particle, MatchState& state, int position) {
    // Repeats the particle as often as the children allow and maxOccurs permits. It is greedy and
    // gives no child back to a later particle, which fits XML Schema's rule that a content model
    // must be unambiguous. The result is the position after the last round, or -1 when there were
    // too few.
    std::uint32_t count = 0;
    while (count < particle.maxOccurs) {
        const std::size_t mark = state.matches.size();
        const int next = matchOnce(particle, state, position);
        if (next < 0) {
            // A failed round may have recorded children before it failed. They are removed, so
            // that matches holds just those of completed rounds.
            state.matches.resize(mark);
            break;
        }
        ++count;
        // A round that took no child would repeat without end when maxOccurs is unbounded. It
        // counts once, and the condition below makes up for the rest.
        if (next == position) break;
        position = next;
    }
    // Rounds short of minOccurs may be empty ones if the particle allows that. With minOccurs 3
    // and a sequence of optional elements, no children at all give count 1, and this succeeds. A
    // plain element with minOccurs 2 that appears once gives -1.
    if (count >= particle.minOccurs || (count >= 1 && canBeEmpty(particle))) return position;
    return -1;
}

// Matches one occurrence from position on and returns the position after it, the same position for
// an empty match, or -1. Repetition is left to matchParticle, which also removes the matches
// recorded by a failed attempt.
int SchemaValidator::matchOnce(const Particle& particle, MatchState& state, int position) {
    const auto count = static_cast<int>(state.children.size());
    switch (particle.kind) {
        case Particle::Kind::Element: {
            if (!particle.hasTarget) return -1;
            if (position < count) {
                xmlNodePtr child = state.children[static_cast<std::size_t>(position)];
                // The empty string stands for no namespace here as in targetNamespace, so
                // qualified and unqualified names are compared in the same way. An element of the
                // right name in the wrong namespace does not match.
                const char* childNamespace = child->ns && child->ns->href ? chars(child->ns->href) : "";
                if (particle.matchesItself &&
                    std::strcmp(chars(child->name), particle.targetLocal.c_str()) == 0 &&
                    std::strcmp(childNamespace, particle.targetNamespace.c_str()) == 0) {
                    state.matches.push_back({child, particle.declaration, nullptr});
                    return position + 1;
                }
                for (const Particle::Substitute& member : particle.substitutes) {
                    if (std::strcmp(chars(child->name), member.local.c_str()) == 0 &&
                        std::strcmp(childNamespace, member.namespaceUri.c_str()) == 0) {
                        state.matches.push_back({child, member.declaration, nullptr});
                        return position + 1;
                    }
                }
            }
            // Records what would have been accepted, for the report. A failure further on replaces
            // earlier ones; failures at the same index add up, so a choice between a and b reports
            // both names.
            if (position >= state.furthest) {
                if (position > state.furthest) state.expected.clear();
                state.furthest = position;
                const bool known =
                    std::any_of(state.expected.begin(), state.expected.end(), [&](const Particle* p) {
                        return p == &particle || p->targetName == particle.targetName;
                    });
                // Two particles with the same displayed name would repeat that name in the
                // message, so the second is left out.
                if (!known) state.expected.push_back(&particle);
            }
            return -1;
        }
        case Particle::Kind::Sequence:
            for (const Particle* member : particle.children) {
                // Calls matchParticle, so an optional member that is absent returns the same
                // position and the next member is tried there. A negative position ends the
                // sequence as a whole.
                position = matchParticle(*member, state, position);
                if (position < 0) return -1;
            }
            return position;
        case Particle::Kind::Choice: {
            bool matchedEmpty = false;
            for (const Particle* alternative : particle.children) {
                const std::size_t mark = state.matches.size();
                const int next = matchParticle(*alternative, state, position);
                // The first alternative that takes a child wins. One that matches without taking a
                // child is just remembered, since a later alternative may fit the child at hand;
                // it counts if none does.
                if (next > position) return next;
                state.matches.resize(mark);
                if (next == position) matchedEmpty = true;
            }
            return matchedEmpty ? position : -1;
        }
        case Particle::Kind::All: {
            // Members still to be matched, in their order.
            std::vector<const Particle*> remaining(particle.children.begin(), particle.children.end());
            bool progress = true;
            while (progress && position < count) {
                progress = false;
                for (auto it = remaining.begin(); it != remaining.end(); ++it) {
                    const std::size_t mark = state.matches.size();
                    // Members may come in any order, so the child is offered to those remaining
                    // until one takes it. matchOnce is used because a member may occur once at
                    // most. For members a, b and the children b, a, the first round removes b and
                    // the second a.
                    const int next = matchOnce(**it, state, position);
                    if (next > position) {
                        position = next;
                        remaining.erase(it);
                        progress = true;
                        // The erase invalidates the iterator, so the search starts again from the
                        // first remaining member with the next child.
                        break;
                    }
                    state.matches.resize(mark);
                }
            }
            for (const Particle* member : remaining) {
                // The members left over did not occur; a required one among them makes the match
                // fail.
                if (member->minOccurs != 0) return -1;
            }
            return position;
        }
        case Particle::Kind::Group: {
            // A group that could not be resolved matches without taking a child, so it does not
            // fail the element by itself.
            if (!particle.group) return position;
            const std::pair<const Particle*, int> entry{&particle, position};
            // A group met again at the same position, or nested deeper than any schema nests groups
            // (a circular group that consumes a child per round), matches nothing more.
            if (state.activeGroups.size() >= kMaxGroupNesting ||
                std::find(state.activeGroups.begin(), state.activeGroups.end(), entry) !=
                    state.activeGroups.end())
                return position;
            // Keeps the entry for the duration of the nested match and removes it on return, so
            // the same group may be used again at this position by a later particle.
            const StackGuard<std::pair<const Particle*, int>> active(state.activeGroups, entry);
            return matchParticle(*particle.group, state, position);
        }
        case Particle::Kind::Any: {
            if (position >= count) return -1;
            xmlNodePtr child = state.children[static_cast<std::size_t>(position)];
            if (wildcardAllows(particle, namespaceView(child))) {
                // Elements of a skip wildcard are passed over without a record and therefore not
                // validated at all. For the other two the wildcard is stored, because
                // validateWildcardMatch needs to know whether an unknown element is an error.
                if (particle.process != Particle::Process::Skip)
                    state.matches.push_back({child, nullptr, &particle});
                return position + 1;
            }
            // The report names the element the wildcard refused (a wildcard adds no expected name).
            if (position > state.furthest) {
                state.expected.clear();
                state.furthest = position;
            }
            return -1;
        }
        case Particle::Kind::Other:
            break;
    }
    return position;
}

// Tells whether one occurrence can match without a child. The answer does not depend on the
// response, so it is worked out once per particle and kept.
bool SchemaValidator::canBeEmpty(const Particle& particle) {
    if (particle.empty >= 0) return particle.empty == 1;
    // A particle that needs itself to decide (through a circular group) cannot be empty.
    if (particle.empty == -2) return false;
    particle.empty = -2;
    std::vector<Match> matches;
    std::vector<const Particle*> expected;
    // A trial match on an empty list of children, with buffers of its own, so the matches and
    // expected names of the running match stay untouched.
    MatchState scratch{{}, matches, expected};
    const bool empty = matchOnce(particle, scratch, 0) == 0;
    particle.empty = empty ? 1 : 0;
    return empty;
}

// ---- values ----------------------------------------------------------------------------------

void SchemaValidator::checkValue(std::string_view text, const ResolvedType& type,
                                 const ValidationPath& path) {
    // Checks the text of simple content or of an attribute and reports straight to the error list.
    // valueErrors does the same for parts of a simple type but collects messages, because a union
    // must be able to discard them.
    if (type.builtin) {
        checkBuiltin(text, type.local, path);
    } else if (type.simpleType) {
        if (!type.simple) type.simple = &simpleType(type.simpleType->el, *type.simpleType->schema);
        checkSimple(text, *type.simple, path);
    } else if (type.complexType) {
        if (!type.model) type.model = &contentModel(type.complexType->el, *type.complexType->schema);
        // The value type of simple content is never a complex type itself (see buildContentModel).
        if (type.model->simpleContent && type.model->valueType && type.model->valueType != &type &&
            !type.model->valueType->complexType)
            checkValue(text, *type.model->valueType, path);
    }
}

// Gathers the messages first and then passes them on. The result is true when there were none.
bool SchemaValidator::checkSimple(std::string_view text, const SimpleType& type, const ValidationPath& path) {
    std::vector<std::string> messages;
    simpleErrors(text, type, path, messages);
    for (auto& message : messages) error(std::move(message));
    return messages.empty();
}

void SchemaValidator::simpleErrors(std::string_view text, const SimpleType& type, const ValidationPath& path,
                                   std::vector<std::string>& messages) {
    // A type that is already being checked further up adds no message of its own, which ends the
    // recursion for types defined through themselves.
    if (std::find(m_simpleStack.begin(), m_simpleStack.end(), &type) != m_simpleStack.end()) return;
    const StackGuard<const SimpleType*> entry(m_simpleStack, &type);
    switch (type.kind) {
        case SimpleType::Kind::List: {
            // Each item is checked separately against the item type. For a list of xs:int, "1 x 3"
            // gives one message, about "x". An empty text has no items and passes.
            const std::string_view items = trimXmlSpace(text);
            for (std::size_t at = 0; at < items.size();) {
                const std::size_t start = items.find_first_not_of(" \t\r\n", at);
                if (start == std::string_view::npos) break;
                const std::size_t end = std::min(items.find_first_of(" \t\r\n", start), items.size());
                const std::string_view item = items.substr(start, end - start);
                if (type.itemType) {
                    valueErrors(item, *type.itemType, path, messages);
                } else if (type.inlineItem) {
                    simpleErrors(item, *type.inlineItem, path, messages);
                }
                at = end;
            }
            return;
        }
        case SimpleType::Kind::Union: {
            // Errors of a single member mean nothing as long as another accepts the value, so they
            // are collected aside. The first member without an error settles it, and if all fail,
            // one message stands for the union.
            std::vector<std::string> scratch;
            for (const ResolvedType* member : type.memberTypes) {
                scratch.clear();
                valueErrors(text, *member, path, scratch);
                if (scratch.empty()) return;
            }
            for (const SimpleType* member : type.inlineMembers) {
                scratch.clear();
                simpleErrors(text, *member, path, scratch);
                if (scratch.empty()) return;
            }
            messages.push_back(
                model::text("validate.union", {{"path", path.text()}, {"value", std::string(text)}}));
            return;
        }
        case SimpleType::Kind::Restriction: {
            // The count is compared instead of testing for empty, as messages may already hold
            // those of earlier list items. If the base adds one, the facets are skipped: "abc" for
            // an xs:int with maxInclusive 10 is reported as not an integer and not measured
            // further.
            const std::size_t before = messages.size();
            if (type.inlineBase) {
                simpleErrors(text, *type.inlineBase, path, messages);
            } else if (type.base) {
                valueErrors(text, *type.base, path, messages);
            }
            if (messages.size() > before) return;
            facetMessages(text, type.facets, type.baseLocal, path, messages);
            return;
        }
        case SimpleType::Kind::None:
            return;
    }
}

void SchemaValidator::valueErrors(std::string_view text, const ResolvedType& type, const ValidationPath& path,
                                  std::vector<std::string>& messages) {
    // Just built-in and simple types are considered. A member, item or base type that resolves to
    // neither gives no message, so for a union such a member accepts the value.
    if (type.builtin) {
        if (auto message = builtinValueError(text, type.local))
            messages.push_back(path.text() + ": " + *message);
    } else if (type.simpleType) {
        if (!type.simple) type.simple = &simpleType(type.simpleType->el, *type.simpleType->schema);
        simpleErrors(text, *type.simple, path, messages);
    }
}

void SchemaValidator::checkBuiltin(std::string_view text, std::string_view type, const ValidationPath& path) {
    if (auto message = builtinValueError(text, type)) error(path.text() + ": " + *message);
}

void SchemaValidator::facetMessages(std::string_view text, const Facets& facets, std::string_view baseType,
                                    const ValidationPath& path, std::vector<std::string>& messages) {
    // The path is passed as a function, so its text is built when a facet has failed and not for
    // each value checked.
    appendFacetMessages(
        text, facets, baseType, [&path] { return path.text(); }, messages);
}

// Checks a text against one restriction without a validator, with a path given as text. The facets
// are compiled anew on each call and the restriction's base type is not checked. A null
// restriction gives no messages.
std::vector<std::string> facetErrors(std::string_view text, xmlNodePtr restriction, std::string_view baseType,
                                     std::string_view path) {
    std::vector<std::string> messages;
    if (!restriction) return messages;
    const Facets facets = compileFacets(restriction);
    appendFacetMessages(
        text, facets, baseType, [path] { return std::string(path); }, messages);
    return messages;
}

// ---- the response ----------------------------------------------------------------------------

std::vector<std::string> validateSoapResponse(std::string_view body, const WsdlModel& wsdl,
                                              const WsdlOperation& operation, std::string_view soapVersion) {
    const auto document = tryParseXml(body);
    if (!document) return {model::text("validate.notXml")};
    return validateSoapResponse(*document, wsdl, operation, soapVersion);
}

std::vector<std::string> validateSoapResponse(const XmlDocument& document, const WsdlModel& wsdl,
                                              const WsdlOperation& operation, std::string_view soapVersion) {
    xmlNodePtr envelope = document.root();
    const std::string_view rootNamespace = namespaceView(envelope);
    if (nameView(envelope) != "Envelope" ||
        (rootNamespace != ns::soap11Env && rootNamespace != ns::soap12Env)) {
        std::string name(nameView(envelope));
        if (envelope->ns && envelope->ns->prefix)
            name = std::string(chars(envelope->ns->prefix)) + ":" + name;
        return {model::text("validate.noEnvelope", {{"name", name}})};
    }
    // Anything other than "1.2" counts as version 1.1. The namespace chosen here then applies to
    // the envelope, the body and a fault alike.
    const bool soap12 = soapVersion == "1.2";
    const std::string_view envelopeNamespace = soap12 ? ns::soap12Env : ns::soap11Env;
    // The envelope is a valid one of the other version, so the message names the expected version
    // instead of saying that there is no envelope.
    if (rootNamespace != envelopeNamespace)
        return {model::text("validate.version", {{"version", soap12 ? "1.2" : "1.1"}})};
    xmlNodePtr soapBody = firstChild(envelope, envelopeNamespace, "Body");
    if (!soapBody) return {model::text("validate.noBody")};
    std::vector<xmlNodePtr> children;
    for (xmlNodePtr child = soapBody->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        // A fault is a legitimate answer that the operation's output does not describe, so it ends
        // validation without messages.
        if (nameView(child) == "Fault" && namespaceView(child) == envelopeNamespace) return {};
        children.push_back(child);
    }
    // A one-way operation has no output to check against; an empty body is correct, and content in
    // it is an error.
    if (!operation.output) {
        if (!children.empty()) return {model::text("validate.noOutput")};
        return {};
    }
    // One validator serves the whole response, so its caches are shared by the body's elements and
    // its error limit applies to them together.
    SchemaValidator validator(wsdl.schemas);
    if (operation.style == "rpc") {
        const std::string wrapperName = operation.name + "Response";
        if (children.empty()) return {model::text("validate.emptyBody", {{"name", wrapperName}})};
        xmlNodePtr wrapper = children.front();
        // The namespace given in the binding's output takes precedence, and without one the target
        // namespace of the WSDL is expected.
        const std::string wrapperNamespace = operation.output->namespaceUri.value_or(wsdl.targetNamespace);
        if (nameView(wrapper) != wrapperName || namespaceView(wrapper) != wrapperNamespace) {
            // A wrong wrapper name is reported, but its parts are still checked below, so one
            // response yields as many findings as possible.
            validator.error(model::text(
                "validate.bodyExpected",
                {{"expected", elementName(wrapperNamespace, wrapperName)}, {"found", displayName(wrapper)}}));
        }
        for (std::size_t i = 1; i < children.size(); ++i)
            validator.error("/Body: unerwartetes Element " + displayName(children[i]));
        validator.validateRpcParts(wrapper, operation.output->parts);
    } else {
        // In document style the parts name global elements that stand directly in the body,
        // without a wrapper. An empty body is thus reported there, part by part.
        validator.validateDocumentParts(children, operation.output->parts);
    }
    return validator.takeErrors();
}

}  // namespace quillmar::soap
