/*
 * Turns a project into the YAML text of its file. A Writer appends to one string, walking the
 * records from the top down; each record method writes its keys in a fixed order and passes the
 * column of its children on. Every free text goes through scalar or appendFlowScalar, which look
 * at its characters and choose the plain, quoted or literal block form that reads back as the same
 * text. Invalid UTF-8 is replaced first, because the choice and the escapes work on decoded
 * characters. List items depend on m_dash, which makes the next key carry the hyphen.
 */
#include "ProjectFile.h"

#include "YamlTree.h"
#include "host/TextDecoding.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace quillmar::model {
namespace {

// Keys longer than this cannot be simple keys in YAML and are written as explicit keys.
constexpr std::size_t kMaxSimpleKey = 1000;

// Replaces every CR LF pair and every lone CR by one LF.
std::string withLineFeeds(std::string_view text) {
    // Text without a carriage return is copied in one go and skips the loop below.
    if (text.find('\r') == std::string_view::npos) return std::string(text);
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += '\n';
            // Skips the LF of a CR LF pair so that the pair gives one line feed: "a\r\nb\rc"
            // becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Decodes one UTF-8 sequence at i (the text is valid UTF-8 or has U+FFFD put in by the caller).
char32_t decodeAt(std::string_view text, std::size_t& i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte alone decides the length. For C3 A9 it is 2, the lead gives 3, and the loop
    // yields (3 << 6) | 29 hex = E9 hex, the letter é.
    std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    // A sequence cut off by the end of the text is shortened, so the loop below never reads past
    // it.
    if (i + length > text.size()) length = text.size() - i;
    char32_t codePoint = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t j = 1; j < length; ++j) {
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
    }
    // Moves the caller's index past the sequence, by at least one byte, which is what lets the
    // loops in traitsOf and appendDoubleQuoted end.
    i += length;
    return codePoint;
}

// Characters that only a double-quoted scalar can carry (as escapes): the non-printable ones, and
// those that other YAML readers take for line breaks or a byte order mark.
bool needsEscape(char32_t c) {
    // Tab and line feed are control characters too, but traitsOf records them as traits of their
    // own, because a literal block can hold both as they are.
    if (c == '\t' || c == '\n') return false;
    if (c < 0x20 || c == 0x7F) return true;
    if (c >= 0x80 && c <= 0x9F) return true;
    return c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

// Replaces invalid UTF-8 by U+FFFD, so that whatever a record holds is written as readable text.
std::string validUtf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        std::size_t end = i + 1;
        // Groups a byte with the continuation bytes after it, up to four bytes in all, the longest
        // UTF-8 sequence. Each group is then kept or replaced as a whole: E2 82 AC is copied,
        // while E2 82 followed by "x" gives one U+FFFD and then the "x".
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 &&
               end - start < 4) {
            ++end;
        }
        if (host::isValidUtf8(text.substr(start, end - start))) {
            result.append(text.substr(start, end - start));
        } else {
            result += "\uFFFD";
        }
        i = end;
    }
    return result;
}

// What appendFlowScalar and scalar need to know about a text to choose its form. The flags
// describe the exact text they were taken from, so a repaired text needs new ones.
struct TextTraits {
    bool lineFeed = false;
    bool escapes = false;
    bool tab = false;
    bool doubleQuote = false;
    bool singleQuote = false;
};

// Scans the text once. Printable ASCII takes the short path, where only the two quote characters
// matter; everything else is decoded, since the characters that need escapes reach beyond one
// byte.
TextTraits traitsOf(std::string_view text) {
    TextTraits traits;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            traits.doubleQuote |= byte == '"';
            traits.singleQuote |= byte == '\'';
            ++i;
            continue;
        }
        const char32_t c = decodeAt(text, i);
        traits.lineFeed |= c == '\n';
        traits.tab |= c == '\t';
        traits.escapes |= needsEscape(c);
    }
    return traits;
}

// Characters that have a meaning in YAML at the start of a scalar. The test is stricter than YAML,
// which allows some of them before a letter; the price is only a pair of quotes, as for "-a".
bool isIndicator(char c) {
    return std::string_view("-?:,[]{}#&*!|>'\"%@`").find(c) != std::string_view::npos;
}

