// The command toCurl writes, run by the real curl program through a shell, must put the same request
// on the wire as Quillmar's own send of the same record through http_request.
#include "rest/CurlExport.h"

#include "host/NativeHost.h"
#include "model/Messages.h"
#include "support/Await.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QStandardPaths>
#include <nlohmann/json.hpp>

#include <set>

namespace quillmar::rest {
namespace {

using test::await;
using Headers = std::vector<std::pair<std::string, std::string>>;

// tolower is undefined for negative char values, hence the cast to unsigned char.
std::string lowerCased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// An exit code of -1 means that the shell did not start or did not finish in time; both texts are
// then empty.
struct ShellRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The command as a user pastes it into the shell: read from standard input.
ShellRun runInShell(const std::string& shell, const std::string& command) {
    QProcess process;
    // With -s the shell reads the command from its input, so no second layer of quoting gets
    // between toCurl's text and the shell.
    process.start(QString::fromStdString(shell), {QStringLiteral("-s")});
    ShellRun run;
    if (!process.waitForStarted()) return run;
    process.write(command.data(), static_cast<qint64>(command.size()));
    // The command has no line break of its own at the end, so this completes its last line.
    process.write("\n");
    // The shell exits only at the end of its input; without this the wait below would run into the
    // timeout.
    process.closeWriteChannel();
    // On a timeout the process is still running, and the destructor of QProcess kills it.
    if (!process.waitForFinished(60'000)) return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

// What each client adds by itself; compared only when the record names them.
const std::set<std::string> kClientHeaders = {"host",       "user-agent",     "accept", "accept-encoding",
                                              "connection", "content-length", "expect"};

// The headers the server saw that the comparison covers, in arrival order, names in lower case.
Headers comparedHeaders(const nlohmann::json& echoed, const model::SentRequest& sent, bool withAuthorization) {
    // Collected in lower case because header names do not depend on case and the two clients may
    // write them differently.
    std::set<std::string> named;
    for (const auto& header : sent.headers) named.insert(lowerCased(header.first));
    Headers out;
    for (const auto& pair : echoed["headers"]) {
        const std::string name = lowerCased(pair[0].get<std::string>());
        // Both clients add an Accept or User-Agent of their own, and these may differ. Once the
        // record names such a header, the value must arrive unchanged and is compared.
        if (kClientHeaders.contains(name) && !named.contains(name)) continue;
        if (name == "authorization" && !withAuthorization) continue;
        // Arrival order is kept, so the two X-Twice headers must reach the server as "1" and then
        // "2" from both clients.
        out.emplace_back(name, pair[1].get<std::string>());
    }
    return out;
}

// The record carries only a description of the authentication; the credentials themselves are in
// auth and go to both toCurl and our own send.
struct PeerCase {
    const char* name;
    model::SentRequest sent;  // url: a path on the test server
    std::optional<host::Auth> auth;
};

class CurlPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        // Skipping in SetUp also keeps the test body from running, so a machine without curl does
        // not fail.
        if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
            GTEST_SKIP() << "the curl program is not installed (Debian package curl, which scripts/setup installs)";
        }
        ASSERT_TRUE(server.running()) << "the loopback test server did not start";
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // Sends the record through the host and returns the server's description of what arrived. A
    // failed send gives a null value, which the caller's object check turns into a fatal failure.
    nlohmann::json sendOurs(const model::SentRequest& sent, const std::optional<host::Auth>& auth) {
        host::HttpRequest request{sent.url, sent.method, sent.headers, {}, {}, auth};
        // The body is set only when there is one, so a request without a body is not sent as one
        // with an empty body.
        if (!sent.body.empty()) request.body = sent.body;
        auto response = await(nativeHost->http_request(std::move(request)));
        EXPECT_TRUE(response) << response.error();
        if (!response) return {};
        EXPECT_EQ(response->status, 200) << response->body;
        return nlohmann::json::parse(response->body, nullptr, false);
    }

    // Declared before the host so that it is destroyed after it, and the host never outlives the
    // server it talks to.
    test::TestHttpServer server;
    std::unique_ptr<host::NativeHost> nativeHost;
};

TEST_F(CurlPeerTest, curlSendsWhatQuillmarSends) {
    // The password holds both kinds of quotes and a colon, so it tests the shell quoting and
    // curl's split at the first colon together.
    const host::Auth basic{"basic", "alice", "p'ss:w\"rd", "", "", ""};
    const host::Auth bearer{"bearer", "", "", "", "", "abc.def-ghi"};
    const host::Auth digest{"digest", "alice", "secret", "", "", ""};
    const PeerCase cases[] = {
        {"query and accept", {"GET", "/echo?q=a%20b&x=1&y", {{"Accept", "application/json"}}, "", {}}, {}},
        {"json with quotes, newlines and non-ascii",
         {"POST", "/echo", {{"Content-Type", "application/json"}}, "{\"q\":\"it's \\\"x\\\"\",\n\"t\":\"ä € 日本\"}", {}},
         {}},
        {"text with carriage returns, tabs and shell characters",
         {"PUT", "/echo", {{"Content-Type", "text/plain; charset=utf-8"}},
          "line 1\r\nline\t2\r $HOME `id` \\ ! \"'", {}},
         {}},
        {"get with a body", {"GET", "/echo", {{"Content-Type", "text/plain"}}, "asked with a body", {}}, {}},
        {"header values with quotes and an empty header",
         {"DELETE", "/echo/7", {{"X-Quote", "a\"b'c"}, {"X-Empty", ""}, {"X-Twice", "1"}, {"X-Twice", "2"}}, "", {}},
         {}},
        {"body without content type", {"PATCH", "/echo", {}, "a=1&b=2", {}}, {}},
        {"extension method", {"QUERY", "/echo", {{"Content-Type", "text/plain"}}, "select", {}}, {}},
        {"options", {"OPTIONS", "/echo", {}, "", {}}, {}},
        // Linux takes at most 128 KiB in one argument, so curl cannot be given a larger body this way.
        {"large body", {"POST", "/echo", {{"Content-Type", "text/plain"}}, std::string(120'000, 'x'), {}}, {}},
        {"basic", {"GET", "/echo", {}, "", std::string("Basic as alice")}, basic},
        {"bearer", {"POST", "/echo", {{"Content-Type", "text/plain"}}, "t", std::string("Bearer token")}, bearer},
        {"digest", {"POST", "/digest/md5/auth?echo=1", {{"Content-Type", "text/plain"}}, "digest body", {}}, digest},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy gets the full address, because the table holds only paths and the server's own
        // address is known at run time. The command and our send are both made from this copy.
        model::SentRequest sent = c.sent;
        sent.url = server.url(sent.url);
        const std::string command = toCurl(sent, c.auth);
        // These schemes answer a challenge from the server with values that change from one
        // exchange to the next, so their Authorization headers cannot be equal. The body and the
        // other headers are still compared.
        const bool hashed = c.auth && (c.auth->kind == "digest" || c.auth->kind == "ntlm");

        const nlohmann::json ours = sendOurs(sent, c.auth);
        ASSERT_TRUE(ours.is_object());
        // dash knows no $'…'; users of those shells paste into bash or zsh.
        std::vector<std::string> shells{"bash"};
        // A command without $'…' must work in both shells; the case with carriage returns runs in
        // bash alone.
        if (command.find("$'") == std::string::npos) shells.push_back("sh");
        for (const std::string& shell : shells) {
            // The trace is cut because the large body makes a command of more than 120,000
            // characters.
            SCOPED_TRACE(shell + ": " + command.substr(0, 400));
            const ShellRun run = runInShell(shell, command);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            // curl prints the response body to its standard output, so this is the same kind of
            // server reply that sendOurs returns.
            const nlohmann::json theirs = nlohmann::json::parse(run.out, nullptr, false);
            ASSERT_TRUE(theirs.is_object()) << run.out.substr(0, 400);
            EXPECT_EQ(theirs["method"], ours["method"]);
            EXPECT_EQ(theirs["path"], ours["path"]);
            EXPECT_EQ(theirs["body"], ours["body"]);
            // Both sides are filtered with the same record and flag, so a header left out on one
            // side is left out on the other too.
            EXPECT_EQ(comparedHeaders(theirs, sent, !hashed), comparedHeaders(ours, sent, !hashed));
        }
    }
}

}  // namespace
}  // namespace quillmar::rest
