/*
 * Evaluates the assertions of a test step against a finished exchange and turns each into a
 * passed, failed or skipped result with a message to display. evaluateAssertion is the entry
 * point: it settles disabled, unsupported and unanswered cases itself and hands the rest to
 * checkResponse, which picks a checker by kind. The checkers return an Outcome and share
 * textMatches for comparing values and showValue for quoting them. No state is kept between calls
 * here, apart from the constant list of kinds.
 */
#include "Assertions.h"

#include "EcmaRegex.h"
#include "JsonPath.h"
#include "XPath.h"
#include "model/Messages.h"
#include "soap/XmlUtilities.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <exception>

namespace quillmar::testing {

using model::AssertionType;

namespace {

// A fixed ASCII set, so the result depends neither on the C locale nor on the sign of char; bytes
// of multi-byte UTF-8 characters never count as white space.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Returns a view into the argument, so the text behind it must outlive the result. A text of white
// space alone gives an empty view.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Lower-cases by Unicode rules rather than byte by byte, so that for example "Ä" and "ä" compare
// equal.
std::string lowerCase(std::string_view text) {
    std::string out;
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the user's language; under Turkish rules "I"
    // would not become "i".
    unicode.toLower(icu::Locale::getRoot());
    unicode.toUTF8String(out);
    return out;
}

// What a checker reports. evaluateAssertion adds the assertion's name and type to make the public
// AssertionResult.
struct Outcome {
    CheckStatus status;
    std::string message;
};

Outcome passed(std::string message) { return {CheckStatus::Passed, std::move(message)}; }
Outcome failed(std::string message) { return {CheckStatus::Failed, std::move(message)}; }

Outcome checkSoapResponse(const std::string& body) {
    const auto document = soap::tryParseXml(body);
    if (document && document->root()) {
        const xmlNodePtr root = document->root();
        const std::string ns = soap::namespaceOf(root);
        if (soap::localNameOf(root) == "Envelope" && (ns == soap::ns::soap11Env || ns == soap::ns::soap12Env))
            return passed(model::text("assert.soapOk"));
    }
    return failed(model::text("assert.soapBad"));
}

// Serves both Contains and NotContains: the search is the same and only the last lines turn its
// result around. A pattern that fails to compile or to run fails both kinds, so a broken pattern
// cannot make NotContains pass.
Outcome checkContains(const model::Assertion& assertion, const std::string& body) {
    bool found = false;
    std::string what;
    if (assertion.useRegex) {
        what = model::text("assert.pattern", {{"pattern", assertion.token}});
        std::string flags = assertion.ignoreCase ? "i" : "";
        std::string_view pattern = assertion.token;
        // Leading inline flags are taken off the pattern and passed as compile flags. With
        // ignoreCase set, "(?is)foo" gives the letters "is"; i is already there, so the flags
        // become "is" and the pattern "foo". A group such as "(?:a|b)" yields the letters ":a|b",
        // which are not all flags, and stays as it is.
        if (pattern.starts_with("(?")) {
            const std::size_t close = pattern.find(')');
            const std::string_view letters =
                close == std::string_view::npos ? std::string_view{} : pattern.substr(2, close - 2);
            if (!letters.empty() && letters.find_first_not_of("imsx") == std::string_view::npos) {
                // x is taken off with the prefix but not handed on as a flag, and a letter already
                // present is not added twice.
                for (const char letter : letters)
                    if (letter != 'x' && flags.find(letter) == std::string::npos) flags += letter;
                pattern.remove_prefix(close + 1);
            }
        }
        // The group keeps the anchors around the whole pattern: without it "a|b" would become
        // "^a|b$", where each anchor binds to one alternative only.
        auto regex = EcmaRegex::compile("^(?:" + std::string(pattern) + ")$", flags);
        if (!regex) return failed(regex.error());
        // Without m the anchors mean the whole body, which a whole match says exactly (ICU's $ would
        // also accept a line feed at the end); with m they mean any line, as a search.
        auto matched = flags.find('m') == std::string::npos ? regex->matchesWhole(body) : regex->search(body);
        if (!matched) return failed(matched.error());
        found = *matched;
    } else {
        what = model::text("assert.quoted", {{"text", assertion.token}});
        // Both sides are lower-cased as a whole, which may change their length; that does no harm
        // because only the presence of a hit is used, not its position.
        found = assertion.ignoreCase ? lowerCase(body).find(lowerCase(assertion.token)) != std::string::npos
                                     : body.find(assertion.token) != std::string::npos;
    }
    if (assertion.type == AssertionType::Contains)
        return found ? passed(model::text("assert.found", {{"what", what}}))
                     : failed(model::text("assert.notFound", {{"what", what}}));
    return found ? failed(model::text("assert.foundUnwanted", {{"what", what}}))
                 : passed(model::text("assert.notContained", {{"what", what}}));
}

// The common end of the XPath and JSONPath value checks. textMatches normalises line ends and
// outer white space, while the failure message shows both values as they were.
Outcome compareValue(const std::string& actual, const model::Assertion& assertion) {
    if (textMatches(actual, assertion.expected, assertion.allowWildcards))
        return passed(model::text("assert.valueOk", {{"value", showValue(actual)}}));
    return failed(
        model::text("assert.valueBad", {{"expected", showValue(assertion.expected)}, {"actual", showValue(actual)}}));
}

Outcome checkXPath(const model::Assertion& assertion, const std::string& body) {
    auto result = evaluateXPath(body, assertion.path, model::text("assert.theResponse"));
    if (!result) return failed(result.error());
    const std::string actual = xpathValueText(result->value);
    const auto* nodes = std::get_if<std::vector<xmlNodePtr>>(&result->value);
    // An empty node set gets its own message, but only after the comparison failed: an assertion
    // whose expected text matches the text form of the empty set still passes.
    if (nodes && nodes->empty() && !textMatches(actual, assertion.expected, assertion.allowWildcards))
        return failed(model::text("assert.noXPathMatch", {{"path", assertion.path}}));
    return compareValue(actual, assertion);
}

// Splits at white space, commas and semicolons and drops empty pieces, so "200, 201;204" gives
// "200", "201" and "204".
std::vector<std::string> statusCodes(std::string_view codes) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : codes) {
        if (isSpace(c) || c == ',' || c == ';') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // code is collected.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// Codes are compared as text, so a status of 200 matches "200" but not "0200". With an empty list
// HttpStatus fails for any status and InvalidHttpStatus passes.
Outcome checkStatus(const model::Assertion& assertion, std::uint16_t status) {
    const std::vector<std::string> pieces = statusCodes(assertion.codes);
    const std::string written = std::to_string(status);
    const bool listed = std::find(pieces.begin(), pieces.end(), written) != pieces.end();
    if (assertion.type == AssertionType::HttpStatus) {
        if (listed) return passed("Status " + written);
        std::string joined;
        for (const auto& piece : pieces) joined += (joined.empty() ? "" : ", ") + piece;
        return failed(model::text("assert.statusExpected", {{"status", written}, {"codes", joined}}));
    }
    if (listed) return failed(model::text("assert.statusInvalid", {{"status", written}}));
    return passed("Status " + written);
}

// Parses the body, then the path, then runs the query; the first of these to fail supplies the
// message. A definite path is treated as naming one value, other paths as yielding a list.
Outcome checkJson(const model::Assertion& assertion, const std::string& body) {
    auto document = parseJson(body, model::text("assert.theResponse"));
    if (!document) return failed(document.error());
    auto parsed = cachedJsonPath(assertion.path);
    if (!parsed) return failed(parsed.error());
    auto matches = jsonPathQuery(*document, **parsed);
    if (!matches) return failed(matches.error());
    const bool definite = isDefinitePath(**parsed);
    const model::MessageParams path{{"path", assertion.path}};
    switch (assertion.type) {
        case AssertionType::JsonPathExists: {
            // Only "false", in any case and with outer white space ignored, asks for absence. An
            // empty or any other expected text asks for existence.
            const bool wanted = lowerCase(trim(assertion.expected)) != "false";
            const bool exists = !matches->empty();
            if (exists == wanted)
                return passed(model::text(exists ? "assert.exists" : "assert.missingOk", path));
            return failed(exists ? model::text("assert.existsUnwanted", path)
                                 : model::text("assert.notFound", {{"what", assertion.path}}));
        }
        case AssertionType::JsonPathCount: {
            std::size_t count = matches->size();
            // For a definite path that leads to an array the elements are counted, not the match:
            // with three entries in items, "$.items" counts 3 rather than 1. A definite path to
            // any other value counts 1, and no match counts 0.
            if (definite && !matches->empty() && matches->front().value->is_array())
                count = matches->front().value->size();
            const std::string n = std::to_string(count);
            const std::string expected(trim(assertion.expected));
            // Compared as text, so an expected "03" does not equal a count of 3.
            if (n == expected) return passed(model::text("assert.count", {{"n", n}}));
            return failed(model::text("assert.countBad", {{"n", n}, {"expected", expected}}));
        }
        // Reached for JsonPath, the one remaining kind that checkResponse sends here.
        default: {
            if (definite) {
                if (matches->empty()) return failed(model::text("json.noMatch", path));
                return compareValue(jsonText(matches->front().value), assertion);
            }
            // The matches of an indefinite path are compared as one JSON array, even when there is
            // only one: a single match 5 is compared as an array holding 5. No match gives an
            // empty array, not a failure of its own.
            Json all = Json::array();
            for (const auto& match : *matches) all.push_back(*match.value);
            return compareValue(jsonText(all), assertion);
        }
    }
}

// Requires exchange.response to be set, since it is dereferenced at once; evaluateAssertion checks
// that first.
Outcome checkResponse(const model::Assertion& assertion, const model::Exchange& exchange,
                      const std::optional<std::vector<std::string>>& schemaErrors) {
    const host::HttpResponse& response = *exchange.response;
    switch (assertion.type) {
        case AssertionType::SoapResponse: return checkSoapResponse(response.body);
        case AssertionType::SoapFault:
            if (exchange.fault)
                return passed("SOAP-Fault: " + (exchange.fault->message.empty() ? exchange.fault->code
                                                                               : exchange.fault->message));
            return failed(model::text("assert.faultExpected"));
        case AssertionType::NotSoapFault:
            if (exchange.fault)
                return failed("SOAP-Fault" + (exchange.fault->code.empty() ? "" : " " + exchange.fault->code) + ": " +
                              exchange.fault->message);
            return passed(model::text("assertion.type.notSoapFault"));
        case AssertionType::SchemaCompliance: {
            // No list means that nothing was validated and skips the check, whereas an empty list
            // means validation found no errors and passes it.
            if (!schemaErrors) return {CheckStatus::Skipped, model::text("assert.noWsdl")};
            if (schemaErrors->empty()) return passed(model::text("assert.schemaOk"));
            std::string joined;
            for (const auto& error : *schemaErrors) joined += (joined.empty() ? "" : "\n") + error;
            return failed(joined);
        }
        case AssertionType::Contains:
        case AssertionType::NotContains: return checkContains(assertion, response.body);
        case AssertionType::Xpath: return checkXPath(assertion, response.body);
        case AssertionType::HttpStatus:
        case AssertionType::InvalidHttpStatus: return checkStatus(assertion, response.status);
        case AssertionType::Sla: {
            const model::MessageParams params{{"ms", std::to_string(response.timeMs)},
                                              {"max", std::to_string(assertion.maxMs)}};
            // The limit is inclusive: with a maximum of 1000, an answer after 1000 ms passes and
            // one after 1001 ms fails.
            if (static_cast<std::int64_t>(response.timeMs) <= assertion.maxMs)
                return passed(model::text("assert.slaOk", params));
            return failed(model::text("assert.slaBad", params));
        }
        case AssertionType::JsonPath:
        case AssertionType::JsonPathExists:
        case AssertionType::JsonPathCount: return checkJson(assertion, response.body);
        case AssertionType::Unsupported: break;
    }
    return {CheckStatus::Skipped, {}};
}

}  // namespace

const std::vector<AssertionType>& assertionKindsInListOrder() {
    // Built on first use and kept for the rest of the program, so callers may hold on to the
    // reference.
    static const std::vector<AssertionType> kinds{
        AssertionType::SoapResponse,   AssertionType::SoapFault,     AssertionType::NotSoapFault,
        AssertionType::SchemaCompliance, AssertionType::Contains,    AssertionType::NotContains,
        AssertionType::Xpath,          AssertionType::HttpStatus,    AssertionType::InvalidHttpStatus,
        AssertionType::Sla,            AssertionType::JsonPath,      AssertionType::JsonPathExists,
        AssertionType::JsonPathCount,  AssertionType::Unsupported};
    return kinds;
}

std::string assertionLabelKey(AssertionType type) {
    return "assertion.type." + std::string(model::assertionTypeName(type));
}

model::Assertion newAssertion(AssertionType type) {
    model::Assertion assertion;
    assertion.type = type;
    assertion.name = model::text(assertionLabelKey(type));
    // Kinds without a case keep the defaults of model::Assertion. The paths start as "$." to be
    // completed by the user.
    switch (type) {
        case AssertionType::HttpStatus: assertion.codes = "200"; break;
        case AssertionType::InvalidHttpStatus: assertion.codes = "500"; break;
        case AssertionType::Sla: assertion.maxMs = 1000; break;
        case AssertionType::JsonPath: assertion.path = "$."; break;
        case AssertionType::JsonPathExists:
            assertion.path = "$.";
            assertion.expected = "true";
            break;
        case AssertionType::JsonPathCount:
            assertion.path = "$.";
            assertion.expected = "1";
            break;
        default: break;
    }
    return assertion;
}

AssertionResult evaluateAssertion(const model::Assertion& assertion, const model::Exchange& exchange,
                                  const std::optional<std::vector<std::string>>& schemaErrors) {
    // Starts as skipped with the name and type filled in, so these survive whichever way the
    // evaluation ends.
    AssertionResult result{assertion.name, assertion.type, CheckStatus::Skipped, {}};
    try {
        Outcome outcome{CheckStatus::Skipped, {}};
        // The order matters: a disabled or unsupported assertion is skipped even when no response
        // arrived, while any other then fails, including negative kinds such as NotSoapFault and
        // NotContains.
        if (assertion.disabled) {
            outcome = {CheckStatus::Skipped, model::text("assert.disabled")};
        } else if (assertion.type == AssertionType::Unsupported) {
            outcome = {CheckStatus::Skipped, model::text("assert.unsupported", {{"type", assertion.soapUiType}})};
        } else if (!exchange.response) {
            outcome = failed(exchange.error ? model::text("assert.noResponse.error", {{"error", *exchange.error}})
                                            : model::text("assert.noResponse"));
        } else {
            outcome = checkResponse(assertion, exchange, schemaErrors);
        }
        result.status = outcome.status;
        result.message = std::move(outcome.message);
    } catch (const std::exception& error) {
        result.status = CheckStatus::Failed;
        result.message = error.what();
    }
    return result;
}

std::string normaliseText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Skips the line feed of a CR LF pair so that it yields one line feed: "a\r\nb\rc"
            // becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return std::string(trim(out));
}