// Whether a one-line text without special characters reads back as the same text when plain.
bool plainReadsAsText(std::string_view text) {
    // An empty plain scalar would read back as null, so empty text is always quoted.
    if (text.empty() || isIndicator(text.front())) return false;
    // Readers trim spaces around a plain scalar, and a colon at its end would make it a mapping
    // key.
    if (text.front() == ' ' || text.back() == ' ' || text.back() == ':') return false;
    if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
    // Only texts that begin with one of these characters are checked for a number, a null or a
    // boolean, which spares most words the call. Negative numbers are not in the set because
    // isIndicator has already refused the leading hyphen. A text such as "8080" must be quoted to
    // remain text.
    if (std::string_view("0123456789+.~nNtTfF").find(text.front()) != std::string_view::npos &&
        detail::plainScalarKind(text) != detail::YamlNode::Kind::String) {
        return false;
    }
    // Words that older YAML readers take for booleans.
    static constexpr std::string_view kOldBooleans[] = {"y",  "Y",  "yes", "Yes", "YES", "n",   "N",   "no",
                                                        "No", "NO", "on",  "On",  "ON",  "off", "Off", "OFF"};
    return std::find(std::begin(kOldBooleans), std::end(kOldBooleans), text) == std::end(kOldBooleans);
}

void appendHex(std::string& out, char prefix, char32_t c, int digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '\\';
    out += prefix;
    // Takes four bits at a time from the highest digit down, which keeps leading zeros: 7 with two
    // digits gives shifts 4 and 0 and so "07". Bits above the given number of digits are dropped.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
}

// Accepts any text, which makes it the fallback when no other form fits. Line feeds become
// escapes, so the result always stays on one line.
void appendDoubleQuoted(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const char32_t c = decodeAt(text, i);
        // Tab and line feed need cases of their own, because needsEscape reports false for them
        // and the default branch would copy them raw.
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (needsEscape(c)) {
                    if (c <= 0xFF) {
                        appendHex(out, 'x', c, 2);
                    } else {
                        // Four digits are enough: the highest character that needsEscape reports
                        // is U+FFFF. Characters above that are copied as their UTF-8 bytes.
                        appendHex(out, 'u', c, 4);
                    }
                } else {
                    // Copies the original bytes from start to the index that decodeAt has moved
                    // on, so the character need not be encoded again.
                    out.append(text.substr(start, i - start));
                }
        }
    }
    out += '"';
}

// Copies the text without doubling single quotes or escaping anything, so the caller must make
// sure that it holds no single quote, line feed or character that needs an escape.
void appendSingleQuoted(std::string& out, std::string_view text) {
    out += '\'';
    out.append(text);
    out += '\'';
}

void appendSpaces(std::string& out, int count) {
    out.append(static_cast<std::size_t>(count), ' ');
}

// A one-line scalar: plain where it reads back as the same text, else quoted.
void appendFlowScalar(std::string& out, std::string_view text, const TextTraits& traits) {
    // The traits must belong to this very text. The forms are tried from the most readable to the
    // most general: "abc" stays plain, a text that starts with a double quote and has no single
    // quote goes in single quotes, and one with both kinds that cannot be plain goes in double
    // quotes with escapes.
    if (!traits.lineFeed && !traits.escapes && !traits.tab && plainReadsAsText(text)) {
        out.append(text);
    } else if (traits.doubleQuote && !traits.singleQuote && !traits.escapes && !traits.lineFeed &&
               !traits.tab) {
        appendSingleQuoted(out, text);
    } else {
        appendDoubleQuoted(out, text);
    }
}

// Builds the document in m_out, strictly from front to back. Each method that writes a key also
// ends its line, so the next beginKey can count its column from the line start. Columns are passed
// down as arguments; the only state besides the text is m_dash, which list and definitions set and
// beginKey clears.
class Writer {
public:
    std::string write(const Project& project);

private:
    // The start of a mapping key at the given column; the first key of a sequence item follows
    // the item's hyphen.
    void beginKey(int indent, std::string_view key) {
        // The hyphen and its space fill the two columns before the key, so the first key of an
        // item lines up with the following ones. With indent 4 the hyphen stands in column 2 and
        // the key in column 4. The indent must be at least 2 here.
        if (m_dash) {
            appendSpaces(m_out, indent - 2);
            m_out += "- ";
            m_dash = false;
        } else {
            appendSpaces(m_out, indent);
        }
        // The key goes out unquoted, so it has to be a word that is safe as plain YAML. Keys that
        // are data, such as definition URLs, are written by definitions itself.
        m_out.append(key);
        m_out += ':';
    }
    void beginItem(int indent) {
        appendSpaces(m_out, indent);
        m_out += "- ";
    }

