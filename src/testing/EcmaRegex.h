#pragma once

#include "host/Result.h"

#include <memory>
#include <string>
#include <string_view>

struct URegularExpression;

namespace quillmar::testing {

// An ECMAScript-style regular expression run by ICU's engine, which backtracks on the heap and
// stops after a bounded amount of work, so a catastrophic pattern gives an error instead of a hang.
// Flags: i (ignore case), m (multi-line), s (dot matches line breaks); g, y, u and d change nothing
// for a single test.
class EcmaRegex {
public:
    // Fails with assert.badRegex and the engine's message.
    static Result<EcmaRegex> compile(std::string_view pattern, std::string_view flags);

    // Whether the pattern matches anywhere in text; an error when the work limit is reached.
    Result<bool> search(std::string_view text) const;
    // Whether the pattern matches all of text.
    Result<bool> matchesWhole(std::string_view text) const;

private:
    struct Closer {
        void operator()(URegularExpression* regex) const;
    };
    explicit EcmaRegex(URegularExpression* regex);
    Result<bool> run(std::string_view text, bool whole) const;
    std::shared_ptr<URegularExpression> m_regex;
};

}  // namespace quillmar::testing
