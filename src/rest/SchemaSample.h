#pragma once

#include "ApiDocument.h"
#include "OpenApiRefs.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::rest {

// Schemas nested deeper than this are left out of a sample.
inline constexpr int kMaxSampleDepth = 8;

// How many values one sample may hold. Wide schemas nested eight levels deep would otherwise give
// samples of many megabytes per operation; past the budget further members are left out and the
// sample counts as shortened.
struct SampleBudget {
    std::size_t values = 20000;
    bool shortened = false;
};

// A value built for a schema: a tree of nodes kept in one vector, so that a sample of thousands of
// values costs a few allocations instead of one per value. Its parts are values of the description
// (examples, defaults) and fixed texts, so it copies nothing out of the description and must not
// outlive it.
class Sample {
public:
    enum class Kind : unsigned char {
        Value,    // value: taken from the description as it is
        Map,      // children, each with its key
        List,     // children
        Text,     // text: a string
        Literal,  // text: JSON as it is (a number or a boolean)
    };
    struct Node {
        Kind kind = Kind::Value;
        ApiValue value;
        std::string_view text;
        std::string_view key;  // as a member of a map
        int first = -1;        // children
        int last = -1;
        int next = -1;  // the next child of the same parent
    };

    // A sample that is one value of the description.
    static Sample of(ApiValue value);
    // The same in place, keeping the room of the nodes.
    void assign(ApiValue value);
    void clear() {
        nodes.clear();
        root = -1;
    }
    bool empty() const { return root < 0; }

    bool isString() const;
    // The text of a string sample.
    std::string_view string() const;

    std::vector<Node> nodes;
    int root = -1;
};
// A value that fits the schema: its example, default or first enum value, else one built from the
// type and properties. Nothing for a cyclic reference, a schema that is not a map, depth above
// kMaxSampleDepth or an exhausted budget.
std::optional<Sample> schemaSample(ApiValue schema, const RefResolver& resolver, SampleBudget& budget);

// The same into a given sample, whose nodes are replaced but whose room is kept: an import builds
// thousands of samples in one. False when there is nothing.
bool buildSchemaSample(ApiValue schema, const RefResolver& resolver, SampleBudget& budget, Sample& into);

// JSON text of a sample, laid out as toJson lays out values.
std::string toJson(const Sample& sample, int indent = -1);

}  // namespace quillmar::rest