    // A scalar after "key:" or "- "; block content goes two columns right of parent.
    void scalar(std::string_view text, int parent, bool separate);
    void text(int indent, std::string_view key, std::string_view value, bool lineFeeds = false);
    void textIfAny(int indent, std::string_view key, std::string_view value, bool lineFeeds = false) {
        if (!value.empty()) text(indent, key, value, lineFeeds);
    }
    void boolean(int indent, std::string_view key, bool value) {
        beginKey(indent, key);
        m_out += value ? " true\n" : " false\n";
    }
    void number(int indent, std::string_view key, std::int64_t value) {
        beginKey(indent, key);
        // Room for the longest 64-bit value, a sign and 19 digits, so to_chars cannot run out of
        // space and its error code need not be looked at.
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out += ' ';
        m_out.append(buffer, result.ptr);
        m_out += '\n';
    }
    void word(int indent, std::string_view key, std::string_view value) { text(indent, key, value); }

    // A list under a key: "[]" when empty, else one "- " item per entry, two columns in.
    template <typename T, typename Item>
    void list(int indent, std::string_view key, const std::vector<T>& items, Item item) {
        // When called for the first key of an outer item, beginKey uses up m_dash before the loop
        // sets it again for the inner items.
        beginKey(indent, key);
        if (items.empty()) {
            m_out += " []\n";
            return;
        }
        m_out += '\n';
        for (const auto& entry : items) {
            // The item callback must write at least one key unconditionally, and do so first.
            // Otherwise the flag would survive the entry and the hyphen would land on a later key.
            m_dash = true;
            // Hyphens stand two columns right of the list's key and the item's keys four: a list
            // at column 0 has hyphens in column 2 and keys in column 4.
            item(indent + 4, entry);
        }
    }
    template <typename T, typename Item>
    void listIfAny(int indent, std::string_view key, const std::vector<T>& items, Item item) {
        if (!items.empty()) list(indent, key, items, item);
    }
    void textList(int indent, std::string_view key, const std::vector<std::string>& items);

    void properties(int indent, const std::vector<Property>& items);
    void headers(int indent, const std::vector<Header>& items);
    void params(int indent, const std::vector<Param>& items);
    void auth(int indent, const std::optional<AuthSettings>& settings);
    void tls(const std::optional<TlsSettings>& settings);
    void soapRequestFields(int indent, const SoapRequest& request, const std::vector<Assertion>* assertions);
    void restRequestFields(int indent, const RestRequest& request, const std::vector<Assertion>* assertions);
    void assertions(int indent, const std::vector<Assertion>& items);
    void interface(int indent, const Interface& iface);
    void restService(int indent, const RestService& service);
    void testSuite(int indent, const TestSuite& suite);
    void testCase(int indent, const TestCase& test);
    void testStep(int indent, const TestStep& step);
    void mockService(int indent, const MockService& service);
    void mockOperation(int indent, const MockOperation& operation);
    void definitions(int indent, const std::map<std::string, std::vector<DefinitionDocument>>& all);

    std::string m_out;
    bool m_dash = false;  // the next key is the first of a sequence item
};

