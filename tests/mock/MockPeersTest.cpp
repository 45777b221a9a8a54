// Clients written by others against a mock made from a corpus WSDL: the npm `soap` client, which
// reads the WSDL and is pointed at the mock's address, and the curl program.
#include "mock/Mocks.h"

#include "host/NativeHost.h"
#include "soap/SoapWorkspace.h"
#include "support/Await.h"
#include "support/ScriptedDialogs.h"
#include "testing/ScriptRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <regex>

namespace quillmar::mock {
namespace {

using test::await;

// The folder comes from a build definition joined to the literal by the compiler. The set-up skips
// the tests if the file is absent.
const QString kBlzWsdl =
    QStringLiteral(QUILLMAR_SHARED_DIR "/corpus/wsdl/soa-blz-three-bindings/BLZService.wsdl");
// Holds the installed npm packages; the script loads the client from the "soap" folder inside it.
const QString kPeers = QStringLiteral(QUILLMAR_PEERS_DIR);

// Calls getBank through the WSDL's SOAP 1.1 port with the endpoint replaced by the mock's address;
// prints the parsed result as JSON.
const char* const kSoapClient = R"(
const soap = require(process.argv[1] + '/soap');
(async () => {
  const client = await soap.createClientAsync(process.argv[2], { endpoint: process.argv[3] });
  const call = client.BLZService.BLZServiceSOAP11port_http.getBank;
  const result = await new Promise((resolve, reject) =>
    call({ blz: '10020000' }, (error, answer) => (error ? reject(error) : resolve(answer))));
  console.log(JSON.stringify(result));
})().catch((error) => { console.error(String(error && error.stack || error)); process.exit(1); });
)";

// The exit code stays -1 unless the program ended by itself, so a check for 0 also catches one
// that did not start, crashed or was killed.
struct ProgramResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program while this thread's event loop serves the mock.
ProgramResult runServing(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) return {};
    // Waiting in one blocking call would stall this thread, which also has to answer the program's
    // request, and both would wait for each other. So the loop runs events in steps of 10 ms, for
    // about 60 seconds at most.
    for (int waited = 0; process.state() != QProcess::NotRunning && waited < 60000; waited += 10)
        test::runEventLoopFor(std::chrono::milliseconds(10));
    if (process.state() != QProcess::NotRunning) process.kill();
    // Lets a killed process finish before its exit status and remaining output are read.
    process.waitForFinished(1000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

class MockPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Checked before anything is created. After a skip the tear-down still runs, with the mock
        // layer pointer still null.
        if (!QFileInfo::exists(kBlzWsdl))
            GTEST_SKIP() << "shared corpus not found: " << kBlzWsdl.toStdString();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::En);
        auto created = host::NativeHost::create();
        ASSERT_TRUE(created.ok()) << created.error();
        nativeHost = std::move(*created);
        bridge = std::make_unique<model::HostBridge>(*nativeHost);
        workspace = std::make_unique<model::Workspace>(*bridge, dialogs, fileDialogs, settings);
        soapWorkspace = std::make_unique<soap::SoapWorkspace>(*workspace, *bridge);
        mocks = std::make_unique<Mocks>(*workspace, *bridge, dialogs, scripts.function());

        workspace->newProject();
        Result<std::vector<std::string>> imported =
            await(soapWorkspace->importDefinition(QUrl::fromLocalFile(kBlzWsdl).toString().toStdString()));
        ASSERT_TRUE(imported.ok()) << imported.error();
        // The SOAP 1.1 interface is needed, because the script calls that port and curl sends
        // text/xml. Each imported binding is an interface of its own.
        std::string soap11;
        for (const std::string& id : *imported)
            if (workspace->node(id)->iface->soapVersion == model::SoapVersion::Soap11) soap11 = id;
        ASSERT_FALSE(soap11.empty());
        // The import supplied the WSDL, so this mock gets sample bodies, unlike one made from an
        // interface without it.
        const std::optional<std::string> id = await(mocks->createFromInterface(soap11));
        ASSERT_TRUE(id);
        mockId = *id;
        // Any free port, and a sample answer with values a client can check.
        workspace->edit(mockId, [](const model::EditableNode& node) {
            // Port 0 leaves the choice to the system, so the tests do not collide with a port in
            // use. It has to be set before the start.
            node.mock->port = 0;
            model::MockResponseDef& response = node.mock->operations.at(0).responses.at(0);
            // Replaces each "?" that fills an element, so all text fields of the answer carry the
            // same known word.
            response.body = std::regex_replace(response.body, std::regex(">\\?<"), ">Musterbank<");
        });
        Result<std::uint16_t> port = await(mocks->start(mockId));
        ASSERT_TRUE(port.ok()) << port.error();
        // Asked for only after the start, since until then there is no real port to put into the
        // address.
        address = mocks->mockUrl(*workspace->node(mockId)->mock, "127.0.0.1");
    }
    void TearDown() override {
        // Releases the mock before the workspace and host it uses; resetting a null pointer after
        // a skipped set-up does nothing.
        mocks.reset();
        model::MessageCatalogue::instance().setCurrentLanguage(model::Language::De);
    }

    test::ScriptedDialogService dialogs;
    test::ScriptedFileDialogs fileDialogs;
    model::MemorySettingsStore settings;
    std::unique_ptr<host::NativeHost> nativeHost;
    std::unique_ptr<model::HostBridge> bridge;
    std::unique_ptr<model::Workspace> workspace;
    std::unique_ptr<soap::SoapWorkspace> soapWorkspace;
    testing::ScriptRunner scripts;
    std::unique_ptr<Mocks> mocks;
    std::string mockId;
    std::string address;
};

