#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
U_NAMESPACE_END

namespace quillmar::soap {

// An XML Schema regular expression (XML Schema 1.0 Part 2, appendix F) in ICU's syntax, to be
// matched against a whole text: ^ and $ are ordinary characters, '.' excludes line ends, \d \w \s
// \i \c and their complements are the schema's classes, \p{IsBlock} names a Unicode block, and
// [a-z-[aeiou]] subtracts. Nothing when the expression does not follow the schema grammar.
std::optional<std::string> translateXsdPattern(std::string_view pattern);

// A compiled pattern facet. A pattern that cannot be translated or compiled matches every text.
class XsdPattern {
public:
    explicit XsdPattern(std::string_view source);
    ~XsdPattern();
    XsdPattern(XsdPattern&&) noexcept;
    XsdPattern& operator=(XsdPattern&&) noexcept;

    const std::string& source() const { return m_source; }
    bool compiled() const { return m_pattern != nullptr; }
    // Whether the whole UTF-8 text matches. Not thread-safe: one matcher is reused.
    bool matches(std::string_view text) const;

private:
    std::string m_source;
    std::unique_ptr<icu::RegexPattern> m_pattern;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
};

}  // namespace quillmar::soap
