#pragma once

#include "ApiDocument.h"
#include "OpenApiRefs.h"

#include <cstddef>
#include <optional>
#include <string>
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

// A value that fits the schema: its example, default or first enum value, else one built from the
// type and properties. Nothing for a cyclic reference, a schema that is not a map, depth above
// kMaxSampleDepth or an exhausted budget. seen holds the references followed on the current path.
std::optional<ApiValue> schemaSample(const ApiValue& schema, const RefResolver& resolver, int depth,
                                     std::vector<const std::string*>& seen, SampleBudget& budget);

// The same from the top: depth 0, nothing seen.
std::optional<ApiValue> schemaSample(const ApiValue& schema, const RefResolver& resolver, SampleBudget& budget);

}  // namespace quillmar::rest
