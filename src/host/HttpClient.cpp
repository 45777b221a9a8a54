/*
 * Sends HTTP requests through libcurl on a Qt event loop. send checks the URL and headers on the
 * calling thread, packs the request into a Transfer and hands it to the Driver on the Driver's own
 * thread. There, socket notifiers and a timer tell libcurl when to work, its callbacks fill the
 * Transfer, and finish turns that into a result which collect delivers. The Driver's state has no
 * lock because this work stays on one thread; the cache of the last checked URL has a mutex. The
 * awaitable form of send wraps the callback form and resumes the coroutine on the thread that
 * awaited.
 */
#include "HttpClient.h"

#include "HttpErrorText.h"
#include "TextDecoding.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quillmar::host {

// One request with what has arrived of its answer. libcurl holds raw pointers to this object and
// into its request, so it lives behind a unique_ptr: its address stays the same while m_active
// grows or shrinks, and it must outlast the exchange.
struct HttpClient::Transfer {
    OutgoingRequest request;
    Completion done;
    // Borrowed from the driver, which takes it back into its spare handles or cleans it up; the
    // destructor here frees just the header list.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // In order of arrival, names already in lower case; onHeader empties it when a new head
    // begins.
    HeaderList rawHeaders;
    std::string body;
    // libcurl writes its detailed message here; it stays empty when there is none.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool sizeChecked = false;   // the announced length was looked at for this answer
    bool tooLarge = false;      // ended because the body passed request.maxBodyBytes
    bool outOfMemory = false;   // ended because the body could not be held
    std::uint64_t announced = 0;  // Content-Length of an unencoded answer, else 0
    std::chrono::steady_clock::time_point lastProgress{};

    ~Transfer() { curl_slist_free_all(headerList); }
};

namespace {

constexpr std::string_view kTokenSpecials = "!#$%&'*+-.^_`|~";

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kTokenSpecials.find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar);
}

// Tabs and bytes from 0x80 up are allowed. Other control characters are refused, above all line
// breaks, which would end the header line early and start another.
bool isValidHeaderValue(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool hasHeader(const HeaderList& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return equalsIgnoreCase(h.first, name); });
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Brings a typed URL into the form the URL parser accepts, the way browsers do: surrounding
// control characters and spaces go, tabs and line breaks inside go, and spaces and non-ASCII
// bytes after the host are percent-encoded.
std::string normaliseUrl(std::string_view url) {
    auto isC0OrSpace = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!url.empty() && isC0OrSpace(url.front())) url.remove_prefix(1);
    while (!url.empty() && isC0OrSpace(url.back())) url.remove_suffix(1);
    std::string out;
    out.reserve(url.size());
    const std::size_t schemeEnd = url.find("://");
    std::size_t pathStart = url.size();
    // Percent-encoding begins at the first '/', '?' or '#' after the scheme's "://", so the host
    // is left as typed. Without "://" pathStart stays at the end and nothing is encoded.
    if (schemeEnd != std::string_view::npos) {
        pathStart = url.find_first_of("/?#", schemeEnd + 3);
        if (pathStart == std::string_view::npos) pathStart = url.size();
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (i >= pathStart && (c == ' ' || c >= 0x80 || c == '"' || c == '<' || c == '>' || c == '`')) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Checks the URL as the request builder would; on success returns the URL to hand to libcurl.
Result<std::string> checkUrl(std::string_view raw) {
    const std::string url = normaliseUrl(raw);
    CURLU* handle = curl_url();
    const CURLUcode rc = curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) {
        curl_url_cleanup(handle);
        return Error{invalidRequestText(std::string("invalid URL: ") + curl_url_strerror(rc))};
    }
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0);
    const CURLUcode hostRc = curl_url_get(handle, CURLUPART_HOST, &host, 0);
    // Both texts belong to libcurl: the scheme is copied and the host tested before curl_free
    // releases them.
    const std::string schemeText = scheme ? lowerAscii(scheme) : std::string();
    const bool hasHost = hostRc == CURLUE_OK && host && *host;
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(handle);
    if (schemeText != "http" && schemeText != "https") {
        return Error{invalidRequestText("URL scheme is not allowed: " + schemeText)};
    }
    if (!hasHost) return Error{invalidRequestText("URL has no host")};
    return url;
}

