/*
 * Passes commands on to the host and rewords their failures, and turns shortcut strings into key
 * labels. A command awaits its host, returns a success as it is and sends a failure text through
 * explain, which looks for known certificate phrases. Labels come from splitting a shortcut,
 * ordering its modifiers for the platform and looking up each key. The bridge reads its own
 * members after an await, so it must outlive the commands still running.
 */
#include "HostBridge.h"

#include <QMetaObject>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <regex>
#include <utility>

namespace quillmar::model {
namespace {

// Changes only the bytes A to Z, so the result does not depend on the locale and multi-byte UTF-8
// characters stay intact.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Only the needles are lowered here; the text must already be lower case, or a match is missed.
// That lets callers write needles in the host's own spelling, such as "UnknownIssuer".
bool containsAny(const std::string& lowered, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view needle) {
        return lowered.find(lowerAscii(needle)) != std::string::npos;
    });
}

// An empty result means the text is no certificate failure and stays unexplained. Once the opening
// phrase is found there is always an explanation, at the least the general one at the end.
std::vector<std::string> nativeExplanation(const std::string& lowered, Platform platform) {
    if (lowered.find("invalid peer certificate") == std::string::npos) return {};
    // Besides the rule words, the phrases OpenSSL uses for the same faults: this host's TLS
    // library reports "unable to get local issuer certificate", not "UnknownIssuer".
    static const std::regex selfSigned("self[- ]?signed");
    // The first match wins, so a text that names both an unknown issuer and an expired certificate
    // gets the issuer advice.
    if (containsAny(lowered, {"UnknownIssuer", "not trusted", "untrusted", "unable to get local issuer",
                              "unable to get issuer"}) ||
        std::regex_search(lowered, selfSigned)) {
        // The platform name becomes part of the message key, for example error.cert.trust.mac, so
        // the catalogue needs one such entry for each name platformName can return.
        return {text("error.cert.unknownIssuer"), text("error.cert.trust." + platformName(platform))};
    }
    if (containsAny(lowered, {"Expired", "NotValidYet", "not yet valid"}))
        return {text("error.cert.expired")};
    if (containsAny(lowered, {"NotValidForName", "no alternative certificate subject name",
                              "does not match target host name"})) {
        return {text("error.cert.name")};
    }
    return {text("error.cert.other")};
}

// Unlike the native case there is no common opening phrase to test and no general fallback: a text
// that matches neither group comes back unexplained.
std::vector<std::string> ideExplanation(const std::string& lowered) {
    if (containsAny(lowered, {"validity check failed", "CertificateExpired", "CertificateNotYetValid",
                              "NotAfter", "NotBefore"})) {
        return {text("error.cert.expired"), text("error.cert.ide.pickServer")};
    }
    static const std::regex noAlternativeName("no subject alternative (dns )?name");
    if (lowered.find("no name matching") != std::string::npos ||
        std::regex_search(lowered, noAlternativeName)) {
        return {text("error.cert.name"), text("error.cert.ide.noPrompt")};
    }
    return {};
}

// Splits at each plus sign. For "Mod+F" the first plus is at 3, which gives "Mod" and a new start
// of 4, and the rest is "F". An empty shortcut gives one empty key, and a trailing plus gives an
// empty last key.
std::vector<std::string> splitShortcut(std::string_view shortcut) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (true) {
        const std::size_t plus = shortcut.find('+', start);
        keys.emplace_back(shortcut.substr(start, plus == std::string_view::npos ? plus : plus - start));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    return keys;
}

struct KeyLabel {
    std::string_view key;
    std::string_view mac;
    std::string_view german;
    std::string_view english;
};

// Mod and Ctrl have different labels only on mac; elsewhere both read Strg or Ctrl.
constexpr std::array<KeyLabel, 9> kKeyLabels{{
    {"Mod", "\u2318", "Strg", "Ctrl"},
    {"Ctrl", "\u2303", "Strg", "Ctrl"},
    {"Alt", "\u2325", "Alt", "Alt"},
    {"Shift", "\u21e7", "Umschalt", "Shift"},
    {"Enter", "\u21b5", "Enter", "Enter"},
    {"Backspace", "\u232b", "R\u00fccktaste", "Backspace"},
    {"Delete", "\u2326", "Entf", "Del"},
    {"Left", "\u2190", "\u2190", "\u2190"},
    {"Right", "\u2192", "\u2192", "\u2192"},
}};

