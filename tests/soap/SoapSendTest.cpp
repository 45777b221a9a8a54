/*
 * Checks how a SOAP request becomes an HTTP exchange, from single helpers up to a complete send
 * through the workspace. The table tests at the start and end call header building, fault reading,
 * auth selection and auth description directly, without a network. The fixtures between them start
 * a loopback server and a native host behind a bridge, then either call sendSoap with a hand-built
 * request, context and snapshot, or drive a Workspace that has opened a project file. Assertions
 * compare two views of a send: what the exchange recorded as sent and what the server reports it
 * received. The message language is process-wide, so each fixture sets English first and leaves
 * German behind.
 */
#include "soap/SoapSend.h"

#include "host/NativeHost.h"
#include "model/ProjectFile.h"
#include "model/RequestAuth.h"
#include "soap/SoapWorkspace.h"
#include "support/Await.h"
#include "support/ScriptedDialogs.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace quillmar::soap {
namespace {

using test::await;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Writes each byte as two digits, high half first, so that XML can travel in a query string
// without URL escaping: "<s" becomes "3c73". The loop variable must be unsigned, because a
// negative char would give a negative index into digits.
std::string hex(std::string_view text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The header values the echo server saw, by lower-case name.
std::map<std::string, std::string> echoedHeaders(const model::Exchange& exchange) {
    // Reads the echoed JSON, where headers is a list of name and value pairs. A name that occurs
    // twice keeps its last value. The response is dereferenced without a check, so callers first
    // assert that the exchange has one.
    std::map<std::string, std::string> seen;
    const auto json = nlohmann::json::parse(exchange.response->body);
    for (const auto& pair : json["headers"]) {
        std::string name = pair[0];
        // The inner cast is needed because std::tolower is undefined for negative values other
        // than EOF.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        seen[name] = pair[1];
    }
    return seen;
}

// SOAP 1.1 carries the action in its own quoted header, which is present even when the action is
// empty. SOAP 1.2 makes it a parameter of the content type and drops the parameter when it is
// empty. The expected lists are vectors, so the order of the headers counts too.
TEST(SoapHeadersTest, followTheSoapVersion) {
    struct Case {
        const char* name;
        model::SoapVersion version;
        const char* action;
        Headers expected;
    } cases[] = {
        {"1.1 with action", model::SoapVersion::Soap11, "urn:ping",
         {{"Content-Type", "text/xml;charset=UTF-8"}, {"SOAPAction", "\"urn:ping\""}}},
        {"1.1 empty action", model::SoapVersion::Soap11, "",
         {{"Content-Type", "text/xml;charset=UTF-8"}, {"SOAPAction", "\"\""}}},
        {"1.2 with action", model::SoapVersion::Soap12, "urn:ping",
         {{"Content-Type", "application/soap+xml;charset=UTF-8;action=\"urn:ping\""}}},
        {"1.2 empty action", model::SoapVersion::Soap12, "", {{"Content-Type", "application/soap+xml;charset=UTF-8"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(soapHeaders(c.version, c.action), c.expected);
    }
}

// An empty optional means that the body is no SOAP fault, while a fault with empty fields means
// that one was found but its parts were not. The cases fix that difference: a 1.2 fault whose
// children sit in the 1.1 namespace still counts as a fault, but its code stays empty. Surrounding
// blanks are trimmed, so " s:Client " gives "s:Client", nested detail is reduced to its text, and
// a 1.2 subcode is joined to the code with " / ". Text that does not parse must give an empty
// optional, not an exception.
TEST(ReadSoapFaultTest, readsBothVersionsAndNothingElse) {
    const std::string env11 = "http://schemas.xmlsoap.org/soap/envelope/";
    const std::string env12 = "http://www.w3.org/2003/05/soap-envelope";
    struct Case {
        const char* name;
        std::string body;
        std::optional<model::SoapFault> expected;
    } cases[] = {
        {"1.1 fault", "<s:Envelope xmlns:s='" + env11 + "'><s:Body><s:Fault><faultcode> s:Client </faultcode>"
                      "<faultstring>Bad input</faultstring><detail><x>why</x></detail></s:Fault></s:Body></s:Envelope>",
         model::SoapFault{"s:Client", "Bad input", "why"}},
        {"1.1 empty detail is absent", "<s:Envelope xmlns:s='" + env11 + "'><s:Body><s:Fault><faultcode>c</faultcode>"
                                       "<detail> </detail></s:Fault></s:Body></s:Envelope>",
         model::SoapFault{"c", "", std::nullopt}},
        {"1.2 fault with subcode",
         "<e:Envelope xmlns:e='" + env12 + "'><e:Body><e:Fault><e:Code><e:Value>soap:Sender</e:Value><e:Subcode>"
         "<e:Value>app:Invalid</e:Value></e:Subcode></e:Code><e:Reason><e:Text xml:lang='en'>No</e:Text></e:Reason>"
         "<e:Detail>d</e:Detail></e:Fault></e:Body></e:Envelope>",
         model::SoapFault{"soap:Sender / app:Invalid", "No", "d"}},
        {"1.2 fault without subcode", "<e:Envelope xmlns:e='" + env12 + "'><e:Body><e:Fault><e:Code><e:Value>"
                                      "soap:Receiver</e:Value></e:Code></e:Fault></e:Body></e:Envelope>",
         model::SoapFault{"soap:Receiver", "", std::nullopt}},
        {"1.2 children in the 1.1 namespace are not read",
         "<e:Envelope xmlns:e='" + env12 + "' xmlns:o='" + env11 + "'><e:Body><e:Fault><o:Code><o:Value>x</o:Value>"
         "</o:Code></e:Fault></e:Body></e:Envelope>",
         model::SoapFault{"", "", std::nullopt}},
        {"a normal answer", "<s:Envelope xmlns:s='" + env11 + "'><s:Body><r/></s:Body></s:Envelope>", std::nullopt},
        {"fault outside the envelope namespace",
         "<s:Envelope xmlns:s='" + env11 + "'><s:Body><Fault><faultcode>c</faultcode></Fault></s:Body></s:Envelope>",
         std::nullopt},
        {"other root", "<Envelope><Body><Fault/></Body></Envelope>", std::nullopt},
        {"not XML", "Internal Server Error", std::nullopt},
        {"broken XML", "<s:Envelope xmlns:s='" + env11 + "'><s:Body>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readSoapFault(c.body), c.expected);
    }
}

// Sends through the real native host to a loopback server.
class SoapSendTest : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp at once, and GoogleTest then skips the test body but still
    // runs TearDown. The language therefore has to be reset there and not at the end of a test.
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        ASSERT_TRUE(server.running());
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        request.id = "r1";
        request.name = "Request 1";
        // The blanks around the address are deliberate input: the tests expect the sent URL
        // without them.
        request.endpoint = "  " + server.url("/echo") + "  ";
        request.body = "<Envelope>${#Project#word}</Envelope>";
        // The only names that resolve in this fixture. Tests that want an unresolved placeholder
        // use another name, such as missing or host.
        snapshot.scopes.Project = {{"word", "hello"}, {"user", "alice"}};
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // Runs one send to its end and returns the finished exchange. The callback stays empty unless
    // the caller wants the sent records; it then holds a raw pointer to the caller's vector, which
    // is fine for a local vector because await returns only after the send is done.
    model::Exchange send(SoapSendContext context = {}, std::vector<model::SentRequest>* sentSeen = nullptr) {
        model::OnSentFunction onSent;
        if (sentSeen) onSent = [sentSeen](const model::SentRequest& sent) { sentSeen->push_back(sent); };
        return await(sendSoap(request, std::move(context), snapshot, model::standardDependencies(*bridge), onSent));
    }

    // Members are destroyed in reverse order, so the bridge goes before the host it was built on,
    // and the server goes last.
    test::TestHttpServer server;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    model::SoapRequest request;
    model::ExpansionSnapshot snapshot;
};

// The body is expanded but the SOAP action is not, so the same placeholder gives "hello" in the
// envelope and stays literal in the SOAPAction header. The JSON answer is no envelope, hence no
// fault.
TEST_F(SoapSendTest, postsTheExpandedEnvelopeWithAutomaticHeaders) {
    std::vector<model::SentRequest> seen;
    SoapSendContext context;
    context.soapAction = "urn:${#Project#word}";  // used as written
    const model::Exchange exchange = send(context, &seen);
    ASSERT_FALSE(exchange.error) << *exchange.error;
    ASSERT_TRUE(exchange.response);
    EXPECT_EQ(exchange.response->status, 200);
    EXPECT_FALSE(exchange.fault);
    const auto json = nlohmann::json::parse(exchange.response->body);
    EXPECT_EQ(json["method"], "POST");
    EXPECT_EQ(json["body"], "<Envelope>hello</Envelope>");
    const auto headers = echoedHeaders(exchange);
    EXPECT_EQ(headers.at("content-type"), "text/xml;charset=UTF-8");
    EXPECT_EQ(headers.at("soapaction"), "\"urn:${#Project#word}\"");

    // The callback must fire exactly once and hand over the same record that ends up in the
    // exchange, so a caller can show it before the answer arrives.
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_TRUE(exchange.sent);
    EXPECT_EQ(seen[0], *exchange.sent);
    EXPECT_EQ(exchange.sent->url, server.url("/echo"));
    EXPECT_EQ(exchange.sent->body, "<Envelope>hello</Envelope>");
    EXPECT_FALSE(exchange.sent->auth);
}

// Names are trimmed and compared without regard to case, so " content-type " removes the automatic
// Content-Type. The SOAPAction entry is switched off by its false flag and replaces nothing, and
// the entry with a blank name is dropped. Placeholders are expanded in names as well as values.
TEST_F(SoapSendTest, userHeadersReplaceAutomaticOnesOfTheSameName) {
    request.headers = {{" content-type ", "text/plain", true},
                       {"SOAPAction", "\"ignored\"", false},
                       {"  ", "blank name", true},
                       {"X-${#Project#word}", "${#Project#user}", true}};
    const model::Exchange exchange = send();
    ASSERT_TRUE(exchange.sent);
    // Automatic headers that survive come first, then the user's own in their given order. The
    // action is empty here because send() uses a default context.
    const Headers expected = {{"SOAPAction", "\"\""}, {"content-type", "text/plain"}, {"X-hello", "alice"}};
    EXPECT_EQ(exchange.sent->headers, expected);
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    const auto headers = echoedHeaders(exchange);
    EXPECT_EQ(headers.at("content-type"), "text/plain");
    EXPECT_EQ(headers.at("soapaction"), "\"\"");
    EXPECT_EQ(headers.at("x-hello"), "alice");
}

// The 1.2 counterpart of the automatic header test: the action must arrive inside the content
// type, and no separate SOAPAction header may reach the server.
TEST_F(SoapSendTest, soap12PutsTheActionIntoTheContentType) {
    SoapSendContext context;
    context.soapVersion = model::SoapVersion::Soap12;
    context.soapAction = "urn:ping";
    const model::Exchange exchange = send(context);
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    const auto headers = echoedHeaders(exchange);
    EXPECT_EQ(headers.at("content-type"), "application/soap+xml;charset=UTF-8;action=\"urn:ping\"");
    EXPECT_FALSE(headers.contains("soapaction"));
}

TEST_F(SoapSendTest, sendsTheExpandedCredentialsAndDescribesThem) {
    SoapSendContext context;
    context.auth = model::AuthSettings{model::AuthType::Basic, "${#Project#user}", "secret", {}, {}, {}};
    const model::Exchange exchange = send(context);
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    // Basic authentication encodes user and password joined by a colon, so this value matches only
    // if the user placeholder became "alice" before encoding.
    EXPECT_EQ(echoedHeaders(exchange).at("authorization"), "Basic YWxpY2U6c2VjcmV0");
    ASSERT_TRUE(exchange.sent);
    EXPECT_EQ(exchange.sent->auth, "Basic as alice");
    // The record of what was sent holds the credentials only as a description. The Authorization
    // header reaches the server but must not appear in the recorded list, since that would expose
    // the password.
    for (const auto& [name, value] : exchange.sent->headers) EXPECT_NE(name, "Authorization");
}

// Looks at the request at the point where it is handed to the host, by wrapping the http
// dependency. This shows values that no answer could reveal, such as file paths and the size
// limit.
TEST_F(SoapSendTest, handsTheExpandedTlsSettingsAndTheSizeLimitToTheHost) {
    SoapSendContext context;
    context.tls = model::TlsSettings{" ${#Project#user}-ca.pem ", "${#Project#nope}.p12", "", "${#Project#user}"};
    context.maxResponseBytes = 1234;
    std::optional<host::HttpRequest> handed;
    model::SendDependencies dependencies = model::standardDependencies(*bridge);
    // The original function is kept in its own variable before the member is replaced. A lambda
    // that called dependencies.http would end up calling itself.
    const model::HttpFunction http = dependencies.http;
    dependencies.http = [&handed, http](host::HttpRequest outgoing) {
        // The copy has to be taken before the request is moved on in the next line.
        handed = outgoing;
        return http(std::move(outgoing));
    };
    const model::Exchange exchange = await(sendSoap(request, context, snapshot, dependencies, {}));
    ASSERT_TRUE(handed);
    // The paths are trimmed and expanded: " ${#Project#user}-ca.pem " becomes "alice-ca.pem". An
    // unknown name expands to nothing, so "${#Project#nope}.p12" shrinks to ".p12", and the name
    // is reported as unresolved below.
    EXPECT_EQ(handed->tls, (host::TlsSettings{"alice-ca.pem", ".p12", "", "alice"}));
    EXPECT_EQ(handed->maxResponseBytes, 1234u);
    EXPECT_EQ(exchange.unresolved, std::vector<std::string>{"#Project#nope"});
    // The missing files are named before anything is sent.
    ASSERT_TRUE(exchange.error);
    // rfind with position 0 tests for a prefix. The expected text is German although SetUp chose
    // English, because this message does not follow the catalogue's language.
    EXPECT_EQ(exchange.error->rfind("Ungültiger Request: ", 0), 0u) << *exchange.error;
}

// The name missing stands in both the endpoint and the body but is listed once, at its first
// place. The order follows the expansion: endpoint, body, then credentials.
TEST_F(SoapSendTest, collectsUnresolvedNamesOnceAcrossTextsAndCredentials) {
    request.endpoint = server.url("/echo") + "?a=${#Project#missing}";
    request.body = "${#Project#missing}${#Project#other}";
    SoapSendContext context;
    context.auth = model::AuthSettings{model::AuthType::Bearer, {}, {}, {}, {}, "${#Project#token}"};
    const model::Exchange exchange = send(context);
    EXPECT_EQ(exchange.unresolved,
              (std::vector<std::string>{"#Project#missing", "#Project#other", "#Project#token"}));
    // A name without a value is not an expansion error; the two are kept in separate lists, and
    // the send goes ahead.
    EXPECT_TRUE(exchange.expansionErrors.empty());
    ASSERT_TRUE(exchange.sent);
    // The unresolved token became an empty string, so the description counts 0 characters and the
    // header below ends right after "Bearer ".
    EXPECT_EQ(exchange.sent->auth, "Bearer token (0 characters)");
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    EXPECT_EQ(echoedHeaders(exchange).at("authorization"), "Bearer ");
}

// The fault is passed to the server in hex and comes back as the answer's body. A fault is still
// an answer: response and fault are both set, and error stays empty, because error is kept for
// sends that got no answer.
TEST_F(SoapSendTest, readsTheFaultOfAnErrorAnswer) {
    const std::string fault =
        "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><s:Fault>"
        "<faultcode>s:Server</faultcode><faultstring>Boom</faultstring></s:Fault></s:Body></s:Envelope>";
    request.endpoint = server.url("/body?ct=text/xml&hex=" + hex(fault));
    const model::Exchange exchange = send();
    ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
    EXPECT_FALSE(exchange.error);
    EXPECT_EQ(exchange.fault, (model::SoapFault{"s:Server", "Boom", std::nullopt}));
}

// Separates an endpoint that is blank as written from one that becomes blank through expansion.
// The second message quotes the trimmed original text, so the user can see which placeholder gave
// nothing. In both cases the sent record is published once before the send gives up, and no
// response exists.
TEST_F(SoapSendTest, failsWithoutEndpointAfterPublishingWhatWasBuilt) {
    struct Case {
        const char* endpoint;
        const char* error;
    } cases[] = {
        {"   ", "No endpoint given."},
        {" ${#Project#host} ", "The endpoint is empty after expansion (${#Project#host})."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        request.endpoint = c.endpoint;
        std::vector<model::SentRequest> seen;
        const model::Exchange exchange = send({}, &seen);
        EXPECT_EQ(exchange.error, c.error);
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_TRUE(exchange.sent);
        EXPECT_FALSE(exchange.response);
    }
}

// Nothing listens on the chosen port, so the connection fails after the request was built. That is
// why sent is filled while response is not; the failure is reported in the exchange and not
// thrown.
TEST_F(SoapSendTest, reportsNetworkFailuresAsTheExchangesError) {
    request.endpoint = "http://127.0.0.1:" + std::to_string(test::unusedPort()) + "/svc";
    const model::Exchange exchange = send();
    ASSERT_TRUE(exchange.error);
    EXPECT_FALSE(exchange.response);
    EXPECT_TRUE(exchange.sent);
}

// A company service over TLS: its certificate comes from the company authority, and it wants a
// client certificate that authority signed.
class SoapTlsSendTest : public ::testing::Test {
protected:
    // The order matters: the certificates are written to the temporary directory first, because
    // the server needs their files to start and the client certificate is signed by the same
    // authority.
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        ASSERT_TRUE(directory.isValid());
        const std::string dir = directory.path().toStdString();
        certificates = test::makeTestCertificates(dir);
        ASSERT_TRUE(certificates.ok) << "openssl could not make the test certificates";
        alice = test::makeClientCertificate(dir, "alice", kP12Password);
        ASSERT_TRUE(alice.ok) << "openssl could not make the client certificate";
        server = std::make_unique<test::TestHttpServer>(certificates.certFile, certificates.keyFile, std::string(),
                                                        certificates.caFile);
        ASSERT_TRUE(server->running());
        // The system store only, as on a machine that does not know the company authority.
        host::HttpClientOptions options;
        options.caFile = "/etc/ssl/certs/ca-certificates.crt";
        auto created = host::NativeHost::create(options);
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        request.endpoint = server->url("/echo");
        request.body = "<ping/>";
        // Makes the directory and the password reachable as placeholders, so the TLS settings can
        // be tested together with expansion.
        snapshot.scopes.Project = {{"dir", dir}, {"p12Password", kP12Password}};
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // Gives the name the server read from the client certificate, or an empty string if its JSON
    // has no such field. Needs an exchange with a response.
    static std::string clientNameIn(const model::Exchange& exchange) {
        return nlohmann::json::parse(exchange.response->body).value("clientCertificate", std::string());
    }

    // Used to make the PKCS#12 file, to open it, and to search error messages for a leak.
    static constexpr const char* kP12Password = "p12-S3cret!";
    // Declared first and so destroyed last: the certificate files stay on disk until server and
    // host are gone.
    QTemporaryDir directory;
    test::TestCertificates certificates;
    test::TestClientCertificate alice;
    std::unique_ptr<test::TestHttpServer> server;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    model::SoapRequest request;
    model::ExpansionSnapshot snapshot;
};

// Runs the same request with four settings. Without settings the server's issuer is unknown, and
// with the authority alone the client certificate is missing, so both must fail. A PEM pair and a
// PKCS#12 file each supply what is missing, and the server must then name "alice".
TEST_F(SoapTlsSendTest, theProjectsTlsSettingsOpenTheService) {
    // Files named through a placeholder, the PKCS#12 password from a property.
    const std::string ca = "${#Project#dir}/" + QFileInfo(QString::fromStdString(certificates.caFile)).fileName().toStdString();
    struct Case {
        const char* name;
        std::optional<model::TlsSettings> tls;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"no TLS settings", std::nullopt, false},
        {"authority only, no client certificate", model::TlsSettings{ca, "", "", ""}, false},
        {"PEM certificate and key", model::TlsSettings{ca, alice.certFile, alice.keyFile, ""}, true},
        {"PKCS#12 with its password", model::TlsSettings{ca, alice.p12File, "", "${#Project#p12Password}"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SoapSendContext context;
        context.tls = c.tls;
        const model::Exchange exchange =
            await(sendSoap(request, context, snapshot, model::standardDependencies(*bridge), {}));
        // Checked for failing cases too, so that a misspelt placeholder cannot pass for a TLS
        // failure.
        EXPECT_TRUE(exchange.unresolved.empty());
        if (c.opens) {
            ASSERT_TRUE(exchange.response) << exchange.error.value_or("");
            EXPECT_EQ(exchange.response->status, 200);
            EXPECT_EQ(clientNameIn(exchange), "alice");
            continue;
        }
        ASSERT_TRUE(exchange.error);
        EXPECT_FALSE(exchange.response);
        // An error is shown to the user, so it must not contain the password, which is in the
        // snapshot in every case.
        EXPECT_EQ(exchange.error->find(kP12Password), std::string::npos);
        // Only the case without settings has its text checked in detail; for the missing client
        // certificate it is enough that the send fails.
        if (!c.tls) {
            // The server's authority is unknown: the certificate explanation, then the host's text.
            EXPECT_EQ(exchange.error->rfind(model::text("error.cert.unknownIssuer"), 0), 0u) << *exchange.error;
            EXPECT_NE(exchange.error->find("Zertifikat nicht vertrauenswürdig: "), std::string::npos)
                << *exchange.error;
        }
    }
}

// Follows the settings along the whole path: written to a project file, read back, and used by a
// send that is started by node id. The password placeholder is resolved from the project's own
// properties here, not from the fixture's snapshot.
TEST_F(SoapTlsSendTest, theWorkspaceSendsWithTheProjectsTlsSettings) {
    test::ScriptedDialogService dialogs;
    test::ScriptedFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    model::Workspace workspace(*bridge, dialogs, fileDialogs, settings);
    // Has to exist before the send below, because it supplies the workspace with its sender for
    // SOAP requests.
    SoapWorkspace soap(workspace, *bridge);

    model::Project project = model::newProject("Company");
    project.properties = {{"p12Password", kP12Password}};
    project.tls = model::TlsSettings{certificates.caFile, alice.p12File, "", "${#Project#p12Password}"};
    model::Interface iface;
    iface.id = "i1";
    iface.name = "PingSoap";
    model::Operation operation;
    operation.id = "o1";
    operation.name = "Ping";
    request.id = "r1";
    request.name = "Request 1";
    operation.requests.push_back(request);
    iface.operations.push_back(operation);
    project.interfaces.push_back(iface);
    const QString file = directory.filePath(QStringLiteral("company.quillmar.yaml"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(model::writeProject(project)));
    // Closing flushes the file, which openProject reads right afterwards.
    out.close();
    auto opened = await(workspace.openProject(file.toStdString()));
    // The first test rules out a failed call, the second an open that gave no result.
    ASSERT_TRUE(opened && *opened);

    // The send itself returns nothing. The outcome is fetched by node id, and the pointer is null
    // if there is no exchange for it.
    await(workspace.send("r1"));
    const model::Exchange* exchange = workspace.response("r1");
    ASSERT_TRUE(exchange);
    ASSERT_TRUE(exchange->response) << exchange->error.value_or("");
    EXPECT_EQ(clientNameIn(*exchange), "alice");
}

// The workspace's send for SOAP request nodes, with the SOAP side installed as its sender.
class WorkspaceSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        ASSERT_TRUE(server.running());
        ASSERT_TRUE(directory.isValid());
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        workspace = std::make_unique<model::Workspace>(*bridge, dialogs, fileDialogs, settings);
        soap = std::make_unique<SoapWorkspace>(*workspace, *bridge);

        model::Project project = model::newProject("Sending");
        // Set on the project and not on the request, so the sends below also show that a request
        // without its own settings inherits these.
        project.auth = model::AuthSettings{model::AuthType::Basic, "${#Project#user}", "pw", {}, {}, {}};
        project.properties = {{"user", "bob"}};
        model::Interface iface;
        iface.id = "i1";
        iface.name = "PingSoap";
        iface.soapVersion = model::SoapVersion::Soap12;
        model::Operation operation;
        operation.id = "o1";
        operation.name = "Ping";
        operation.soapAction = "urn:ping";
        model::SoapRequest request;
        request.id = "r1";
        request.name = "Request 1";
        // The delayed answer keeps a send under way long enough for a test to start a second one
        // or delete the node.
        request.endpoint = server.url("/delay/300");
        request.body = "<ping/>";
        operation.requests.push_back(request);
        iface.operations.push_back(operation);
        project.interfaces.push_back(iface);
        // Going through a file gives a project that is unchanged after opening, which the check of
        // the dirty flag relies on.
        const QString file = directory.filePath(QStringLiteral("sending.quillmar.yaml"));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(model::writeProject(project)));
        out.close();
        auto opened = await(workspace->openProject(file.toStdString()));
        ASSERT_TRUE(opened && *opened);
    }
    void TearDown() override { model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De); }

    // Reverse destruction takes down the SOAP side first, then the workspace, the bridge and the
    // host, each before the object it was built on.
    QTemporaryDir directory;
    test::TestHttpServer server;
    test::ScriptedDialogService dialogs;
    test::ScriptedFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    std::unique_ptr<model::Workspace> workspace;
    std::unique_ptr<SoapWorkspace> soap;
};

TEST_F(WorkspaceSendTest, keepsTheExchangeOfTheLastSendAndIgnoresASecondWhileRunning) {
    std::vector<bool> runningStates;
    // The lambda refers to the local vector, so both sends have to be awaited before the test body
    // ends.
    QObject::connect(workspace.get(), &model::Workspace::responseChanged, workspace.get(),
                     [&](const std::string& id) {
                         if (id == "r1") runningStates.push_back(workspace->response("r1")->running);
                     });
    // A QCoro task starts at once and runs to its first suspension. The exchange therefore exists
    // and is marked as running before the event loop gets a turn.
    QCoro::Task<> first = workspace->send("r1");
    ASSERT_TRUE(workspace->response("r1"));
    EXPECT_TRUE(workspace->response("r1")->running);
    await(workspace->send("r1"));  // ignored: the first still runs
    await(std::move(first));

    const model::Exchange* exchange = workspace->response("r1");
    ASSERT_TRUE(exchange);
    EXPECT_FALSE(exchange->running);
    ASSERT_TRUE(exchange->response) << exchange->error.value_or("");
    EXPECT_EQ(exchange->response->status, 200);
    ASSERT_TRUE(exchange->sent);
    EXPECT_EQ(exchange->sent->auth, "Basic as bob");
    // Exactly one header: SOAP 1.2 has no SOAPAction, and the inherited credentials appear only in
    // the description above.
    EXPECT_EQ(exchange->sent->headers,
              (Headers{{"Content-Type", "application/soap+xml;charset=UTF-8;action=\"urn:ping\""}}));
    // started, sent known, finished: once each
    EXPECT_EQ(runningStates, (std::vector<bool>{true, true, false}));
    // Sending must not count as a change to the project.
    EXPECT_FALSE(workspace->entries()[0]->dirty);
}

// An interface, an operation and an unknown id must each complete quietly and leave no exchange
// behind.
TEST_F(WorkspaceSendTest, ignoresNodesThatAreNoRequests) {
    for (const char* id : {"i1", "o1", "nothing"}) {
        await(workspace->send(id));
        EXPECT_FALSE(workspace->response(id)) << id;
    }
}

TEST_F(WorkspaceSendTest, dropsTheExchangeWithItsNode) {
    await(workspace->send("r1"));
    ASSERT_TRUE(workspace->response("r1"));
    EXPECT_TRUE(workspace->deleteNode("r1"));
    EXPECT_FALSE(workspace->response("r1"));
}

// Deletes the interface, and with it the request below it, while the answer is still pending. The
// send must finish without creating an exchange for a node that no longer exists.
TEST_F(WorkspaceSendTest, aSendWhoseNodeIsDeletedMeanwhileLeavesNothing) {
    QCoro::Task<> running = workspace->send("r1");
    EXPECT_TRUE(workspace->deleteNode("i1"));
    await(std::move(running));
    EXPECT_FALSE(workspace->response("r1"));
}

// None and Inherit differ: a request set to None switches the project's settings off, while
// Inherit or a missing value falls back to them. If the result is None at either level, the
// function returns a null pointer, which the comparison turns into an empty optional.
TEST(EffectiveAuthTest, prefersTheRequestsOwnUnlessItInherits) {
    using model::AuthSettings;
    using model::AuthType;
    const AuthSettings basic{AuthType::Basic, "a", {}, {}, {}, {}};
    const AuthSettings digest{AuthType::Digest, "b", {}, {}, {}, {}};
    const AuthSettings none{AuthType::None, {}, {}, {}, {}, {}};
    const AuthSettings inherit{AuthType::Inherit, {}, {}, {}, {}, {}};
    struct Case {
        const char* name;
        std::optional<AuthSettings> request, project, expected;
    } cases[] = {
        {"own", basic, digest, basic},
        {"missing inherits", std::nullopt, digest, digest},
        {"inherit inherits", inherit, digest, digest},
        {"own none overrides the project", none, digest, std::nullopt},
        {"project none", std::nullopt, none, std::nullopt},
        {"nothing anywhere", inherit, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model::Project project;
        project.auth = c.project;
        const model::AuthSettings* chosen = model::effectiveAuth(c.request, project);
        EXPECT_EQ(chosen ? std::optional<AuthSettings>(*chosen) : std::nullopt, c.expected);
    }
}

// The token length counts characters, not bytes: "äbc" takes 4 bytes in UTF-8 but is described as
// 3. An NTLM domain may come from its own field or be part of the user name, and both give the
// same text. Cases with a null German text are checked in English only.
TEST(DescribeAuthTest, namesKindAndUserWithoutSecrets) {
    struct Case {
        host::Auth auth;
        const char* en;
        const char* de;
    } cases[] = {
        {{"basic", "alice", "pw", "", "", ""}, "Basic as alice", "Basic als alice"},
        {{"digest", "", "pw", "", "", ""}, "Digest as (no user)", nullptr},
        {{"ntlm", "alice", "pw", "CORP", "", ""}, "NTLM as CORP\\alice", nullptr},
        {{"ntlm", "CORP\\alice", "pw", "", "", ""}, "NTLM as CORP\\alice", nullptr},
        {{"bearer", "", "", "", "", "äbc"}, "Bearer token (3 characters)", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.en);
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        EXPECT_EQ(model::describeAuth(c.auth), c.en);
        if (c.de) {
            model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
            EXPECT_EQ(model::describeAuth(c.auth), c.de);
        }
    }
    // There is no fixture to reset the language, so the test does it itself. The checks in the
    // loop are EXPECTs, so a mismatch does not return before this line.
    model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
}

}  // namespace
}  // namespace quillmar::soap