// On success the caller owns the list and must free it; the two error returns free what was built
// so far. Names and values are checked before they are joined into lines.
Result<curl_slist*> buildHeaderList(const OutgoingRequest& request) {
    curl_slist* list = nullptr;
    auto append = [&list](const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (next) list = next;
    };
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name)) {
            curl_slist_free_all(list);
            return Error{invalidRequestText("invalid HTTP header name: \"" + name + "\"")};
        }
        if (!isValidHeaderValue(value)) {
            curl_slist_free_all(list);
            return Error{invalidRequestText("invalid HTTP header value for \"" + name + "\"")};
        }
        // libcurl reads "Name:" as "remove this header"; "Name;" sends it with an empty value.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    if (request.authorization) append("Authorization: " + *request.authorization);
    // libcurl adds these on its own for bodies; the caller decides what is sent.
    if (request.body && !hasHeader(request.headers, "Content-Type")) append("Content-Type:");
    // "Expect:" without a value stops libcurl from announcing a larger body with Expect:
    // 100-continue and waiting for the server's go-ahead.
    if (!hasHeader(request.headers, "Expect")) append("Expect:");
    return list;
}

// Returns the first variable that is set and not empty, so the order of the names is their
// priority and an empty variable counts as unset.
const char* firstVariable(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

// Proxies from the environment, read once when the client is made: libcurl would otherwise look
// them up for every request, and it ignores HTTP_PROXY in capitals, which we honour like the rest.
struct HttpClient::ProxySettings {
    std::string http;
    std::string https;
    std::string noProxy;

    static ProxySettings fromEnvironment() {
        ProxySettings settings;
        const char* all = firstVariable({"all_proxy", "ALL_PROXY"});
        const char* http = firstVariable({"http_proxy", "HTTP_PROXY"});
        const char* https = firstVariable({"https_proxy", "HTTPS_PROXY"});
        const char* noProxy = firstVariable({"no_proxy", "NO_PROXY"});
        // The variable for the scheme wins over the general one. With neither set the text is
        // empty, which libcurl takes as no proxy.
        settings.http = http ? http : (all ? all : "");
        settings.https = https ? https : (all ? all : "");
        settings.noProxy = noProxy ? noProxy : "";
        return settings;
    }

    // The result refers to a member, so it is valid as long as these settings are. Anything that
    // does not start with "https:" gets the http proxy.
    const std::string& forUrl(std::string_view url) const {
        return url.size() >= 6 && equalsIgnoreCase(url.substr(0, 6), "https:") ? https : http;
    }
};

namespace {

// Compared with the larger of the received and announced sizes: an answer announced as 50 MiB
// reports from its first bytes, one without a length once more than 10 MiB have arrived.
constexpr std::uint64_t kProgressThreshold = 10ull * 1024 * 1024;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Compares exactly, unlike hasHeader, as onHeader has already put the names into lower case.
bool hasHeaderNamed(const HeaderList& lowerCaseHeaders, std::string_view name) {
    return std::any_of(lowerCaseHeaders.begin(), lowerCaseHeaders.end(),
                       [&](const auto& h) { return h.first == name; });
}

// At the first bytes of an answer: refuse an announced body above the limit before reading it,
// and reserve the announced length so that the buffer is not grown (and copied) step by step.
bool checkAnnouncedSize(HttpClient::Transfer& t) {
    t.sizeChecked = true;
    // -1 stands for a length the server did not announce; it and 0 leave announced at 0, and the
    // body then grows as it arrives.
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // An encoded answer announces its compressed size: it says little about the decoded body.
    if (length <= 0 || hasHeaderNamed(t.rawHeaders, "content-encoding")) return true;
    t.announced = static_cast<std::uint64_t>(length);
    // 0 means no limit. In that case more than 4 GiB is not reserved on the server's word alone;
    // with a limit, the length has already been held against it. A reservation that fails throws
    // bad_alloc, which onBody catches.
    const std::uint64_t max = t.request.maxBodyBytes;
    if (max != 0 && t.announced > max) {
        t.tooLarge = true;
        return false;
    }
    if (max != 0 || t.announced <= (std::uint64_t{1} << 32)) t.body.reserve(t.announced);
    return true;
}

void reportProgress(HttpClient::Transfer& t) {
    const std::uint64_t received = t.body.size();
    if (!t.request.progress || std::max(received, t.announced) <= kProgressThreshold) return;
    const auto now = std::chrono::steady_clock::now();
    // Reports within 100 ms of the last one are dropped, except when the announced length is
    // reached, so that the final state gets through.
    if (now - t.lastProgress < kProgressInterval && received != t.announced) return;
    t.lastProgress = now;
    t.request.progress(received, t.announced);
}

// Called by libcurl for each piece of the body, after decoding. Returning less than n makes
// libcurl end the transfer with a write error; the flag set beforehand tells failureText the real
// reason. Exceptions from growing the buffer are caught here because they must not pass through
// libcurl's C code.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<HttpClient::Transfer*>(user);
    const std::size_t n = size * count;
    try {
        if (!transfer->sizeChecked && !checkAnnouncedSize(*transfer)) return 0;
        const std::uint64_t max = transfer->request.maxBodyBytes;
        // The limit counts decoded bytes and may be reached but not passed: with a maximum of 100
        // and 90 held, a piece of 10 fits and one of 11 ends the transfer. This also covers
        // answers whose length was missing or described the compressed form.
        if (max != 0 && transfer->body.size() + n > max) {
            transfer->tooLarge = true;
            return 0;  // ends the transfer with a write error
        }
        transfer->body.append(data, n);
    } catch (const std::bad_alloc&) {
        transfer->outOfMemory = true;
        return 0;
    }
    reportProgress(*transfer);
    return n;
}

// Called once per header line, line break included. A status line resets the answer, a line that
// starts with a blank continues the previous value, and the rest are split at the first colon:
// "Content-Type:  text/html " is stored as "content-type" and "text/html".
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<HttpClient::Transfer*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // A new head (after a redirect, 100 Continue or an auth round): only the last one counts.
        transfer->rawHeaders.clear();
        // The body of a redirect or an auth round goes too, along with the size state, so that the
        // next answer is measured from zero.
        transfer->body.clear();
        transfer->sizeChecked = false;
        transfer->announced = 0;
    } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        if (!transfer->rawHeaders.empty()) {
            auto& value = transfer->rawHeaders.back().second;
            value += ' ';
            value += line.substr(line.find_first_not_of(" \t"));
        }
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        transfer->rawHeaders.emplace_back(lowerAscii(line.substr(0, colon)), std::string(value));
    }
    // The full length is reported even for lines that were skipped; a smaller number would make
    // libcurl abort.
    return size * count;
}