TEST_F(MockPeersTest, npmSoapClientCallsTheMockThroughTheWsdl) {
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        GTEST_SKIP() << "node is not installed";
    if (!QFileInfo::exists(kPeers + QStringLiteral("/soap/package.json")))
        GTEST_SKIP()
            << "the npm soap client is not installed (scripts/peers installs it; needs npm and the registry)";

    // With "-e" there is no script path in process.argv, so the package folder is argv[1], the
    // WSDL argv[2] and the mock's address argv[3].
    const ProgramResult run =
        runServing(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromUtf8(kSoapClient), kPeers,
                                            kBlzWsdl, QString::fromStdString(address)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Parsing without exceptions turns bad output into a discarded value, which the next check
    // reports along with the text.
    const nlohmann::json result = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(result.is_object()) << run.out;
    EXPECT_EQ(result["details"]["bezeichnung"], "Musterbank") << run.out;
    // A postal code would be a number in real data; here it shows that every placeholder was
    // replaced.
    EXPECT_EQ(result["details"]["plz"], "Musterbank") << run.out;

    const auto& log = mocks->log(mockId);
    // The client reads the WSDL from disk, so its one call is the only request the mock sees.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].operation, "getBank");
    EXPECT_EQ(log[0].response, "Response 1");
    EXPECT_EQ(log[0].status, 200);
    // The number passed in the script must have reached the mock inside the envelope.
    EXPECT_NE(log[0].requestBody.find("10020000"), std::string::npos) << log[0].requestBody;
}

TEST_F(MockPeersTest, curlGetsTheAnswerAndTheNoMatchFault) {
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "curl is not installed";
    // Sent without a SOAPAction header, so the operation can be found only through the body
    // element getBank.
    const std::string request =
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:blz=\"http://thomas-bayer.com/blz/\"><soapenv:Body><blz:getBank><blz:blz>1</blz:blz></"
        "blz:getBank>"
        "</soapenv:Body></soapenv:Envelope>";
    struct Case {
        const char* name;
        std::string url;
        int status;
        std::string contains;
    };
    // The second address merely begins like the mock's path and is not below it. As the request is
    // a SOAP envelope, the answer is a fault with status 500 and not a plain 404.
    const Case cases[] = {
        {"matched by its body element", address, 200, "Musterbank"},
        {"outside the mock's path", address + "-other", 500,
         "<soapenv:Fault><faultcode>soapenv:Server</faultcode>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "-w" prints the status on a line of its own after the body. Without "-f" curl ends with
        // 0 even for status 500, so the exit code speaks only for the transfer. "--data-binary"
        // makes it a POST and leaves the body unchanged.
        const ProgramResult run =
            runServing(QStringLiteral("curl"),
                       {QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("\n%{http_code}"),
                        QStringLiteral("-H"), QStringLiteral("Content-Type: text/xml;charset=UTF-8"),
                        QStringLiteral("--data-binary"), QString::fromStdString(request),
                        QString::fromStdString(c.url)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // Searches from the end, because the body may contain line breaks of its own and the
        // status follows the last one.
        const std::size_t split = run.out.rfind('\n');
        ASSERT_NE(split, std::string::npos);
        EXPECT_EQ(run.out.substr(split + 1), std::to_string(c.status));
        EXPECT_NE(run.out.substr(0, split).find(c.contains), std::string::npos) << run.out;
    }
    // The unmatched request is logged too, so both cases count.
    EXPECT_EQ(mocks->log(mockId).size(), 2u);
}

}  // namespace
}  // namespace quillmar::mock
