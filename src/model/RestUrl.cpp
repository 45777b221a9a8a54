/*
 * Splits a typed http or https URL into endpoint, path and parameters. parseFullUrl works from
 * left to right, ending each part at the first delimiter that can follow it; template parameters
 * from the path come first in the list, then those of the query in their order. Decoding is
 * lenient: a query name or value that cannot be decoded is kept as typed, so only a different or
 * missing scheme or an empty authority makes the parse fail.
 */
#include "RestUrl.h"

#include "Messages.h"
#include "TextHelpers.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

// Hand-split rather than through QUrl: QUrl lower-cases the scheme and host, re-encodes the braces
// of path templates, double-encodes a query that holds a bad % sequence, and neither it nor
// QUrlQuery reads + as a blank; QByteArray::fromPercentEncoding accepts bad sequences ("%zz").
// Qt's UTF-8 decoder still checks the decoded bytes.
namespace quillmar::model {
namespace {

// Only text is folded to lower case, so prefix must be given in lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != prefix[i]) return false;
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gives nothing for a malformed escape or for bytes that are not valid UTF-8. All bytes are
// gathered before decoding because one character can span several escapes: %C3%A9 is a single é.
std::optional<std::string> percentDecoded(std::string_view text) {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(text.size()));
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes.append(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;  // a % without two characters after it
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of being held back for a
    // further call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    return decoded.toStdString();
}

}  // namespace

std::string decodeQueryText(std::string_view text) {
    std::string spaced(text);
    // Plus signs are replaced before the escapes are decoded, so an escaped plus survives:
    // "a+b%2Bc" becomes "a b+c". If decoding fails, the untouched input is returned, its plus
    // signs included.
    for (char& c : spaced) {
        if (c == '+') c = ' ';
    }
    return percentDecoded(spaced).value_or(std::string(text));
}

std::vector<std::string> pathPlaceholders(std::string_view path) {
    std::vector<std::string> names;
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '{') {
            // A second { before any } restarts the name, so "{a{b}" yields only b. An empty "{}"
            // yields nothing, and a repeated name is listed again.
            open = i;
        } else if (path[i] == '}' && open != std::string_view::npos) {
            if (i > open + 1) names.emplace_back(path.substr(open + 1, i - open - 1));
            open = std::string_view::npos;
        }
    }
    return names;
}

Result<FullUrl> parseFullUrl(std::string_view input) {
    const std::string text = trimmed(input);
    std::size_t schemeEnd = 0;
    if (startsWithNoCase(text, "http://")) {
        schemeEnd = 7;
    } else if (startsWithNoCase(text, "https://")) {
        schemeEnd = 8;
    } else {
        return Error{model::text("rest.needFullUrl")};
    }
    // find_first_of gives npos when there is no delimiter; min turns that into the end of the
    // text.
    const std::size_t authorityEnd = std::min(text.find_first_of("/?#", schemeEnd), text.size());
    if (authorityEnd == schemeEnd) return Error{model::text("rest.needFullUrl")};

    FullUrl url;
    url.endpoint = text.substr(0, authorityEnd);
    const std::size_t pathEnd = std::min(text.find_first_of("?#", authorityEnd), text.size());
    // Trailing slashes are then dropped, so "/a/" becomes "/a" and a lone "/" becomes an empty
    // path.
    url.path = text.substr(authorityEnd, pathEnd - authorityEnd);
    while (!url.path.empty() && url.path.back() == '/') url.path.pop_back();
    for (std::string& name : pathPlaceholders(url.path)) {
        url.params.push_back(Param{std::move(name), "", ParamStyle::Template, false});
    }

    // When a # comes before any ?, pathEnd sits on the # and no query is read. The fragment itself
    // is not kept.
    if (pathEnd < text.size() && text[pathEnd] == '?') {
        const std::size_t queryEnd = std::min(text.find('#', pathEnd), text.size());
        const std::string_view query = std::string_view(text).substr(pathEnd + 1, queryEnd - pathEnd - 1);
        std::size_t start = 0;
        // The last item sets start to size + 1, which ends the loop. Empty items are passed over,
        // so "a=1&&b" gives two parameters.
        while (start <= query.size()) {
            const std::size_t end = std::min(query.find('&', start), query.size());
            const std::string_view item = query.substr(start, end - start);
            if (!item.empty()) {
                const std::size_t equals = item.find('=');
                Param param;
                param.style = ParamStyle::Query;
                param.name = decodeQueryText(item.substr(0, equals));
                // Only the first = separates, so "a=b=c" has the value "b=c".
                if (equals != std::string_view::npos) param.value = decodeQueryText(item.substr(equals + 1));
                url.params.push_back(std::move(param));
            }
            start = end + 1;
        }
    }
    return url;
}

}  // namespace quillmar::model