// Moves headers of the same name next to the first of them and keeps their order: set-cookie a,
// date, set-cookie b becomes set-cookie a, set-cookie b, date. taken marks entries that an earlier
// round has already placed. Values are made valid UTF-8 on the way.
HeaderList groupByFirstOccurrence(HeaderList raw) {
    HeaderList grouped;
    grouped.reserve(raw.size());
    std::vector<bool> taken(raw.size(), false);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (taken[i]) continue;
        for (std::size_t j = i; j < raw.size(); ++j) {
            if (!taken[j] && raw[j].first == raw[i].first) {
                taken[j] = true;
                grouped.emplace_back(raw[j].first, decodeUtf8Lossy(raw[j].second));
            }
        }
    }
    return grouped;
}

// Sorts libcurl's codes into the kinds httpErrorText distinguishes. Name resolution and TLS setup
// count as connecting, because no request has been sent by then.
HttpFailureKind failureKind(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailureKind::Timeout;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return HttpFailureKind::Connect;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpFailureKind::InvalidRequest;
        default:
            return HttpFailureKind::Other;
    }
}

// Formats with one rounded decimal and a German decimal comma: 1500000 bytes give (15000000 +
// 524288) / 1048576 = 14 tenths, so "1,4 MB". Whole MiB have no decimal, and less than one MiB is
// shown in bytes.
std::string megabytes(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    if (bytes < kMiB) return std::to_string(bytes) + " Bytes";
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MB";
    const std::uint64_t tenths = (bytes * 10 + kMiB / 2) / kMiB;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " MB";
}