// Writes the value and its line end. One-line text takes a flow form; text with line feeds becomes
// a literal block, which keeps scripts and message bodies readable. The parent column has to be
// that of the key or hyphen before the value, because the block is indented from there.
void Writer::scalar(std::string_view raw, int parent, bool separate) {
    std::string repaired;
    if (!host::isValidUtf8(raw)) {
        repaired = validUtf8(raw);
        // The view now points into the local string, which is declared outside this block so that
        // it lives until the value is written.
        raw = repaired;
    }
    const TextTraits traits = traitsOf(raw);
    if (separate) m_out += ' ';
    // A literal block has no escapes, so a text with line feeds and a character that needs one
    // goes to the double-quoted form. A tab alone does not prevent a block.
    if (!traits.lineFeed || traits.escapes) {
        appendFlowScalar(m_out, raw, traits);
        m_out += '\n';
        return;
    }
    // A literal block: the header, then every line two columns right of the parent.
    std::string_view text = raw;
    m_out += '|';
    const auto firstContent = text.find_first_not_of('\n');
    // Readers take a block's indentation from its first line that is not empty. If that line
    // starts with a space, the space would count as indentation and be lost, so the header states
    // the two columns explicitly.
    if (firstContent != std::string_view::npos && text[firstContent] == ' ') m_out += '2';
    // The sign after the bar tells readers what to do with the line feeds at the end: "a\nb" gets
    // "|-" (none), "a\n" gets "|" (exactly one), and "a\n\n" or a text of line feeds alone gets
    // "|+" (keep all).
    if (text.back() != '\n') {
        m_out += '-';
    } else if (firstContent == std::string_view::npos ||
               (text.size() >= 2 && text[text.size() - 2] == '\n')) {
        m_out += '+';
        // The loop below ends every line with a line feed, the last one too, so one is taken off
        // here. "a\n\n" becomes "a\n", which is written as the line "a" and one empty line.
        text.remove_suffix(1);
    } else {
        text.remove_suffix(1);
    }
    m_out += '\n';
    const int indent = parent + 2;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find('\n', start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        // Empty lines get no indentation, which leaves no trailing spaces in the file and does not
        // change the value.
        if (!line.empty()) {
            appendSpaces(m_out, indent);
            m_out.append(line);
        }
        // Runs before the exit test, so the last line also gets its line feed and the next key
        // starts on a new line.
        m_out += '\n';
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

// With lineFeeds set, carriage returns are turned into line feeds and the text can become a
// literal block. Without it they are kept exactly, which forces the double-quoted form, since
// needsEscape reports them. Multi-line fields such as bodies, scripts and expressions ask for the
// conversion.
void Writer::text(int indent, std::string_view key, std::string_view value, bool lineFeeds) {
    beginKey(indent, key);
    if (lineFeeds && value.find('\r') != std::string_view::npos) {
        scalar(withLineFeeds(value), indent, true);
    } else {
        scalar(value, indent, true);
    }
}

void Writer::textList(int indent, std::string_view key, const std::vector<std::string>& items) {
    beginKey(indent, key);
    if (items.empty()) {
        m_out += " []\n";
        return;
    }
    m_out += '\n';
    for (const auto& item : items) {
        // beginItem already writes the space after the hyphen, so scalar is told not to add one.
        // The hyphen's column is the parent, which puts a block item's lines two columns further
        // right.
        beginItem(indent + 2);
        scalar(item, indent + 2, false);
    }
}

void Writer::properties(int indent, const std::vector<Property>& items) {
    // Values are written without line feed conversion, so a carriage return in a property survives
    // as an escape.
    listIfAny(indent, "properties", items, [this](int at, const Property& property) {
        text(at, "name", property.name);
        text(at, "value", property.value);
    });
}

void Writer::headers(int indent, const std::vector<Header>& items) {
    listIfAny(indent, "headers", items, [this](int at, const Header& header) {
        text(at, "name", header.name);
        text(at, "value", header.value);
        // Written for both values, unlike the disabled flag of parameters and other records, which
        // appears only when it is true.
        boolean(at, "enabled", header.enabled);
    });
}

void Writer::params(int indent, const std::vector<Param>& items) {
    listIfAny(indent, "params", items, [this](int at, const Param& param) {
        text(at, "name", param.name);
        text(at, "value", param.value);
        word(at, "style", paramStyleName(param.style));
        if (param.disabled) boolean(at, "disabled", true);
    });
}

void Writer::tls(const std::optional<TlsSettings>& settings) {
    // Settings that are present but entirely empty count as absent. Without this check the key
    // would stand alone with nothing under it, which YAML reads as null.
    if (!settings || *settings == TlsSettings{}) return;
    beginKey(0, "tls");
    m_out += '\n';
    textIfAny(2, "caFile", settings->caFile);
    textIfAny(2, "certFile", settings->certFile);
    textIfAny(2, "keyFile", settings->keyFile);
    textIfAny(2, "keyPassword", settings->keyPassword);
}

void Writer::auth(int indent, const std::optional<AuthSettings>& settings) {
    // Inherit is left out, but None is written. The difference matters on reading: a request
    // without this key uses the project's settings, as effectiveAuth shows, while an explicit none
    // switches authentication off.
    if (!settings || settings->type == AuthType::Inherit) return;
    beginKey(indent, "auth");
    m_out += '\n';
    const int at = indent + 2;
    word(at, "type", authTypeName(settings->type));
    // The pairs hold pointers, so the optional strings are not copied into the list.
    for (const auto& [key, value] :
         {std::pair{"username", &settings->username}, std::pair{"password", &settings->password},
          std::pair{"domain", &settings->domain}, std::pair{"workstation", &settings->workstation},
          std::pair{"token", &settings->token}}) {
        // A value must be both present and not empty to be written; a present empty string does
        // not reach the file.
        if (*value) textIfAny(at, key, **value);
    }
}

// Shared by the requests of an interface, which pass no assertions, and by test steps, which pass
// theirs. The caller writes id and name beforehand, because for a step these are the step's own.
// The body comes last and is written even when empty.
void Writer::soapRequestFields(int indent, const SoapRequest& request, const std::vector<Assertion>* items) {
    text(indent, "endpoint", request.endpoint);
    number(indent, "timeoutMs", request.timeoutMs);
    headers(indent, request.headers);
    auth(indent, request.auth);
    if (items) assertions(indent, *items);
    text(indent, "body", request.body, true);
}

// The REST counterpart of soapRequestFields, with the same split between caller and callee. Here
// an empty media type or body leaves no key.
void Writer::restRequestFields(int indent, const RestRequest& request, const std::vector<Assertion>* items) {
    text(indent, "endpoint", request.endpoint);
    number(indent, "timeoutMs", request.timeoutMs);
    params(indent, request.params);
    headers(indent, request.headers);
    auth(indent, request.auth);
    textIfAny(indent, "mediaType", request.mediaType);
    if (items) assertions(indent, *items);
    textIfAny(indent, "body", request.body, true);
}

void Writer::assertions(int indent, const std::vector<Assertion>& items) {
    listIfAny(indent, "assertions", items, [this](int at, const Assertion& assertion) {
        word(at, "type", assertionTypeName(assertion.type));
        text(at, "name", assertion.name, true);
        if (assertion.disabled) boolean(at, "disabled", true);
        // The type decides which further keys follow, so values left in fields of another kind do
        // not reach the file. The switch has no default label, which lets compilers that check
        // enumerations point out a missing kind.
        switch (assertion.type) {
            case AssertionType::Contains:
            case AssertionType::NotContains:
                text(at, "token", assertion.token, true);
                boolean(at, "ignoreCase", assertion.ignoreCase);
                boolean(at, "useRegex", assertion.useRegex);
                break;
            case AssertionType::Xpath:
            case AssertionType::JsonPath:
                text(at, "path", assertion.path, true);
                text(at, "expected", assertion.expected, true);
                boolean(at, "allowWildcards", assertion.allowWildcards);
                break;
            case AssertionType::JsonPathExists:
            case AssertionType::JsonPathCount:
                text(at, "path", assertion.path, true);
                text(at, "expected", assertion.expected, true);
                break;
            case AssertionType::HttpStatus:
            case AssertionType::InvalidHttpStatus:
                text(at, "codes", assertion.codes, true);
                break;
            case AssertionType::Sla:
                number(at, "maxMs", assertion.maxMs);
                break;
            case AssertionType::Unsupported:
                text(at, "soapUiType", assertion.soapUiType, true);
                text(at, "config", assertion.config, true);
                break;
            // These kinds have no settings of their own; type, name and the disabled flag describe
            // them completely.
            case AssertionType::SoapResponse:
            case AssertionType::SoapFault:
            case AssertionType::NotSoapFault:
            case AssertionType::SchemaCompliance:
                break;
        }
    });
}

void Writer::interface(int at, const Interface& iface) {
    text(at, "id", iface.id);
    text(at, "name", iface.name);
    // A fixed word: iface.type is not consulted, so a different value in the record would not be
    // saved.
    word(at, "type", "soap");
    beginKey(at, "soapVersion");
    // The quotes are written by hand because a plain 1.2 is a number in YAML, not text.
    m_out += iface.soapVersion == SoapVersion::Soap12 ? " \"1.2\"\n" : " \"1.1\"\n";
    text(at, "bindingName", iface.bindingName);
    text(at, "definitionUrl", iface.definitionUrl);
    textList(at, "endpoints", iface.endpoints);
    // Operations and their requests are written even when there are none, as "[]", while optional
    // parts such as headers then leave no key.
    list(at, "operations", iface.operations, [this](int opAt, const Operation& operation) {
        text(opAt, "id", operation.id);
        text(opAt, "name", operation.name);
        text(opAt, "soapAction", operation.soapAction);
        if (operation.documentation) textIfAny(opAt, "documentation", *operation.documentation);
        // The inner callback gets its own column from list. For an interface at column 4,
        // operations have their keys in column 8 and requests in column 12.
        list(opAt, "requests", operation.requests, [this](int requestAt, const SoapRequest& request) {
            text(requestAt, "id", request.id);
            text(requestAt, "name", request.name);
            soapRequestFields(requestAt, request, nullptr);
        });
    });
}

// Walks resources, methods and requests through nested callbacks, each level four columns deeper.
// Parameters can occur on all three of these levels and are written where they are held, without
// being merged.
void Writer::restService(int at, const RestService& service) {
    text(at, "id", service.id);
    text(at, "name", service.name);
    textList(at, "endpoints", service.endpoints);
    list(at, "resources", service.resources, [this](int resourceAt, const RestResource& resource) {
        text(resourceAt, "id", resource.id);
        text(resourceAt, "name", resource.name);
        text(resourceAt, "path", resource.path);
        params(resourceAt, resource.params);
        list(resourceAt, "methods", resource.methods, [this](int methodAt, const RestMethod& method) {
            text(methodAt, "id", method.id);
            text(methodAt, "name", method.name);
            word(methodAt, "method", httpMethodName(method.method));
            params(methodAt, method.params);
            list(methodAt, "requests", method.requests, [this](int requestAt, const RestRequest& request) {
                text(requestAt, "id", request.id);
                text(requestAt, "name", request.name);
                restRequestFields(requestAt, request, nullptr);
            });
        });
    });
}

void Writer::testSuite(int at, const TestSuite& suite) {
    text(at, "id", suite.id);
    text(at, "name", suite.name);
    if (suite.disabled) boolean(at, "disabled", true);
    properties(at, suite.properties);
    list(at, "testCases", suite.testCases,
         [this](int caseAt, const TestCase& test) { testCase(caseAt, test); });
}

void Writer::testCase(int at, const TestCase& test) {
    text(at, "id", test.id);
    text(at, "name", test.name);
    if (test.disabled) boolean(at, "disabled", true);
    // Written for both values: the record's default is true, so a missing key could not stand for
    // false in the way it does for disabled.
    boolean(at, "abortOnError", test.abortOnError);
    properties(at, test.properties);
    list(at, "steps", test.steps, [this](int stepAt, const TestStep& step) { testStep(stepAt, step); });
    // Load tests leave no key when there are none, whereas steps are always written.
    listIfAny(at, "loadTests", test.loadTests, [this](int loadAt, const LoadTest& load) {
        text(loadAt, "id", load.id);
        text(loadAt, "name", load.name);
        number(loadAt, "threads", load.threads);
        word(loadAt, "limitType", limitTypeName(load.limitType));
        number(loadAt, "limit", load.limit);
        number(loadAt, "rampUpSec", load.rampUpSec);
        number(loadAt, "delayMs", load.delayMs);
    });
}

// Writes the keys common to all steps and then those of its type. The id and name inside the
// step's own request are not written, since they equal those of the step.
void Writer::testStep(int at, const TestStep& step) {
    text(at, "id", step.id);
    text(at, "name", step.name);
    word(at, "type", stepTypeName(step.type));
    if (step.disabled) boolean(at, "disabled", true);
    switch (step.type) {
        case StepType::Request: {
            text(at, "interfaceId", step.interfaceId);
            text(at, "operationId", step.operationId);
            const auto* request = std::get_if<SoapRequest>(&step.request);
            // If the variant does not hold the alternative that fits the type, a default request
            // is written instead: empty endpoint and body and a timeout of 60000. The file then
            // still has the keys of a request step.
            soapRequestFields(at, request ? *request : SoapRequest{}, &step.assertions);
            break;
        }
        case StepType::RestRequest: {
            text(at, "serviceId", step.serviceId);
            text(at, "resourceId", step.resourceId);
            word(at, "method", httpMethodName(step.method));
            text(at, "path", step.path);
            const auto* request = std::get_if<RestRequest>(&step.request);
            restRequestFields(at, request ? *request : RestRequest{}, &step.assertions);
            break;
        }
        case StepType::Transfer:
            list(at, "transfers", step.transfers, [this](int transferAt, const Transfer& transfer) {
                text(transferAt, "name", transfer.name);
                if (transfer.disabled) boolean(transferAt, "disabled", true);
                for (const auto& [key, end] :
                     {std::pair{"source", &transfer.source}, std::pair{"target", &transfer.target}}) {
                    // Each end is a nested mapping written by hand, with its keys two columns in.
                    // The name above has already used up the item's hyphen, so beginKey only
                    // indents here.
                    beginKey(transferAt, key);
                    m_out += '\n';
                    text(transferAt + 2, "step", end->step);
                    text(transferAt + 2, "property", end->property);
                    textIfAny(transferAt + 2, "path", end->path, true);
                }
                boolean(transferAt, "setNullOnMissingSource", transfer.setNullOnMissingSource);
                boolean(transferAt, "ignoreEmpty", transfer.ignoreEmpty);
                boolean(transferAt, "transferToAll", transfer.transferToAll);
            });
            break;
        case StepType::Properties:
            // A step without properties adds no key of its own; its type alone tells what it is.
            properties(at, step.properties);
            break;
        case StepType::Delay:
            number(at, "delayMs", step.delayMs);
            break;
        case StepType::Goto:
            list(at, "conditions", step.conditions, [this](int conditionAt, const Condition& condition) {
                text(conditionAt, "name", condition.name);
                // The expression may span lines and has its line ends converted; name and target
                // step are written as they are held.
                text(conditionAt, "expression", condition.expression, true);
                text(conditionAt, "targetStep", condition.targetStep);
            });
            break;
        case StepType::Script:
            word(at, "language", scriptLanguageName(step.language));
            text(at, "script", step.script, true);
            break;
    }
}

void Writer::mockService(int at, const MockService& service) {
    text(at, "id", service.id);
    text(at, "name", service.name);
    number(at, "port", service.port);
    text(at, "path", service.path);
    // Left out when false, so a missing key means that the mock is not public.
    if (service.isPublic) boolean(at, "public", true);
    list(at, "operations", service.operations,
         [this](int operationAt, const MockOperation& operation) { mockOperation(operationAt, operation); });
}

void Writer::mockOperation(int at, const MockOperation& operation) {
    text(at, "id", operation.id);
    text(at, "name", operation.name);
    word(at, "kind", mockKindName(operation.kind));
    textIfAny(at, "interfaceId", operation.interfaceId);
    textIfAny(at, "operationId", operation.operationId);
    textIfAny(at, "soapAction", operation.soapAction);
    textIfAny(at, "requestElement", operation.requestElement);
    // The method is optional for a mock operation, unlike in a REST step, so its presence is
    // checked before the word is looked up.
    if (operation.method) word(at, "method", httpMethodName(*operation.method));
    textIfAny(at, "path", operation.path);
    // Rules, expression and script below are written whenever they hold something, whatever the
    // dispatch is. A user who switches from rules to sequence and saves therefore keeps the rules.
    word(at, "dispatch", dispatchName(operation.dispatch));
    listIfAny(at, "rules", operation.rules, [this](int ruleAt, const MockRule& rule) {
        text(ruleAt, "name", rule.name);
        word(ruleAt, "source", ruleSourceName(rule.source));
        text(ruleAt, "expression", rule.expression, true);
        text(ruleAt, "value", rule.value);
        text(ruleAt, "response", rule.response);
    });
    textIfAny(at, "expression", operation.expression, true);
    textIfAny(at, "script", operation.script, true);
    textIfAny(at, "defaultResponse", operation.defaultResponse);
    list(at, "responses", operation.responses, [this](int responseAt, const MockResponseDef& response) {
        text(responseAt, "id", response.id);
        text(responseAt, "name", response.name);
        number(responseAt, "status", response.status);
        textIfAny(responseAt, "mediaType", response.mediaType);
        // Zero is the record's default and is left out. The status is written always, even when it
        // is the default 200.
        if (response.delayMs != 0) number(responseAt, "delayMs", response.delayMs);
        headers(responseAt, response.headers);
        text(responseAt, "body", response.body, true);
    });
}

// Definition URLs in the order of a locale-aware comparison; byte order only between texts the
// collation holds equal, so that the order is total and the output stable.
std::vector<const std::string*> sortedKeys(
    const std::map<std::string, std::vector<DefinitionDocument>>& all) {
    // Pointers to the map's own keys, so no URL is copied. The map must outlive the result and
    // must not lose an entry meanwhile.
    std::vector<const std::string*> keys;
    keys.reserve(all.size());
    for (const auto& entry : all) keys.push_back(&entry.first);
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the order independent of the user's language settings, so the same
    // project is not reordered from one machine to another because of them.
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) return keys;  // byte order, the map's own
    std::stable_sort(keys.begin(), keys.end(), [&collator](const std::string* a, const std::string* b) {
        UErrorCode compareStatus = U_ZERO_ERROR;
        const auto order = collator->compareUTF8(icu::StringPiece(a->data(), static_cast<int32_t>(a->size())),
                                                 icu::StringPiece(b->data(), static_cast<int32_t>(b->size())),
                                                 compareStatus);
        // A failed comparison is treated like an equal one and falls back to byte order. Map keys
        // are distinct, so the fallback always tells two of them apart.
        if (U_FAILURE(compareStatus) || order == UCOL_EQUAL) return *a < *b;
        return order == UCOL_LESS;
    });
    return keys;
}

// Written by hand instead of through list, because the keys are URLs and need quoting, which
// beginKey does not do. An empty map still gets its key, as "{}".
void Writer::definitions(int indent, const std::map<std::string, std::vector<DefinitionDocument>>& all) {
    beginKey(indent, "definitions");
    if (all.empty()) {
        m_out += " {}\n";
        return;
    }
    m_out += '\n';
    const int at = indent + 2;
    for (const std::string* key : sortedKeys(all)) {
        const TextTraits traits = traitsOf(*key);
        appendSpaces(m_out, at);
        // The length is counted in bytes. A long key is written as "? " and the key on one line,
        // with the colon at the same column on the next; a short one is followed by the colon
        // directly.
        const bool explicitKey = key->size() > kMaxSimpleKey;
        if (explicitKey) m_out += "? ";
        if (host::isValidUtf8(*key)) {
            // A key cannot be a literal block here, so it always takes a one-line form; a line
            // feed in it would become an escape.
            appendFlowScalar(m_out, *key, traits);
        } else {
            const std::string repaired = validUtf8(*key);
            appendFlowScalar(m_out, repaired, traitsOf(repaired));
        }
        if (explicitKey) {
            m_out += '\n';
            appendSpaces(m_out, at);
        }
        // The lookup uses the original key, not the repaired text, which need not be in the map.
        const auto& documents = all.at(*key);
        m_out += ':';
        if (documents.empty()) {
            m_out += " []\n";
            continue;
        }
        m_out += '\n';
        for (const auto& document : documents) {
            // Does what list does for each entry. With the URLs in column 2, the hyphens stand in
            // column 4 and the document's keys in column 6.
            m_dash = true;
            text(at + 4, "url", document.url);
            text(at + 4, "content", document.content, true);
        }
    }
}

// Fixes the order of the top-level keys, starting with the format version. Interfaces and
// definitions are written even when empty; the other collections appear only when they hold
// something. The stored definitions, which can be large, come last, so the rest of the project
// stays together at the top.
std::string Writer::write(const Project& project) {
    m_out.clear();
    std::size_t estimate = 4096;
    for (const auto& [url, documents] : project.definitions) {
        // Adds an eighth to each document for the indentation of its lines: 8000 bytes count as
        // 9000, plus the URL. This is only a guess for the reservation; if it is too small, the
        // string simply grows.
        for (const auto& document : documents) estimate += document.content.size() * 9 / 8 + url.size();
    }
    m_out.reserve(estimate);
    m_out += "# Quillmar-Projekt\n";
    number(0, "quillmar", kProjectFormatVersion);
    text(0, "id", project.id);
    text(0, "name", project.name);
    properties(0, project.properties);
    listIfAny(0, "environments", project.environments, [this](int at, const Environment& environment) {
        text(at, "id", environment.id);
        text(at, "name", environment.name);
        properties(at, environment.properties);
    });
    auth(0, project.auth);
    tls(project.tls);
    if (!project.board.empty()) textList(0, "board", project.board);
    listIfAny(0, "collections", project.collections, [this](int at, const Collection& collection) {
        text(at, "id", collection.id);
        text(at, "name", collection.name);
        textList(at, "items", collection.items);
    });
    list(0, "interfaces", project.interfaces,
         [this](int at, const Interface& iface) { interface(at, iface); });
    listIfAny(0, "restServices", project.restServices,
              [this](int at, const RestService& service) { restService(at, service); });
    listIfAny(0, "testSuites", project.testSuites,
              [this](int at, const TestSuite& suite) { testSuite(at, suite); });
    listIfAny(0, "mockServices", project.mockServices,
              [this](int at, const MockService& service) { mockService(at, service); });
    definitions(0, project.definitions);
    // Hands the buffer over without copying it. The member is left in an unspecified state, which
    // the clear at the start of write takes care of.
    return std::move(m_out);
}

}  // namespace

// Uses a new Writer for each call, so no text or pending hyphen carries over from one project to
// the next.
std::string writeProject(const Project& project) {
    Writer writer;
    return writer.write(project);
}

}  // namespace quillmar::model
