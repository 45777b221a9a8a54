#pragma once

#include "host/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A small YAML 1.2 document tree for the project file: one document, core schema, no anchors,
// no aliases, no duplicate keys, scalar keys only.
namespace quillmar::model::detail {

struct YamlNode {
    enum class Kind : std::uint8_t { Null, Bool, Number, String, Sequence, Mapping };

    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    // Scalars: the value as text; numbers in their shortest plain form ("42", "1.2"), booleans
    // "true"/"false", null "null". Mapping keys hold their text here too.
    std::string text;
    // Sequence: the items. Mapping: key and value alternating, in the order of the document.
    std::vector<YamlNode> items;

    bool isScalar() const { return kind != Kind::Sequence && kind != Kind::Mapping; }
    // The value under a key of a mapping, or nullptr (also for other kinds).
    const YamlNode* find(std::string_view key) const;
};

// Parses text holding one YAML document. An empty stream (nothing but comments) gives a null node.
// The error is the YAML reader's own message with the line and column of the fault.
Result<YamlNode> parseYaml(std::string_view text);

// What a plain (unquoted) scalar with this text reads as under the core schema.
YamlNode::Kind plainScalarKind(std::string_view text);

// A number as its shortest plain text, the way script engines print numbers: 42, 1.2, 1e+21.
std::string numberText(double value);

// The text of a literal block scalar ("|", "|-", "|+") from its raw lines, input[start, end) being
// the scalar's range as the YAML parser reports it. Nothing for the forms it does not handle
// (indentation indicators, comments, CR line ends), which the parser then formats itself.
std::optional<std::string> literalBlockText(std::string_view input, std::size_t start, std::size_t end);

}  // namespace quillmar::model::detail