std::string failureText(CURLcode code, const HttpClient::Transfer& transfer, long osErrno) {
    // The two flags come first: libcurl knows these endings just as a write error, which would
    // hide the cause from the user.
    if (transfer.tooLarge) {
        return httpErrorText(HttpFailureKind::Other,
                             "Die Antwort ist größer als die Höchstgröße von " +
                                 megabytes(transfer.request.maxBodyBytes) +
                                 "; die Übertragung wurde abgebrochen (" + transfer.request.url + ")",
                             {});
    }
    if (transfer.outOfMemory) {
        return httpErrorText(HttpFailureKind::Other,
                             "Nicht genug Speicher für die Antwort; die Übertragung wurde abgebrochen (" +
                                 transfer.request.url + ")",
                             {});
    }
    std::vector<std::string> causes;
    const std::string detail = transfer.errorBuffer;
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
        causes.push_back("invalid peer certificate: " + (detail.empty() ? curl_easy_strerror(code) : detail));
    } else {
        causes.emplace_back(curl_easy_strerror(code));
        // The causes go from general to specific. The detail is added when it says more than the
        // general text, and the system error when the detail does not contain it already.
        if (!detail.empty() && detail != causes.front()) causes.push_back(detail);
        if (osErrno != 0) {
            const std::string osText = std::strerror(static_cast<int>(osErrno));
            if (detail.find(osText) == std::string::npos) {
                causes.push_back(osText + " (os error " + std::to_string(osErrno) + ")");
            }
        }
    }
    const std::string description = "error sending request for url (" + transfer.request.url + ")";
    return httpErrorText(failureKind(code), description, causes);
}

// Sets (or clears what an earlier transfer on this handle set) the trust store and client
// certificate. libcurl keeps connections and TLS sessions apart when these differ.
void applyTls(CURL* easy, const std::optional<LoadedTls>& tls) {
    const LoadedTls none;
    const LoadedTls& t = tls ? *tls : none;
    if (t.caBundle) {
        // NOCOPY means libcurl reads the bundle where it lies, so it has to stay alive during the
        // transfer; begin passes the settings held inside the Transfer. The blob struct itself may
        // be local, as libcurl copies it.
        curl_blob blob{const_cast<char*>(t.caBundle->data()), t.caBundle->size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    } else {
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, nullptr);
    }
    // A null pointer resets an option to its default, whereas an empty string would be taken as a
    // file name or type. The strings are copied by libcurl.
    auto textOrNull = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
    curl_easy_setopt(easy, CURLOPT_SSLCERT, textOrNull(t.certFile));
    curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, textOrNull(t.certType));
    curl_easy_setopt(easy, CURLOPT_SSLKEY, textOrNull(t.keyFile));
    curl_easy_setopt(easy, CURLOPT_KEYPASSWD, textOrNull(t.keyPassword));
}

// curl_global_init is meant for the whole process, so create runs it once however many clients are
// made.
std::once_flag g_curlInit;

void configureMulti(CURLM* multi, const HttpClientOptions& options) {
    // Zero or less leaves libcurl's own limit in place.
    if (options.maxIdleConnections > 0)
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, options.maxIdleConnections);
}

}  // namespace

// Drives one libcurl multi handle (the connection pool) with its home thread's event loop.
class HttpClient::Driver : public QObject {
public:
    // Sets up the timers but not libcurl; start does that apart from the constructor so that
    // create can report a failure.
    explicit Driver(HttpClientOptions options) : m_options(std::move(options)) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { onTimeout(); });
        m_idleTimer.setSingleShot(true);
        QObject::connect(&m_idleTimer, &QTimer::timeout, this, [this] { onIdleTimer(); });
    }

    // Requests still running are answered with an error, so that no caller waits on them for ever.
    // The list is moved out first, and each handle leaves the multi handle before it is cleaned
    // up, as libcurl requires.
    ~Driver() override {
        std::vector<std::unique_ptr<Transfer>> abandoned = std::move(m_active);
        for (auto& transfer : abandoned) {
            curl_multi_remove_handle(m_multi, transfer->easy);
            curl_easy_cleanup(transfer->easy);
            transfer->easy = nullptr;
            transfer->done(Error{httpErrorText(HttpFailureKind::Other, "the HTTP client has shut down", {})});
        }
        dropPool();
    }

    bool start() {
        m_multi = curl_multi_init();
        if (!m_multi) return false;
        setUpMulti();
        return true;
    }

    void begin(std::unique_ptr<Transfer> transfer);

