#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmar::soap {

// The message for a text that is not a value of the XML Schema built-in type (its local name),
// in the current language, or nothing when it is one. The text is trimmed first except
// for string, normalizedString and anySimpleType. Integer ranges are compared exactly, however
// many digits the text has. Built-ins without a rule here (string, token, anyURI, …) accept any text.
std::optional<std::string> builtinValueError(std::string_view text, std::string_view type);

// The text without leading and trailing XML white space (space, tab, line feed, carriage return).
std::string_view trimXmlSpace(std::string_view text);

// The text as a floating-point number when the whole of it is one (optional sign, digits with an
// optional fraction or a leading point, optional exponent); nothing otherwise.
std::optional<double> parseNumber(std::string_view text);

// The number of code points of UTF-8 text.
std::size_t codePointCount(std::string_view text);
// The first n code points of UTF-8 text.
std::string_view firstCodePoints(std::string_view text, std::size_t n);

}  // namespace quillmar::soap
