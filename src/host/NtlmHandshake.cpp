#include "NtlmHandshake.h"

#include "Base64.h"
#include "HttpErrorText.h"
#include "NtlmAuth.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <coroutine>

namespace quillmar::host {
namespace {

constexpr std::string_view kNoNtlmOffered =
    "Der Server bietet kein NTLM an (WWW-Authenticate enthält keine NTLM-Challenge)";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Resumes the awaiting coroutine from its thread's event loop, outside the call stack that resumed
// it last. A completion of HttpClient runs inside the client's own socket or timer handler;
// leaving that stack first means the dedicated client is never destroyed from inside itself.
struct NextEventLoopRound {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) const {
        QMetaObject::invokeMethod(
            QAbstractEventDispatcher::instance(QThread::currentThread()), [awaiting] { awaiting.resume(); },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

// Steps 2-13 of the handshake, every message through the one dedicated client.
QCoro::Task<Result<ReceivedResponse>> exchangeNtlmMessages(HttpClient& client, OutgoingRequest request,
                                                           Auth auth) {
    const NtlmIdentity identity = splitNtlmUser(auth.domain, auth.username);
    const std::string workstation = ntlmWorkstation(auth.workstation);

    Result<std::string> negotiate = ntlmNegotiateMessage(workstation);
    if (!negotiate) co_return Error{"NTLM: " + negotiate.error()};
    OutgoingRequest first = request;
    first.authorization = "NTLM " + toBase64(*negotiate);
    HttpClient::SendOperation sendingNegotiate = client.send(std::move(first));
    Result<ReceivedResponse> challengeAnswer = co_await sendingNegotiate;
    // An error, or an answer that asks for no authentication, is what the command returns.
    if (!challengeAnswer || challengeAnswer->status != 401) co_return challengeAnswer;

    const std::optional<std::string> challengeText = findNtlmChallenge(challengeAnswer->headers);
    if (!challengeText) co_return Error{std::string(kNoNtlmOffered)};
    // The client hands over an answer only once its body has been read to the end, so the 401's
    // body is consumed and the connection is free for the authenticate message; the body itself
    // is not needed.
    challengeAnswer->body.clear();

    Result<NtlmChallenge> challenge = readNtlmChallenge(*challengeText);
    if (!challenge) co_return Error{challenge.error()};
    const NtlmV2Input input{
        identity.user,         identity.domain,    auth.password,           challenge->serverChallenge,
        challenge->targetInfo, ntlmTimestampNow(), newNtlmClientChallenge()};
    Result<NtlmV2Response> response = computeNtlmV2Response(input);
    if (!response) co_return Error{"NTLM: " + response.error()};
    Result<std::string> authenticate =
        ntlmAuthenticateMessage(*response, identity.domain, identity.user, workstation);
    if (!authenticate) co_return Error{"NTLM: " + authenticate.error()};

    request.authorization = "NTLM " + toBase64(*authenticate);
    HttpClient::SendOperation sendingAuthenticate = client.send(std::move(request));
    Result<ReceivedResponse> finalAnswer = co_await sendingAuthenticate;
    co_return finalAnswer;
}

}  // namespace

HttpClientOptions ntlmClientOptions(const HttpClientOptions& shared) {
    HttpClientOptions options = shared;
    options.userAgent = std::string(kUserAgent);
    options.http1Only = true;
    // libcurl's limit counts the whole pool; one connection in all is at most one per host.
    options.maxIdleConnections = 1;
    return options;
}

std::optional<std::string> findNtlmChallenge(const HeaderList& headers) {
    for (const auto& [name, value] : headers) {
        if (name != "www-authenticate") continue;
        std::string_view rest = value;
        while (true) {
            const std::size_t comma = rest.find(',');
            const std::string_view part = trimmed(rest.substr(0, comma));
            if (part.size() >= 5 && part[4] == ' ') {
                std::string scheme(part.substr(0, 4));
                for (char& c : scheme) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (scheme == "NTLM") return std::string(part);
            }
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return std::nullopt;
}

QCoro::Task<Result<ReceivedResponse>> runNtlmHandshake(HttpClientOptions shared, OutgoingRequest request,
                                                       Auth auth) {
    // Step 1: a client of this command's own, so that its messages share one connection and no
    // other request can take that connection in between.
    Result<std::unique_ptr<HttpClient>> created = HttpClient::create(ntlmClientOptions(shared));
    if (!created) {
        co_return Error{httpErrorText(HttpFailureKind::Other,
                                      "the HTTP client for the NTLM handshake could not be created", {})};
    }
    std::unique_ptr<HttpClient> client = std::move(*created);
    QCoro::Task<Result<ReceivedResponse>> exchanges =
        exchangeNtlmMessages(*client, std::move(request), std::move(auth));
    Result<ReceivedResponse> answer = co_await exchanges;
    NextEventLoopRound leaveTheClient;
    co_await leaveTheClient;
    client.reset();
    co_return answer;
}

}  // namespace quillmar::host