private:
    CURL* takeHandle();
    // The notifiers for one socket. readWanted is what libcurl last asked for and can be false
    // while the read notifier is still switched on.
    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
        bool readWanted = false;
    };

    void setUpMulti() {
        configureMulti(m_multi, m_options);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Driver::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Driver::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    }

    static int onSocket(CURL*, curl_socket_t socket, int what, void* user, void*) {
        static_cast<Driver*>(user)->watch(socket, what);
        return 0;
    }

    // libcurl calls this from inside its own functions, so it just sets the timer and does not
    // call back into libcurl. A negative value removes the timeout; 0 fires on the next round of
    // the event loop.
    static int onTimer(CURLM*, long timeoutMs, void* user) {
        auto* driver = static_cast<Driver*>(user);
        if (timeoutMs < 0) {
            driver->m_timer.stop();
        } else {
            driver->m_timer.start(static_cast<int>(std::min<long>(timeoutMs, INT_MAX)));
        }
        return 0;
    }

    // Notifiers are kept per socket. A read notifier libcurl no longer wants stays switched on
    // until it fires: switching it off and on again for every request on a kept-alive connection
    // would cost two event-loop wake-ups per request.
    void watch(curl_socket_t socket, int what) {
        Watch& w = m_watches[socket];
        // CURL_POLL_REMOVE matches neither line, so both wishes become false and the entry stays
        // until the socket is closed.
        const bool wantRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
        const bool wantWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
        w.readWanted = wantRead;
        // Only connection sockets stay watched while unwanted: libcurl also hands out sockets of
        // its own (the resolver's) that it closes without telling us.
        if (!wantRead && w.read && w.read->isEnabled() && !m_connectionSockets.count(socket)) {
            w.read->setEnabled(false);
        }
        if (wantRead) {
            if (!w.read) {
                w.read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
                QObject::connect(w.read.get(), &QSocketNotifier::activated, this,
                                 [this, socket] { onReadable(socket); });
            } else if (!w.read->isEnabled()) {
                w.read->setEnabled(true);
            }
        }
        if (wantWrite && !w.write) {
            w.write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
            QObject::connect(w.write.get(), &QSocketNotifier::activated, this,
                             [this, socket] { act(socket, CURL_CSELECT_OUT); });
        }
        // Writing is switched off at once, in contrast to reading: an idle connection is nearly
        // always writable, and the notifier would keep waking the loop.
        if (w.write && w.write->isEnabled() != wantWrite) w.write->setEnabled(wantWrite);
    }

    void onReadable(curl_socket_t socket) {
        const auto it = m_watches.find(socket);
        if (it == m_watches.end()) return;
        // This is the late switch-off: data or a close arrived on a connection libcurl is not
        // reading from. Without it the notifier would keep firing, since nobody takes the bytes.
        if (!it->second.readWanted) {
            it->second.read->setEnabled(false);
            return;
        }
        act(socket, CURL_CSELECT_IN);
    }

    // Tells libcurl which socket is ready and then picks up what finished. Completions may delete
    // this driver inside collect, so nothing may follow that call.
    void act(curl_socket_t socket, int events) {
        int running = 0;
        curl_multi_socket_action(m_multi, socket, events, &running);
        collect();
    }

    void onTimeout() {
        int running = 0;
        curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
        collect();
    }

    void collect() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            // finish removes the handle, which makes the message invalid; its fields are therefore
            // passed along and not read again.
            if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
        }
        // The idle time counts from the end of the last running transfer. A timer already running
        // is left as it is, since onIdleTimer works out the remainder from m_lastActivity.
        if (m_active.empty() && m_poolUsed) {
            m_lastActivity = std::chrono::steady_clock::now();
            if (!m_idleTimer.isActive()) m_idleTimer.start(m_options.idleTimeout);
        }
        // Completions run last and touch nothing of this driver afterwards: a completion resumes
        // its caller at once, which may send the next request or even destroy the client.
        std::vector<Finished> finished;
        // Swapping into a local keeps the loop valid when a completion starts another request,
        // which may add to m_finished, and when it destroys the driver.
        finished.swap(m_finished);
        for (auto& [done, result] : finished) done(std::move(result));
    }

    void finish(CURL* easy, CURLcode code);

    // libcurl closes a socket: its notifiers go too (later, as this may run inside their signal).
    static curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
        // The close-on-exec flag keeps child processes from inheriting the connection.
        const curl_socket_t socket =
            ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket != CURL_SOCKET_BAD) static_cast<Driver*>(user)->m_connectionSockets.insert(socket);
        return socket;
    }

    static int onCloseSocket(void* user, curl_socket_t socket) {
        auto* driver = static_cast<Driver*>(user);
        driver->m_connectionSockets.erase(socket);
        const auto it = driver->m_watches.find(socket);
        if (it != driver->m_watches.end()) {
            // Ownership leaves the unique_ptrs here so that erasing the entry does not delete a
            // notifier whose signal is being handled. Both are disabled before the descriptor is
            // closed, because its number may be given to a new socket at once.
            for (auto* notifier : {it->second.read.release(), it->second.write.release()}) {
                if (!notifier) continue;
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            driver->m_watches.erase(it);
        }
        return ::close(socket);
    }

    // Every kept connection has been idle for the whole idle time: drop the pool at once.
    // The timer is not restarted per request; it looks at the last activity when it fires.
    void onIdleTimer() {
        // With a request running, collect starts the timer again once the last one has ended.
        if (!m_active.empty() || !m_poolUsed) return;
        const auto idle = std::chrono::steady_clock::now() - m_lastActivity;
        if (idle < m_options.idleTimeout) {
            // The cast cuts fractions off, so 1 ms is added to avoid waking just before the limit.
            // With 10 s allowed and 4 s gone by, the timer is set to 6001 ms.
            m_idleTimer.start(
                std::chrono::duration_cast<std::chrono::milliseconds>(m_options.idleTimeout - idle) +
                std::chrono::milliseconds(1));
            return;
        }
        dropPool();
        // A fresh multi handle replaces the old one together with its connections. If that fails,
        // m_multi stays null and begin answers requests with an error.
        m_multi = curl_multi_init();
        if (m_multi) setUpMulti();
    }

    void dropPool() {
        // The easy handles go before the multi handle. Cleaning that up closes the connections,
        // which calls onCloseSocket, so the maps are emptied after it. The timer is stopped last,
        // as libcurl may still set it during the cleanup.
        for (CURL* easy : m_spareHandles) curl_easy_cleanup(easy);
        m_spareHandles.clear();
        if (m_multi) curl_multi_cleanup(m_multi);
        m_multi = nullptr;
        m_watches.clear();
        m_connectionSockets.clear();
        m_timer.stop();
        m_poolUsed = false;
    }

    HttpClientOptions m_options;
    const ProxySettings m_proxy = ProxySettings::fromEnvironment();
    CURLM* m_multi = nullptr;
    QTimer m_timer;      // libcurl's own timeouts
    QTimer m_idleTimer;  // closes the pool after the idle time
    std::unordered_map<curl_socket_t, Watch> m_watches;
    std::unordered_set<curl_socket_t> m_connectionSockets;  // opened through onOpenSocket, not yet closed
    std::vector<std::unique_ptr<Transfer>> m_active;
    // Not attached to m_multi, ready for takeHandle; begin sets the options that depend on the
    // request afresh.
    std::vector<CURL*> m_spareHandles;
    using Finished = std::pair<Completion, Result<ReceivedResponse>>;
    // Filled by finish and emptied by collect, so that callers are not run while libcurl's
    // messages are still being read.
    std::vector<Finished> m_finished;
    std::chrono::steady_clock::time_point m_lastActivity;
    // True from the first request until dropPool; it keeps an unused pool from being torn down and
    // rebuilt.
    bool m_poolUsed = false;
};