// The lookup is case-sensitive, and a key without a row, such as "F", is its own label. On mac the
// language plays no part.
std::string keyLabel(const std::string& key, Platform platform, Language language) {
    for (const auto& row : kKeyLabels) {
        if (row.key != key) continue;
        if (platform == Platform::Mac) return std::string(row.mac);
        return std::string(language == Language::De ? row.german : row.english);
    }
    return key;
}

}  // namespace

Platform currentPlatform() {
#if defined(Q_OS_MACOS)
    return Platform::Mac;
#elif defined(Q_OS_WIN)
    return Platform::Windows;
#else
    return Platform::Linux;
#endif
}

Platform platformFromUserAgent(std::string_view userAgent) {
    if (userAgent.find("Mac") != std::string_view::npos) return Platform::Mac;
    if (userAgent.find("Windows") != std::string_view::npos) return Platform::Windows;
    return Platform::Linux;
}

// The names are also used to build message keys in nativeExplanation, so changing one means
// changing the catalogue as well.
std::string platformName(Platform platform) {
    switch (platform) {
        case Platform::Mac:
            return "mac";
        case Platform::Windows:
            return "windows";
        case Platform::Linux:
            break;
    }
    return "linux";
}

// The explanation comes first, then an empty line, the details heading and the host's text in its
// original case. An expired certificate on the native host gives four entries: the advice, the
// empty line, the heading and the host text.
std::string explainHostFailure(std::string_view hostText, HostKind kind, Platform platform) {
    const std::string lowered = lowerAscii(hostText);
    std::vector<std::string> lines =
        kind == HostKind::Ide ? ideExplanation(lowered) : nativeExplanation(lowered, platform);
    if (lines.empty()) return std::string(hostText);
    lines.emplace_back();
    lines.push_back(text("error.cert.details"));
    lines.emplace_back(hostText);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

std::vector<std::string> formatKeys(std::string_view shortcut, Platform platform, Language language) {
    static constexpr std::array<std::string_view, 4> macOrder{"Ctrl", "Alt", "Shift", "Mod"};
    static constexpr std::array<std::string_view, 4> otherOrder{"Mod", "Ctrl", "Alt", "Shift"};
    // Both arrays must have the same length, as the choice between them needs one common type.
    // They are static, so the reference stays valid.
    const auto& order = platform == Platform::Mac ? macOrder : otherOrder;
    std::vector<std::string> keys = splitShortcut(shortcut);
    std::vector<std::string> sorted;
    // Walking the order instead of the keys sorts the modifiers and drops repeated ones.
    // "Shift+Mod+Enter" becomes Mod, Shift, Enter off mac and Shift, Mod, Enter on mac.
    for (std::string_view modifier : order) {
        if (std::find(keys.begin(), keys.end(), modifier) != keys.end()) sorted.emplace_back(modifier);
    }
    // The other keys follow in the order they were written, repeats included.
    for (const auto& key : keys) {
        if (std::find(order.begin(), order.end(), key) == order.end()) sorted.push_back(key);
    }
    std::vector<std::string> labels;
    labels.reserve(sorted.size());
    for (const auto& key : sorted) labels.push_back(keyLabel(key, platform, language));
    return labels;
}

std::string joinKeys(std::string_view shortcut, Platform platform, Language language) {
    const std::string separator = platform == Platform::Mac ? "" : "+";
    std::string out;
    bool first = true;
    for (const auto& label : formatKeys(shortcut, platform, language)) {
        if (!first) out += separator;
        out += label;
        first = false;
    }
    return out;
}

// The host and the IDE commands are held without ownership, so both must outlive the bridge.
// Whether ide is null also decides kind, and with it which set of failure phrases applies.
HostBridge::HostBridge(host::Host& host, Platform platform, IdeCommands* ide, StartParameters startParameters)
    : m_host(host), m_platform(platform), m_ide(ide), m_startParameters(std::move(startParameters)) {}

std::string HostBridge::explain(std::string_view hostText) const {
    return explainHostFailure(hostText, kind(), m_platform);
}

// Replaces only the failure text; a success passes through with its value. The commands that
// return Result<void> make the same check themselves.
template <typename T>
Result<T> HostBridge::explained(Result<T> result) const {
    if (result) return result;
    return Error{explain(result.error())};
}

// The language is read on each call, so a later call follows a language change. The model:: prefix
// is needed because the member hides the free function of the same name.
std::vector<std::string> HostBridge::formatKeys(std::string_view shortcut) const {
    return model::formatKeys(shortcut, m_platform, MessageCatalogue::instance().language());
}

std::string HostBridge::joinKeys(std::string_view shortcut) const {
    return model::joinKeys(shortcut, m_platform, MessageCatalogue::instance().language());
}

QCoro::Task<Result<host::HttpResponse>> HostBridge::http_request(host::HttpRequest request) {
    Result<host::HttpResponse> result = co_await m_host.http_request(std::move(request));
    co_return explained(std::move(result));
}

QCoro::Task<Result<std::string>> HostBridge::load_resource(std::string url) {
    Result<std::string> result = co_await m_host.load_resource(std::move(url));
    co_return explained(std::move(result));
}

QCoro::Task<Result<std::string>> HostBridge::read_text_file(std::string path) {
    Result<std::string> result = co_await m_host.read_text_file(std::move(path));
    co_return explained(std::move(result));
}

QCoro::Task<Result<void>> HostBridge::write_text_file(std::string path, std::string content) {
    Result<void> result = co_await m_host.write_text_file(std::move(path), std::move(content));
    if (!result) co_return Error{explain(result.error())};
    co_return result;
}

QCoro::Task<Result<host::SystemInfo>> HostBridge::system_info() {
    Result<host::SystemInfo> result = co_await m_host.system_info();
    co_return explained(std::move(result));
}

QCoro::Task<Result<std::uint16_t>> HostBridge::mock_start(std::string mockId, std::uint16_t port,
                                                          bool isPublic) {
    Result<std::uint16_t> result = co_await m_host.mock_start(std::move(mockId), port, isPublic);
    co_return explained(std::move(result));
}

QCoro::Task<Result<void>> HostBridge::mock_stop(std::string mockId) {
    Result<void> result = co_await m_host.mock_stop(std::move(mockId));
    if (!result) co_return Error{explain(result.error())};
    co_return result;
}

QCoro::Task<Result<std::map<std::string, std::uint16_t>>> HostBridge::mock_running() {
    Result<std::map<std::string, std::uint16_t>> result = co_await m_host.mock_running();
    co_return explained(std::move(result));
}

QCoro::Task<Result<void>> HostBridge::mock_respond(std::uint64_t requestId, host::MockResponse response) {
    Result<void> result = co_await m_host.mock_respond(requestId, std::move(response));
    if (!result) co_return Error{explain(result.error())};
    co_return result;
}

void HostBridge::setMockRequestHandler(QObject* receiver, std::function<void(host::MockRequestEvent)> handler) {
    // Either null is enough to unsubscribe: an empty sink replaces the one that holds the old
    // receiver.
    if (!receiver || !handler) {
        m_host.setMockRequestSink({});
        return;
    }
    // The sink and each posted call share one handler, so a call still waiting in the queue keeps
    // it alive after the sink is replaced.
    auto shared = std::make_shared<const std::function<void(host::MockRequestEvent)>>(std::move(handler));
    // Runs on a listener thread: only posts. The host holds its sink lock meanwhile, so the
    // receiver cannot be unsubscribed and destroyed in between.
    m_host.setMockRequestSink([receiver, shared](host::MockRequestEvent&& event) {
        // The event is moved into the posted call and from there into the handler, hence mutable.
        // The connection is queued, so the handler never runs inside the sink, and the host gets
        // back whether posting worked.
        return QMetaObject::invokeMethod(
            receiver, [shared, event = std::move(event)]() mutable { (*shared)(std::move(event)); },
            Qt::QueuedConnection);
    });
}

QCoro::Task<Result<nlohmann::json>> HostBridge::callIdeCommand(std::string command,
                                                               nlohmann::json arguments) {
    // Tested before command is moved away, because the failure message names it.
    if (!m_ide) co_return Error{text("ide.only", {{"command", command}})};
    Result<nlohmann::json> result = co_await m_ide->call(std::move(command), std::move(arguments));
    co_return explained(std::move(result));
}

}  // namespace quillmar::model