// Without wildcards, or without a * in the expected text, this is plain equality of the normalised
// texts. Otherwise the text is cut at the stars: the first piece must start the actual text, the
// last must end it, and the others must follow in order between them. "ab*c*d" against "abXcYd"
// gives "ab", "c" and "d", and "c" is found in the middle part "XcY".
bool textMatches(std::string_view actualText, std::string_view expectedText, bool wildcards) {
    const std::string actual = normaliseText(actualText);
    const std::string expected = normaliseText(expectedText);
    if (!wildcards || expected.find('*') == std::string::npos) return actual == expected;
    std::vector<std::string_view> pieces;
    std::string_view rest = expected;
    for (std::size_t star; (star = rest.find('*')) != std::string_view::npos; rest.remove_prefix(star + 1))
        pieces.push_back(rest.substr(0, star));
    pieces.push_back(rest);
    const std::string_view first = pieces.front();
    const std::string_view last = pieces.back();
    // The length test keeps the first and last piece from sharing characters: "a*a" must not match
    // "a". It also keeps the subtraction below from wrapping round.
    if (actual.size() < first.size() + last.size() || !actual.starts_with(first) || !actual.ends_with(last))
        return false;
    // Leftmost placement of each middle piece leaves the most room for the rest.
    std::string_view middle = std::string_view(actual).substr(first.size(), actual.size() - first.size() - last.size());
    // Empty pieces, as "**" produces, are found at position 0 and use up nothing.
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        const std::size_t at = middle.find(pieces[i]);
        if (at == std::string_view::npos) return false;
        middle.remove_prefix(at + pieces[i].size());
    }
    return true;
}

std::string showValue(std::string_view value) {
    if (value.empty()) return "(leer)";
    std::size_t characters = 0;
    std::size_t cut = value.size();
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character; skipping them counts code points
        // and puts the cut at the start of one, so no character is split.
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
        // The character with index 117 is the first one left out, should the text prove longer
        // than 120. A text of 120 characters is shown whole; one of 121 keeps 117.
        if (characters == 117) cut = i;
        ++characters;
    }
    if (characters > 120) return "„" + std::string(value.substr(0, cut)) + "…“";
    return "„" + std::string(value) + "“";
}

}  // namespace quillmar::testing