// Handles are kept and reused: the options that never change are set once, when a handle is made.
CURL* HttpClient::Driver::takeHandle() {
    if (!m_spareHandles.empty()) {
        CURL* easy = m_spareHandles.back();
        m_spareHandles.pop_back();
        return easy;
    }
    CURL* easy = curl_easy_init();
    if (!easy) return nullptr;
    // Keeps libcurl from using signals for timeouts, which does not work in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, m_options.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     m_options.http1Only ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_2TLS);
    // A request to a host whose connection is still being made waits to see whether it can share
    // it, instead of opening another straight away.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    // libcurl wants whole seconds, so the idle time is rounded up: 1500 ms become (1500 + 999) /
    // 1000 = 2 s.
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN,
                     static_cast<long>((m_options.idleTimeout.count() + 999) / 1000));
    // No connect limit of our own: only the caller's timeoutMs bounds an exchange.
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
    if (!m_options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, m_options.caFile.c_str());
    if (!m_proxy.noProxy.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, m_proxy.noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Driver::onOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Driver::onCloseSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    return easy;
}

// Runs on the driver's thread. The options set here either replace or clear what the previous
// request left on a reused handle, so a new option that depends on the request has to be set in
// both its cases.
void HttpClient::Driver::begin(std::unique_ptr<Transfer> transfer) {
    if (!m_multi) {
        transfer->done(
            Error{httpErrorText(HttpFailureKind::Other, "the HTTP client could not be set up", {})});
        return;
    }
    CURL* easy = takeHandle();
    if (!easy) {
        transfer->done(Error{httpErrorText(HttpFailureKind::Other, "out of memory", {})});
        return;
    }
    Transfer& t = *transfer;
    t.easy = easy;
    const OutgoingRequest& r = t.request;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);
    // Null turns decoding off as well: a caller that names its own encodings receives the body as
    // it was sent.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING,
                     hasHeader(r.headers, "Accept-Encoding") ? nullptr : "gzip,br");
    // 0 means no limit to libcurl too, so it can be passed on unchanged.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::min<std::uint64_t>(r.timeoutMs, LONG_MAX)));
    // An explicit (possibly empty) proxy keeps libcurl from reading the environment itself.
    curl_easy_setopt(easy, CURLOPT_PROXY, m_proxy.forUrl(r.url).c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    applyTls(easy, r.tls);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);

    // Undo what an earlier transfer on this handle may have set (POSTFIELDS, even null, means POST,
    // so HTTPGET comes last), then set this request's method.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // NOBODY tells libcurl to expect no body. With a mere custom method name it would wait for the
    // bytes that the Content-Length of a HEAD answer announces.
    if (r.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (r.method != "GET" || r.body) {
        if (r.body) {
            // The size lets the body contain zero bytes. libcurl does not copy the data, so it
            // points into the Transfer, which lives until finish.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body->data());
        }
        // POST stays a plain POST so that redirects treat it the standard way.
        if (r.method != "POST" || !r.body) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }

    const CURLMcode added = curl_multi_add_handle(m_multi, easy);
    // The handle was not attached, so it can go straight back to the spare ones.
    if (added != CURLM_OK) {
        m_spareHandles.push_back(easy);
        transfer->done(Error{httpErrorText(HttpFailureKind::Other, curl_multi_strerror(added), {})});
        return;
    }
    m_poolUsed = true;
    m_active.push_back(std::move(transfer));

    // Put the request on the wire now instead of one event-loop round later. Anything that
    // finishes at once is answered from the event loop, never from inside the caller's send().
    int running = 0;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    int left = 0;
    // Here the results are just gathered in m_finished; the queued collect delivers them.
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result);
    }
    if (!m_finished.empty())
        QMetaObject::invokeMethod(
            this, [this] { collect(); }, Qt::QueuedConnection);
}

