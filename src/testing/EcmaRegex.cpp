#include "EcmaRegex.h"

#include "model/Messages.h"

#include <unicode/uregex.h>
#include <unicode/utext.h>

namespace quillmar::testing {
namespace {

// Steps of ICU's match engine (a few milliseconds of work each) before a match gives up.
constexpr int32_t kMatchTimeLimit = 3000;

Error badRegex(const std::string& detail) {
    return Error{model::text("assert.badRegex", {{"error", detail}})};
}

// The few ECMAScript forms ICU spells differently: "[^]" (any character) and "[]" (nothing).
std::string toIcuSyntax(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size());
    bool inClass = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            out += c;
            out += pattern[++i];
            continue;
        }
        if (!inClass && c == '[') {
            if (pattern.substr(i, 3) == "[^]") {
                out += "[\\s\\S]";
                i += 2;
                continue;
            }
            if (pattern.substr(i, 2) == "[]") {
                out += "(?!)";
                i += 1;
                continue;
            }
            inClass = true;
            out += c;
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') out += pattern[++i];
            // A ']' right after '[' or '[^' closes the class in ECMAScript, so it is taken literally
            // only by ICU; escape the other cases ICU reads as set operators.
            continue;
        }
        if (inClass && c == '[') {
            out += "\\[";
            continue;
        }
        if (inClass && c == ']') inClass = false;
        out += c;
    }
    return out;
}

}  // namespace

void EcmaRegex::Closer::operator()(URegularExpression* regex) const { uregex_close(regex); }

EcmaRegex::EcmaRegex(URegularExpression* regex) : m_regex(regex, Closer{}) {}

Result<EcmaRegex> EcmaRegex::compile(std::string_view pattern, std::string_view flags) {
    uint32_t icuFlags = 0;
    for (const char flag : flags) {
        switch (flag) {
            case 'i': icuFlags |= UREGEX_CASE_INSENSITIVE; break;
            case 'm': icuFlags |= UREGEX_MULTILINE; break;
            case 's': icuFlags |= UREGEX_DOTALL; break;
            case 'g':
            case 'y':
            case 'u':
            case 'd': break;
            default: return badRegex(std::string("unknown flag ") + flag);
        }
    }
    const std::string icuPattern = toIcuSyntax(pattern);
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    URegularExpression* regex = uregex_openC(icuPattern.c_str(), icuFlags, &parseError, &status);
    if (U_FAILURE(status)) {
        if (regex) uregex_close(regex);
        std::string detail = u_errorName(status);
        if (parseError.offset >= 0) detail += " at offset " + std::to_string(parseError.offset);
        return badRegex(detail);
    }
    // openC copies the pattern; an embedded NUL would have cut it short, so refuse that case.
    if (icuPattern.find('\0') != std::string::npos) {
        uregex_close(regex);
        return badRegex("NUL character in pattern");
    }
    return EcmaRegex(regex);
}

Result<bool> EcmaRegex::run(std::string_view text, bool whole) const {
    UErrorCode status = U_ZERO_ERROR;
    // A clone per run: a compiled ICU pattern holds its input and match state.
    URegularExpression* clone = uregex_clone(m_regex.get(), &status);
    if (U_FAILURE(status)) return Error{u_errorName(status)};
    std::unique_ptr<URegularExpression, Closer> own(clone);
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    uregex_setTimeLimit(clone, kMatchTimeLimit, &status);
    uregex_setUText(clone, utext, &status);
    bool found = false;
    if (U_SUCCESS(status)) found = whole ? uregex_matches64(clone, 0, &status) : uregex_find64(clone, 0, &status);
    uregex_setText(clone, u"", 0, &status);
    utext_close(utext);
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) return Error{model::text("regex.tooSlow")};
    if (U_FAILURE(status)) return Error{model::text("assert.badRegex", {{"error", u_errorName(status)}})};
    return found;
}

Result<bool> EcmaRegex::search(std::string_view text) const { return run(text, false); }
Result<bool> EcmaRegex::matchesWhole(std::string_view text) const { return run(text, true); }

}  // namespace quillmar::testing
