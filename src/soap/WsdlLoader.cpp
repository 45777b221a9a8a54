/*
 * Collects a WSDL and all documents reachable from it, using whatever fetch function the caller
 * supplies. The typed location is normalised once, then each round fetches the queued URLs, parses
 * them, and queues the references resolved against the document that holds them. The absolute URL
 * string is the identity of a document throughout: it prevents repeated loading, ends reference
 * cycles and is the lookup key when the texts are later served from a cache.
 */
#include "WsdlLoader.h"

#include "model/Messages.h"

#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace quillmar::soap {
namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool hasSchemeAndSlashes(std::string_view text) {
    if (text.empty() || !isAsciiLetter(text.front())) return false;
    std::size_t i = 1;
    while (i < text.size() && (isAsciiLetter(text[i]) || (text[i] >= '0' && text[i] <= '9') ||
                               text[i] == '+' || text[i] == '.' || text[i] == '-')) {
        ++i;
    }
    return text.substr(i, 3) == "://";
}

// Percent-encodes what may not stand in a URL path (spaces, controls, non-ASCII and the few
// characters browsers encode); reserved characters such as / : ? # stay.
std::string encodePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : path) {
        // The unsigned value matters: non-ASCII bytes are negative where char is signed, and the
        // shift below would then give an invalid index. The byte 0xC3 becomes "%C3". A percent
        // sign is encoded too, so a file really named "a%20b" becomes "a%2520b".
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}' ||
            c == '|' || c == '\\' || c == '^' || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
    return s;
}

void addLocation(std::vector<std::string>& out, xmlNodePtr element, const char* attributeName) {
    // A schema import may name just a namespace and no location; then there is nothing to fetch.
    const auto value = attribute(element, attributeName);
    if (value && !value->empty()) out.push_back(*value);
}

// The coroutine holds its own shared_ptr, so the table survives even if the fetch function is
// destroyed while the task is pending.
QCoro::Task<Result<std::string>> serveCached(std::shared_ptr<const std::map<std::string, std::string>> parts,
                                             std::string url) {
    const auto it = parts->find(url);
    if (it == parts->end()) co_return Error{model::text("wsdl.notCached", {{"url", url}})};
    co_return std::string(it->second);
}

}  // namespace

std::string normalizeLocation(std::string_view location) {
    const std::string_view text = trimSpaces(location);
    if (hasSchemeAndSlashes(text)) return std::string(text);
    if (text.size() >= 3 && isAsciiLetter(text[0]) && text[1] == ':' && (text[2] == '\\' || text[2] == '/')) {
        std::string path(text);
        std::replace(path.begin(), path.end(), '\\', '/');
        return "file:///" + encodePath(path);
    }
    return "file://" + encodePath(text);
}

std::vector<std::string> referencedLocations(const XmlDocument& document) {
    std::vector<std::string> locations;
    xmlNodePtr root = document.root();
    if (!root) return locations;
    std::vector<xmlNodePtr> schemas;
    if (namespaceOf(root) == ns::wsdl) {
        for (xmlNodePtr import : childElements(root, ns::wsdl, "import"))
            addLocation(locations, import, "location");
        for (xmlNodePtr types : childElements(root, ns::wsdl, "types")) {
            for (xmlNodePtr schema : childElements(types, ns::xsd, "schema")) schemas.push_back(schema);
        }
    } else if (namespaceOf(root) == ns::xsd && localNameOf(root) == "schema") {
        schemas.push_back(root);
    }
    for (xmlNodePtr schema : schemas) {
        for (xmlNodePtr child : childElements(schema, ns::xsd)) {
            const std::string name = localNameOf(child);
            if (name == "import" || name == "include" || name == "redefine")
                addLocation(locations, child, "schemaLocation");
        }
    }
    return locations;
}

Result<std::string> resolveLocation(std::string_view base, std::string_view reference) {
    const QUrl baseUrl(QString::fromUtf8(base.data(), static_cast<qsizetype>(base.size())));
    const QUrl relative(QString::fromUtf8(reference.data(), static_cast<qsizetype>(reference.size())));
    if (!baseUrl.isValid())
        return Error{"Invalid URL: " + std::string(base) + ": " + baseUrl.errorString().toStdString()};
    if (!relative.isValid()) {
        return Error{"Invalid URL: " + std::string(reference) + ": " + relative.errorString().toStdString()};
    }
    return baseUrl.resolved(relative).toString(QUrl::FullyEncoded).toStdString();
}

QCoro::Task<Result<std::vector<LoadedDocument>>> loadWsdlDocuments(std::string location,
                                                                   FetchFunction fetch) {
    std::vector<LoadedDocument> loaded;
    std::set<std::string> loadedUrls;
    // The first round holds the root alone, which guarantees that it is the first loaded document;
    // buildWsdlModel takes the model's URL from there.
    std::vector<std::string> queue{normalizeLocation(location)};
    while (!queue.empty()) {
        std::vector<std::string> batch;
        for (auto& url : queue) {
            if (!loadedUrls.count(url)) batch.push_back(std::move(url));
        }
        queue.clear();

        // Start every fetch of the batch first, then collect them in batch order.
        std::vector<QCoro::Task<Result<std::string>>> fetches;
        // A QCoro task starts running when it is created, so filling this vector is what makes the
        // fetches overlap.
        fetches.reserve(batch.size());
        for (const auto& url : batch) fetches.push_back(fetch(url));
        std::vector<std::string> texts;
        texts.reserve(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            // With several failures, the one reported is the first in batch order, not the first
            // to happen.
            Result<std::string> fetched = co_await std::move(fetches[i]);
            if (!fetched)
                co_return Error{
                    model::text("wsdl.loadFailed", {{"url", batch[i]}, {"error", fetched.error()}})};
            texts.push_back(std::move(fetched).value());
        }

        for (std::size_t i = 0; i < batch.size(); ++i) {
            const std::string& url = batch[i];
            // Two documents of one round may reference the same URL, so a batch can hold it twice;
            // the second copy is dropped here.
            if (loadedUrls.count(url)) continue;
            Result<XmlDocument> parsed = parseXml(texts[i], url);
            if (!parsed) co_return Error{parsed.error()};
            for (const auto& reference : referencedLocations(*parsed)) {
                Result<std::string> resolved = resolveLocation(url, reference);
                if (!resolved) co_return Error{resolved.error()};
                // Skipping loaded URLs and self-references lets the loop end when documents import
                // each other.
                if (!loadedUrls.count(*resolved) && *resolved != url)
                    queue.push_back(std::move(resolved).value());
            }
            loadedUrls.insert(url);
            loaded.push_back(LoadedDocument{url, std::move(texts[i]), std::move(parsed).value()});
        }
    }
    co_return loaded;
}

FetchFunction cacheFetcher(std::vector<CachedPart> parts) {
    auto table = std::make_shared<std::map<std::string, std::string>>();
    // If a URL occurs twice among the parts, emplace keeps the first text.
    for (auto& part : parts) table->emplace(std::move(part.url), std::move(part.content));
    std::shared_ptr<const std::map<std::string, std::string>> shared = table;
    return [shared](std::string url) { return serveCached(shared, std::move(url)); };
}

}  // namespace quillmar::soap