// Takes the transfer out of m_active, puts its result into m_finished and returns the handle for
// reuse. Details are read from the handle first, since the next request overwrites them.
void HttpClient::Driver::finish(CURL* easy, CURLcode code) {
    curl_multi_remove_handle(m_multi, easy);
    const auto it =
        std::find_if(m_active.begin(), m_active.end(), [easy](const auto& t) { return t->easy == easy; });
    if (it == m_active.end()) return;
    std::unique_ptr<Transfer> transfer = std::move(*it);
    m_active.erase(it);

    // This is about the exchange and not the status: a 404 or 500 that arrived whole is a success
    // here.
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        ReceivedResponse response;
        response.status = static_cast<unsigned>(status);
        response.headers = groupByFirstOccurrence(std::move(transfer->rawHeaders));
        response.body = std::move(transfer->body);
        m_spareHandles.push_back(easy);
        m_finished.emplace_back(std::move(transfer->done), std::move(response));
    } else {
        long osErrno = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
        std::string text = failureText(code, *transfer, osErrno);
        m_spareHandles.push_back(easy);
        m_finished.emplace_back(std::move(transfer->done), Error{std::move(text)});
    }
}

HttpClientOptions HttpClient::defaultOptions() {
    HttpClientOptions options;
    if (const char* caFile = std::getenv("SSL_CERT_FILE"); caFile && *caFile) options.caFile = caFile;
    return options;
}

