/*
 * Sends HTTP calls through libcurl and raw bytes through loopback sockets, and collects what comes
 * back for the tests to inspect. One-off calls and the kept-alive connection share the same
 * perform step and differ only in how long the curl handle lives. The raw functions share one
 * connect step, which sets a receive timeout so that a silent server cannot hang a test. Failures
 * are reported through return values: an error text, a marker string or whatever was read so far.
 */
#include "LoopbackClient.h"

#include <curl/curl.h>

#include <QProcess>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace quillmar::test {
namespace {

// libcurl may deliver a body in several pieces, none of them zero-terminated, hence the append
// with a length. Returning anything but the full byte count would make it abort the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    static_cast<HttpResult*>(user)->body.append(data, size * count);
    return size * count;
}

// Called once per header line, including the status line and the blank line at the end, which has
// no colon and is dropped. "X-Id:  7" is stored as "x-id" and "7"; repeated names stay separate
// entries in order of arrival.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* result = static_cast<HttpResult*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        result->headers.clear();  // a new answer (after 100 Continue)
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        // For a value that is empty or all spaces the search gives npos, and erase then removes
        // everything, leaving an empty string.
        value.erase(0, value.find_first_not_of(' '));
        result->headers.emplace_back(lowerCase(line.substr(0, colon)), value);
    }
    return size * count;
}

// The handle may be reused and keeps its options between calls, so the pointers to this call's
// result and data are set anew each time.
HttpResult perform(CURL* curl, const HttpCall& call) {
    HttpResult result;
    curl_easy_setopt(curl, CURLOPT_URL, call.url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Tells libcurl that no body follows; with just the verb changed to HEAD it would wait for the
    // bytes announced by Content-Length.
    curl_easy_setopt(curl, CURLOPT_NOBODY, call.method == "HEAD" ? 1L : 0L);
    if (call.method != "HEAD") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    if (call.body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.body->size()));
        // libcurl keeps this pointer without copying, so call.body must live until the transfer
        // ends. The explicit size above allows zero bytes inside the body.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body->data());
    } else if (call.method != "HEAD") {
        // Takes a reused handle back from an earlier POST; the custom verb changes only the word
        // in the request line.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    }
    curl_slist* headers = nullptr;
    for (const std::string& header : call.headers) headers = curl_slist_append(headers, header.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    // The freed list must not stay attached to a handle that may be used again.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (code != CURLE_OK) {
        result.error = curl_easy_strerror(code);
        return result;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    // Counts connections opened for this call: 0 means a kept one was reused.
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &result.newConnections);
    return result;
}

int connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // After 10 seconds without data recv fails, which the readers here treat like a closed
    // connection.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// send may take only part of the bytes, so it repeats from where it stopped. MSG_NOSIGNAL turns a
// closed peer into an error return instead of a SIGPIPE that would end the test program; the rest
// is then dropped silently.
void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

// Compares exactly, so the argument must already be in lower case like the stored names.
std::vector<std::string> HttpResult::headerValues(const std::string& lowerCaseName) const {
    std::vector<std::string> values;
    for (const auto& [name, value] : headers)
        if (name == lowerCaseName) values.push_back(value);
    return values;
}

HttpResult send(const HttpCall& call) {
    CURL* curl = curl_easy_init();
    HttpResult result = perform(curl, call);
    curl_easy_cleanup(curl);
    return result;
}

Connection::Connection() : m_curl(curl_easy_init()) {}
Connection::~Connection() { curl_easy_cleanup(m_curl); }
HttpResult Connection::send(const HttpCall& call) { return perform(m_curl, call); }

std::string rawExchange(std::uint16_t port, const std::string& bytes) {
    const int fd = connectTo(port);
    // A visible text instead of an empty string tells a failed connection from a server that
    // closed without answering.
    if (fd < 0) return "(no connection)";
    writeAll(fd, bytes);
    std::string answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

void sendAndHangUp(std::uint16_t port, const std::string& bytes) {
    const int fd = connectTo(port);
    if (fd < 0) return;
    writeAll(fd, bytes);
    ::close(fd);
}

RawConnection::RawConnection(std::uint16_t port) : m_fd(connectTo(port)) {}
RawConnection::~RawConnection() {
    if (m_fd >= 0) ::close(m_fd);
}
void RawConnection::write(const std::string& bytes) { writeAll(m_fd, bytes); }

// Searches the kept bytes before reading more, because one recv can bring more than was asked for.
// With "ok\r\nnext" pending and "\r\n" as marker it returns "ok\r\n" and keeps "next". Searching
// the whole buffer each time also finds a marker split over two reads.
std::string RawConnection::readUntil(const std::string& marker) {
    char buffer[4096];
    for (;;) {
        if (const auto at = m_pending.find(marker); at != std::string::npos) {
            std::string out = m_pending.substr(0, at + marker.size());
            m_pending.erase(0, at + marker.size());
            return out;
        }
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        // On close or timeout the remainder is handed out without the marker, and the buffer is
        // left empty.
        if (n <= 0) return std::exchange(m_pending, {});
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

// The first element is the program and must exist, as at() throws on an empty list. The others are
// passed on as they are, with no shell to interpret them.
std::string runProgram(const std::vector<std::string>& arguments) {
    QProcess process;
    QStringList rest;
    for (std::size_t i = 1; i < arguments.size(); ++i) rest << QString::fromStdString(arguments[i]);
    process.start(QString::fromStdString(arguments.at(0)), rest);
    process.waitForFinished(30000);
    return process.readAllStandardOutput().toStdString();
}

std::string lowerCase(std::string text) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes;
    // hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace quillmar::test