HttpClient::HttpClient(HttpClientOptions options)
    : m_options(std::move(options)), m_driver(std::make_unique<Driver>(m_options)) {}

// Defined here because the unique_ptr needs the complete Driver type to delete it.
HttpClient::~HttpClient() = default;

Result<std::unique_ptr<HttpClient>> HttpClient::create(HttpClientOptions options) {
    bool initialised = true;
    std::call_once(g_curlInit,
                   [&initialised] { initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    std::unique_ptr<HttpClient> client(new HttpClient(std::move(options)));
    if (!initialised || !client->m_driver->start()) return Error{"HTTP-Client konnte nicht erstellt werden"};
    return client;
}

// Remembers one URL with its checked form. The lock is not held while parsing, so two threads may
// check the same URL at once and store the same result. Failures are not kept.
Result<std::string> HttpClient::checkedUrl(const std::string& url) {
    // Load tests and repeated sends use one URL many times over; parse it once.
    {
        std::lock_guard lock(m_urlCacheMutex);
        if (!m_lastUrl.empty() && url == m_lastUrl) return m_lastCheckedUrl;
    }
    auto checked = checkUrl(url);
    if (checked) {
        std::lock_guard lock(m_urlCacheMutex);
        m_lastUrl = url;
        m_lastCheckedUrl = *checked;
    }
    return checked;
}

// A bad URL or header is answered at once, from inside this call and on the calling thread. Later
// results come from the driver's thread.
void HttpClient::send(OutgoingRequest request, Completion done) {
    auto url = checkedUrl(request.url);
    if (!url) {
        done(Error{url.error()});
        return;
    }
    auto headers = buildHeaderList(request);
    if (!headers) {
        done(Error{headers.error()});
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    // From here on the Transfer owns the list, which is freed even if the request never starts.
    transfer->headerList = *headers;
    request.url = std::move(*url);
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    if (QThread::currentThread() == m_driver->thread()) {
        m_driver->begin(std::move(transfer));
        return;
    }
    // The shared_ptr around the unique_ptr makes the lambda copyable for Qt. With the driver as
    // context, the call is dropped if the driver is destroyed first.
    QMetaObject::invokeMethod(
        m_driver.get(),
        [driver = m_driver.get(), shared = std::make_shared<std::unique_ptr<Transfer>>(std::move(transfer))] {
            driver->begin(std::move(*shared));
        },
        Qt::QueuedConnection);
}

HttpClient::SendOperation HttpClient::send(OutgoingRequest request) {
    return SendOperation(*this, std::move(request));
}

void HttpClient::SendOperation::await_suspend(std::coroutine_handle<> awaiting) {
    QThread* thread = QThread::currentThread();
    // After send() returns, nothing here may touch this object: the coroutine may already have
    // been resumed and its frame, which holds this awaiter, destroyed.
    m_client.send(std::move(m_request), [this, awaiting, thread](Result<ReceivedResponse> result) {
        // The result must be stored before the resume, as the coroutine reads it straight away. A
        // direct resume is used on the awaiting thread; otherwise it is queued to that thread's
        // event dispatcher, so the thread needs a running event loop.
        m_result.emplace(std::move(result));
        if (QThread::currentThread() == thread) {
            awaiting.resume();
        } else {
            QMetaObject::invokeMethod(
                QAbstractEventDispatcher::instance(thread), [awaiting] { awaiting.resume(); },
                Qt::QueuedConnection);
        }
    });
}

}  // namespace quillmar::host
