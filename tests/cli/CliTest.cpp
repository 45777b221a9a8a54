/*
 * Drives the built command line tool end to end: a test writes its input into a temporary
 * directory or passes it as an argument, runs the executable through runTool and compares exit
 * code, standard output and standard error. The exit code has a fixed meaning throughout: 0 for
 * success, 1 for an operation that failed, 2 for a command line the tool can't use, such as an
 * unknown command or request name. Tests that send something start a local server whose JSON
 * answer shows what arrived on the wire. No state passes between tests, as a test that needs a
 * server or a directory makes its own.
 */
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

namespace quillmar::cli {
namespace {

// Holds what one run left behind. The exit code of -1 remains when the executable could not be
// started, so it matches none of the codes the tests expect.
struct Run {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the real executable, as a user or script would.
Run runTool(const QStringList& args, const std::string& input = {},
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    // The environment has to be set before the start, as the child takes its copy then. Tests of
    // proxies and certificates pass a changed one; the others inherit that of the test program.
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUILLMAR_CLI_PATH), args);
    if (!process.waitForStarted()) return {};
    process.write(input.data(), static_cast<qint64>(input.size()));
    // Closing the channel sends end of file. A command given "-" as its argument reads standard
    // input to the end and would otherwise wait for more.
    process.closeWriteChannel();
    // The exit code and the two streams are collected after the wait, when the child has had up to
    // 60 seconds to end.
    process.waitForFinished(60'000);
    return Run{process.exitCode(), process.readAllStandardOutput().toStdString(),
               process.readAllStandardError().toStdString()};
}

TEST(CliTest, printsHelpForTheToolAndEachCommand) {
    const auto tool = runTool({QStringLiteral("--help")});
    EXPECT_EQ(tool.exitCode, 0);
    EXPECT_NE(tool.out.find("host"), std::string::npos);

    const auto host = runTool({QStringLiteral("host"), QStringLiteral("--help")});
    EXPECT_EQ(host.exitCode, 0);
    // The help of "host" has to name these functions, so one that is renamed or taken out of the
    // tool must be changed here too.
    for (const char* name : {"http_request", "load_resource", "read_text_file", "write_text_file",
                             "system_info", "mock_start", "mock_stop", "mock_running", "mock_respond"}) {
        EXPECT_NE(host.out.find(name), std::string::npos) << name;
    }

    // Help also works one level deeper. The name of an argument, timeoutMs, shows that the text
    // belongs to http_request and isn't the general help of "host".
    const auto command =
        runTool({QStringLiteral("host"), QStringLiteral("http_request"), QStringLiteral("--help")});
    EXPECT_EQ(command.exitCode, 0);
    EXPECT_NE(command.out.find("timeoutMs"), std::string::npos);
}

TEST(CliTest, rejectsWhatItDoesNotUnderstandWithUsageStatus) {
    // Three depths of misunderstanding share exit code 2: an unknown command, an unknown function
    // of "host", and a known function whose argument isn't JSON.
    EXPECT_EQ(runTool({QStringLiteral("frobnicate")}).exitCode, 2);
    EXPECT_EQ(runTool({QStringLiteral("host"), QStringLiteral("nope")}).exitCode, 2);
    // A lone opening brace is incomplete JSON, so the call fails while its arguments are parsed,
    // before a file is looked for.
    const auto badJson =
        runTool({QStringLiteral("host"), QStringLiteral("read_text_file"), QStringLiteral("{")});
    EXPECT_EQ(badJson.exitCode, 2);
    EXPECT_NE(badJson.err.find("not valid JSON"), std::string::npos);
}

TEST(CliTest, sendsHttpRequestAndPrintsTheResponseRecord) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    // Nested pairs that begin with a string become JSON objects. The empty header list is spelled
    // json::array(), because empty braces would give null instead of a list.
    const nlohmann::json args = {
        {"request",
         {{"url", server.url("/status/201")}, {"method", "get"}, {"headers", nlohmann::json::array()}}}};
    const auto run =
        runTool({QStringLiteral("host"), QStringLiteral("http_request"), QString::fromStdString(args.dump())});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto response = nlohmann::json::parse(run.out);
    // The server answers /status/201 with that status and the body "status". The method is passed
    // in lower case on purpose here: "get" has to be accepted too.
    EXPECT_EQ(response["status"], 201);
    EXPECT_EQ(response["statusText"], "Created");
    EXPECT_EQ(response["body"], "status");
}

TEST(CliTest, readsArgumentsFromStandardInputAndReportsFailuresOnStandardError) {
    // The "-" in place of the JSON argument makes the tool read it from standard input, which
    // runTool fills with the second parameter.
    const auto run = runTool({QStringLiteral("host"), QStringLiteral("read_text_file"), QStringLiteral("-")},
                            R"({"path": "/nonexistent/quillmar.yaml"})");
    // The arguments were understood and the work itself failed, hence 1 and not 2. Standard output
    // stays empty, so a caller never takes the message for a result.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.empty());
    // A match at position 0 means that the message begins with the path, followed by a colon and
    // the system's reason, whose wording is left open.
    EXPECT_EQ(run.err.rfind("/nonexistent/quillmar.yaml: ", 0), 0u) << run.err;
}

TEST(CliTest, writesAndReadsBackAFile) {
    QTemporaryDir directory;
    const std::string path = directory.path().toStdString() + "/quillmar.yaml";
    const nlohmann::json write = {{"path", path}, {"content", "# Quillmar-Projekt\n"}};
    const auto written = runTool(
        {QStringLiteral("host"), QStringLiteral("write_text_file"), QString::fromStdString(write.dump())});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    // A function without a result still prints valid JSON, the value null, so a caller can parse
    // the output of a write and of a read in the same way.
    EXPECT_EQ(written.out, "null\n");
    const nlohmann::json read = {{"path", path}};
    const auto back = runTool(
        {QStringLiteral("host"), QStringLiteral("read_text_file"), QString::fromStdString(read.dump())});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    // The content comes back as a JSON string with quotes and an escaped line break. Parsing it
    // has to restore the exact text that was written, final newline included.
    EXPECT_EQ(nlohmann::json::parse(back.out), "# Quillmar-Projekt\n");
}

// Writes text to a file in the directory and returns its path as the command line wants it.
QString writeFile(const QTemporaryDir& directory, const char* name, const std::string& text) {
    // The name is read as Latin-1, so callers keep to plain ASCII names. The directory must
    // outlive the returned path, since QTemporaryDir deletes its contents when it is destroyed.
    const QString path = directory.filePath(QString::fromLatin1(name));
    QFile file(path);
    // The file object closes at the end of the function, so the text is on disk before a caller
    // starts the tool on it. The size is taken from the string, which keeps bytes that aren't
    // UTF-8 as they are.
    if (file.open(QIODevice::WriteOnly)) file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

TEST(CliTest, checksAProjectFileAndSummarisesIt) {
    QTemporaryDir directory;
    // The smallest project with one of each counted kind: one interface holding one operation
    // holding one request, so the summary must show 1 three times.
    const QString path = writeFile(directory, "shop.quillmar.yaml",
                                   "# Quillmar-Projekt\nquillmar: 1\nid: p\nname: Shop\n"
                                   "interfaces:\n  - id: i\n    name: I\n    soapVersion: '1.1'\n"
                                   "    operations:\n      - id: o\n        name: O\n        requests:\n"
                                   "          - id: r\n            name: R\n"
                                   "definitions: {}\n");
    const auto run = runTool({QStringLiteral("check"), path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The comparison covers the beginning of the output and stops after the comma, so counts that
    // follow may change without breaking this test.
    EXPECT_EQ(run.out.rfind("ok\nproject \"Shop\": 1 interfaces, 1 operations, 1 SOAP requests,", 0), 0u)
        << run.out;
    EXPECT_TRUE(run.err.empty());
}

TEST(CliTest, reportsAFaultyProjectFileInTheChosenLanguage) {
    QTemporaryDir directory;
    // The fault is the type of one value: interfaces is given as a map, {}, where a list is
    // expected. The rest of the header is valid, so exactly one message results.
    const QString path = writeFile(directory, "bad.yaml", "quillmar: 1\nid: p\nname: P\ninterfaces: {}\n");
    struct Case {
        const char* language;
        std::string message;
    };
    // The same file is checked once per language. Exit code and empty standard output must not
    // depend on it, only the wording after the field name.
    for (const Case& c :
         {Case{"de", "interfaces: Liste erwartet\n"}, Case{"en", "interfaces: list expected\n"}}) {
        SCOPED_TRACE(c.language);
        const auto run = runTool(
            {QStringLiteral("check"), path, QStringLiteral("--lang"), QString::fromLatin1(c.language)});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(run.err, c.message);
    }
    // No language is chosen here, so just the file name and the colon are compared; they come
    // before the translated or system text.
    const auto missing = runTool({QStringLiteral("check"), directory.filePath(QStringLiteral("none.yaml"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.yaml: "), std::string::npos) << missing.err;
    // The two bytes are Latin-1 letters and not valid UTF-8. The literal is split before "e"
    // because a hex escape takes in as many hex digits as follow, so \xDFe would be read as one
    // escape.
    const auto notUtf8 = runTool({QStringLiteral("check"), writeFile(directory, "latin1.yaml",
                                                                    "name: Gr\xFC\xDF"
                                                                    "e\n")});
    EXPECT_EQ(notUtf8.exitCode, 1);
    // A missing file argument and an unknown language are errors of the command line, so they give
    // 2, in contrast to the faulty files above.
    EXPECT_EQ(runTool({QStringLiteral("check")}).exitCode, 2);
    EXPECT_EQ(
        runTool({QStringLiteral("check"), path, QStringLiteral("--lang"), QStringLiteral("fr")}).exitCode, 2);
}

TEST(CliTest, formatsAProjectFileInTheWrittenLayout) {
    QTemporaryDir directory;
    // The input breaks the written layout in several ways: keys out of order, needless quotes and
    // spaces, flow style, unsorted definitions, and entries that the output drops, namely the
    // unknown key and the board entry "gone".
    const QString path = writeFile(directory, "messy.yaml",
                                   "definitions: {b: [], a: []}\nname:   'Messy'\nquillmar: 1\n"
                                   "id: \"p\"\nboard: [gone]\nunknown: 1\ninterfaces: []\n");
    const auto run = runTool({QStringLiteral("format"), path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The whole output is compared. The heading comment appears although the input has none, the
    // fixed keys come in their own order, and the definitions are sorted by name: b, a becomes a,
    // b.
    EXPECT_EQ(run.out,
              "# Quillmar-Projekt\nquillmar: 1\nid: p\nname: Messy\ninterfaces: []\n"
              "definitions:\n  a: []\n  b: []\n");
    // Its own output is a fixed point.
    const auto again = runTool({QStringLiteral("format"), writeFile(directory, "clean.yaml", run.out)});
    EXPECT_EQ(again.out, run.out);
}

TEST(CliTest, expandsPlaceholdersAgainstAProject) {
    QTemporaryDir directory;
    // The value of url itself contains a placeholder, so expansion has to go on inside a value it
    // has just inserted. The environment Test replaces host and leaves url alone.
    const QString path = writeFile(directory, "p.quillmar.yaml",
                                   "# Quillmar-Projekt\nquillmar: 1\nid: p\nname: P\n"
                                   "properties:\n  - name: host\n    value: localhost\n"
                                   "  - name: url\n    value: http://${host}/api\n"
                                   "environments:\n  - id: e\n    name: Test\n    properties:\n"
                                   "      - name: host\n        value: test.example\n");
    struct Case {
        const char* name;
        QStringList extra;
        const char* text;
        nlohmann::json expected;
    };
    const std::vector<Case> cases = {
        {"nested property",
         {},
         "${url}",
         {{"text", "http://localhost/api"},
          {"unresolved", nlohmann::json::array()},
          {"errors", nlohmann::json::array()}}},
        {"environment wins",
         {QStringLiteral("--env"), QStringLiteral("Test")},
         "${#Project#url}",
         {{"text", "http://test.example/api"},
          {"unresolved", nlohmann::json::array()},
          {"errors", nlohmann::json::array()}}},
        {"inline script",
         {},
         "${=21*2}",
         {{"text", "42"}, {"unresolved", nlohmann::json::array()}, {"errors", nlohmann::json::array()}}},
        {"missing name",
         {},
         "a${nope}b",
         {{"text", "ab"}, {"unresolved", {"nope"}}, {"errors", nlohmann::json::array()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList args{QStringLiteral("expand"), path, QString::fromUtf8(c.text)};
        args << c.extra;
        const auto run = runTool(args);
        // An unresolved name doesn't make the command fail: the last case also expects 0, and the
        // caller learns of it from the list in the output.
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(nlohmann::json::parse(run.out), c.expected);
    }
    // An environment that the project doesn't have is refused as a usage error, even though the
    // text "x" contains nothing to expand. The message must name it.
    const auto unknown = runTool({QStringLiteral("expand"), path, QStringLiteral("x"), QStringLiteral("--env"),
                                 QStringLiteral("Prod")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("Prod"), std::string::npos);
}

// A one-operation WSDL whose types come from types.xsd beside it (Ping in, Pong out).
const char* const kPingWsdl =
    "<definitions xmlns='http://schemas.xmlsoap.org/wsdl/' "
    "xmlns:soap='http://schemas.xmlsoap.org/wsdl/soap/' "
    "xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:tns='urn:s' targetNamespace='urn:s'>"
    "<types><xs:schema><xs:import namespace='urn:s' schemaLocation='types.xsd'/></xs:schema></types>"
    "<message name='In'><part name='p' element='tns:Ping'/></message>"
    "<message name='Out'><part name='p' element='tns:Pong'/></message>"
    "<portType name='P'><operation name='Ping'><input message='tns:In'/><output "
    "message='tns:Out'/></operation>"
    "</portType><binding name='PingSoap' type='tns:P'><soap:binding style='document'/>"
    "<operation name='Ping'><soap:operation soapAction='urn:ping'/><input><soap:body/></input>"
    "<output><soap:body/></output></operation></binding></definitions>";

TEST(CliTest, importsAWsdlAndPrintsSamplesOffline) {
    QTemporaryDir directory;
    // The WSDL names types.xsd without a directory, so the import has to resolve it relative to
    // the WSDL's own location. Both files therefore go into the same directory.
    writeFile(directory, "types.xsd",
              "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:s' "
              "elementFormDefault='qualified'><xs:element name='Ping'><xs:complexType><xs:sequence>"
              "<xs:element name='text' type='xs:string'/></xs:sequence></xs:complexType></xs:element>"
              "<xs:element name='Pong' type='xs:int'/></xs:schema>");
    // The space in the file name is part of the test, together with the quotes put around the path
    // below.
    const QString wsdl = writeFile(
        directory, "svc dir.wsdl",
        kPingWsdl);
    const QString project = directory.path() + QStringLiteral("/p.quillmar.yaml");

    // QProcess starts the tool without a shell, so the quotation marks are not stripped on the way
    // and arrive as part of the argument. The import has to remove them itself, as for a path
    // pasted with its quotes.
    const auto imported = runTool({QStringLiteral("import"), QLatin1Char('"') + wsdl + QLatin1Char('"'),
                                  QStringLiteral("-o"), project});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // Checking the written project shows that the import produces a file the tool can read again.
    const auto checked =
        runTool({QStringLiteral("check"), project, QStringLiteral("--lang"), QStringLiteral("en")});
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_NE(checked.out.find("1 interfaces"), std::string::npos) << checked.out;

    const auto request = runTool({QStringLiteral("sample"), project, QStringLiteral("PingSoap/Ping")});
    ASSERT_EQ(request.exitCode, 0) << request.err;
    // The search starts at the colon, which leaves the namespace prefix open. A string element is
    // filled with "?" in the sample.
    EXPECT_NE(request.out.find(":Ping"), std::string::npos) << request.out;
    EXPECT_NE(request.out.find(":text>?<"), std::string::npos) << request.out;
    // The same operation path yields the other direction with --response: Pong instead of Ping.
    const auto response = runTool(
        {QStringLiteral("sample"), project, QStringLiteral("PingSoap/Ping"), QStringLiteral("--response")});
    ASSERT_EQ(response.exitCode, 0) << response.err;
    EXPECT_NE(response.out.find(":Pong"), std::string::npos) << response.out;

    // The interface exists and the operation doesn't. A path that leads nowhere counts as a usage
    // error, hence 2.
    const auto missing = runTool({QStringLiteral("sample"), project, QStringLiteral("PingSoap/Nope")});
    EXPECT_EQ(missing.exitCode, 2);

    // A failed import writes nothing.
    const QString untouched = directory.path() + QStringLiteral("/untouched.yaml");
    // The schema is well-formed XML but its root isn't a WSDL definitions element, so the import
    // fails on the content and not on reading the file.
    const auto failed =
        runTool({QStringLiteral("import"), directory.path() + QStringLiteral("/types.xsd"),
                QStringLiteral("-o"), untouched, QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "No WSDL found (expected <wsdl:definitions>).\n");
    // The output file must not exist afterwards, not even empty: a failed import would otherwise
    // leave something that looks like a project, or replace a good one.
    EXPECT_FALSE(QFileInfo::exists(untouched));
}

TEST(CliTest, sendsASoapRequestAndPrintsTheExchange) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    QTemporaryDir directory;
    // The project is built around the running server's address, as the port isn't known
    // beforehand. ${who} is defined nowhere, and the environment Broken sets host to an empty
    // value, which the second half of the test uses.
    const std::string project =
        "# Quillmar-Projekt\nquillmar: 1\nid: p\nname: P\n"
        "properties:\n  - name: host\n    value: " + server.url("") + "\n"
        "environments:\n  - id: e\n    name: Broken\n    properties:\n      - name: host\n        value: \"\"\n"
        "interfaces:\n  - id: if-1\n    name: PingSoap\n    type: soap\n    soapVersion: \"1.1\"\n"
        "    bindingName: \"{urn:s}PingSoap\"\n    definitionUrl: ping.wsdl\n    operations:\n"
        "      - id: op-1\n        name: Ping\n        soapAction: urn:ping\n        requests:\n"
        "          - id: req-1\n            name: Request 1\n            endpoint: ${host}/echo\n"
        "            body: <ping>${who}</ping>\n"
        "            auth:\n              type: basic\n              username: alice\n              password: pw\n";
    const QString path = writeFile(directory, "p.quillmar.yaml", project);

    // The request is addressed by the names of interface, operation and request. The last one
    // contains a space, which is fine as a single argument.
    const auto sent = runTool({QStringLiteral("send"), path, QStringLiteral("PingSoap/Ping/Request 1"),
                              QStringLiteral("--lang"), QStringLiteral("en")});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const auto exchange = nlohmann::json::parse(sent.out);
    EXPECT_EQ(exchange["sent"]["url"], server.url("/echo"));
    // The unknown ${who} is sent as nothing, so <ping>${who}</ping> goes out as <ping></ping>. The
    // name shows up under "unresolved" and the request is sent all the same.
    EXPECT_EQ(exchange["sent"]["body"], "<ping></ping>");
    // The record names the kind of login and the user without the password, and the header list
    // below has no Authorization entry.
    EXPECT_EQ(exchange["sent"]["auth"], "Basic as alice");
    // The two headers follow from SOAP 1.1: text/xml as content type and the action in a
    // SOAPAction header, with the quotation marks belonging to its value.
    EXPECT_EQ(exchange["sent"]["headers"],
              nlohmann::json::parse(R"([["Content-Type","text/xml;charset=UTF-8"],["SOAPAction","\"urn:ping\""]])"));
    EXPECT_EQ(exchange["unresolved"], nlohmann::json::parse(R"(["who"])"));
    EXPECT_EQ(exchange["response"]["status"], 200);
    EXPECT_TRUE(exchange["error"].is_null());
    EXPECT_TRUE(exchange["fault"].is_null());
    // The server answers with a JSON description of the request it got. That text is itself a
    // string inside the exchange, so it is parsed a second time to compare what really arrived
    // with what "sent" claims.
    const auto echoed = nlohmann::json::parse(exchange["response"]["body"].get<std::string>());
    EXPECT_EQ(echoed["body"], "<ping></ping>");

    // The id finds the same request as the path did. The environment Broken is chosen to make
    // sending impossible.
    const auto byId = runTool({QStringLiteral("send"), path, QStringLiteral("req-1"), QStringLiteral("--env"),
                              QStringLiteral("Broken"), QStringLiteral("--lang"), QStringLiteral("de")});
    EXPECT_EQ(byId.exitCode, 1);
    // A failed send still prints the exchange on standard output, in contrast to commands that
    // leave it empty on failure. A script can read the error and the address that was tried.
    const auto failed = nlohmann::json::parse(byId.out);
    EXPECT_EQ(failed["sent"]["url"], "/echo");  // the environment's empty host
    // The error is expected in the chosen language, German. Only its beginning is fixed, since the
    // reason after the colon comes from further down.
    EXPECT_EQ(failed["error"].get<std::string>().rfind("Ungültiger Request: ", 0), 0u) << failed["error"];
    EXPECT_TRUE(failed["response"].is_null());

    // A request that can't be found gives 2, while one that was found and couldn't be sent gave 1
    // above. The message repeats the path as it was typed.
    const auto unknown = runTool({QStringLiteral("send"), path, QStringLiteral("PingSoap/Ping/Nope")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("PingSoap/Ping/Nope"), std::string::npos);
}

TEST(CliTest, sendsWithTheProjectsTlsSettings) {
    QTemporaryDir directory;
    const std::string dir = directory.path().toStdString();
    const auto certificates = test::makeTestCertificates(dir);
    const auto alice = test::makeClientCertificate(dir, "alice", "p12-S3cret!");
    // The rest depends on these files, so the test stops here if one of them could not be made,
    // instead of failing later with a misleading connection error.
    ASSERT_TRUE(certificates.ok && alice.ok) << "openssl could not make the test certificates";
    // The server wants a client certificate from the company authority.
    test::TestHttpServer server(certificates.certFile, certificates.keyFile, std::string(), certificates.caFile);
    ASSERT_TRUE(server.running());
    // Both projects share this part. The request is the same, so a difference in the results can
    // only come from the tls section.
    const std::string requests =
        "interfaces:\n  - id: if-1\n    name: PingSoap\n    type: soap\n    soapVersion: \"1.1\"\n"
        "    bindingName: \"{urn:s}PingSoap\"\n    definitionUrl: ping.wsdl\n    operations:\n"
        "      - id: op-1\n        name: Ping\n        soapAction: urn:ping\n        requests:\n"
        "          - id: req-1\n            name: Request 1\n            endpoint: " + server.url("/echo") + "\n"
        "            body: <ping/>\n";
    const std::string head = "# Quillmar-Projekt\nquillmar: 1\nid: p\nname: P\n";
    // The PKCS#12 password comes from the environment, not from the file.
    const std::string tls = "tls:\n  caFile: " + certificates.caFile + "\n  certFile: " + alice.p12File +
                            "\n  keyPassword: ${#Env#QUILLMAR_TEST_P12_PASSWORD}\n";
    // One project has the tls section and the other lacks it: without it there is neither the
    // company authority to check the server against nor a certificate to present.
    const QString withTls = writeFile(directory, "tls.quillmar.yaml", head + tls + requests);
    const QString without = writeFile(directory, "plain.quillmar.yaml", head + requests);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // OpenSSL can take its trusted authorities from this variable. It is removed so that a setting
    // on the machine doesn't influence which server certificates are accepted.
    environment.remove(QStringLiteral("SSL_CERT_FILE"));
    // The password reaches the tool through this variable alone; the file just refers to it with
    // ${#Env#...}. It must match the one the PKCS#12 file was made with.
    environment.insert(QStringLiteral("QUILLMAR_TEST_P12_PASSWORD"), QStringLiteral("p12-S3cret!"));

    const auto sent = runTool({QStringLiteral("send"), withTls, QStringLiteral("req-1")}, {}, environment);
    ASSERT_EQ(sent.exitCode, 0) << sent.err << sent.out;
    const auto exchange = nlohmann::json::parse(sent.out);
    EXPECT_EQ(exchange["response"]["status"], 200);
    // The server reports the name in the client certificate it received. "alice" proves that the
    // file was opened with the password and presented in the handshake.
    EXPECT_EQ(nlohmann::json::parse(exchange["response"]["body"].get<std::string>())["clientCertificate"], "alice");
    // The expanded password must not appear anywhere in the printed exchange.
    EXPECT_EQ(sent.out.find("p12-S3cret!"), std::string::npos);

    const auto refused = runTool({QStringLiteral("send"), without, QStringLiteral("req-1")}, {}, environment);
    EXPECT_EQ(refused.exitCode, 1);
    // Without the authority the connection ends before there is a response, so the response is
    // null and the error says that the certificate isn't trusted. No --lang is given, and the
    // message is expected in German.
    const auto failed = nlohmann::json::parse(refused.out);
    EXPECT_TRUE(failed["response"].is_null());
    EXPECT_NE(failed["error"].get<std::string>().find("Zertifikat nicht vertrauenswürdig: "), std::string::npos)
        << failed["error"];
}

TEST(CliTest, sendsARestRequestByPathOrId) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    QTemporaryDir directory;
    // The parameters are chosen to need escaping: "a b" goes into the path and "x&y" into the
    // query. The token contains the unknown ${who}, and the endpoint is nothing but ${host}, so it
    // becomes empty in the environment Broken.
    const std::string project =
        "# Quillmar-Projekt\nquillmar: 1\nid: p\nname: P\n"
        "properties:\n  - name: host\n    value: " + server.url("") + "\n"
        "auth:\n  type: bearer\n  token: t-${who}\n"
        "environments:\n  - id: e\n    name: Broken\n    properties:\n      - name: host\n        value: \"\"\n"
        "restServices:\n  - id: rs-1\n    name: Shop\n    endpoints: []\n    resources:\n"
        "      - id: res-1\n        name: Order\n        path: /echo/orders/{id}\n        methods:\n"
        "          - id: m-1\n            name: Create\n            method: POST\n            requests:\n"
        "              - id: rr-1\n                name: Request 1\n                endpoint: ${host}\n"
        "                params:\n                  - name: id\n                    value: a b\n"
        "                    style: template\n                  - name: q\n                    value: x&y\n"
        "                    style: query\n"
        "                mediaType: application/json\n                body: '{\"n\":1}'\n";
    const QString path = writeFile(directory, "p.quillmar.yaml", project);

    const auto sent = runTool({QStringLiteral("send"), path, QStringLiteral("Shop/Order/Create/Request 1"),
                              QStringLiteral("--lang"), QStringLiteral("en")});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const auto exchange = nlohmann::json::parse(sent.out);
    EXPECT_EQ(exchange["sent"]["method"], "POST");
    // The template value replaces {id} with its space written as %20. The ampersand of the query
    // value becomes %26, as it would otherwise start a second parameter.
    EXPECT_EQ(exchange["sent"]["url"], server.url("/echo/orders/a%20b?q=x%26y"));
    EXPECT_EQ(exchange["sent"]["headers"], nlohmann::json::parse(R"([["Content-Type","application/json"]])"));
    // The token t-${who} expands to "t-", which has two characters. The record gives the length in
    // place of the token itself, and "who" is listed as unresolved although it occurs in the login
    // and not in the request.
    EXPECT_EQ(exchange["sent"]["auth"], "Bearer token (2 characters)");
    EXPECT_EQ(exchange["unresolved"], nlohmann::json::parse(R"(["who"])"));
    EXPECT_EQ(exchange["response"]["status"], 200);
    EXPECT_TRUE(exchange["fault"].is_null());
    const auto echoed = nlohmann::json::parse(exchange["response"]["body"].get<std::string>());
    EXPECT_EQ(echoed["body"], "{\"n\":1}");

    const auto byId = runTool({QStringLiteral("send"), path, QStringLiteral("rr-1"), QStringLiteral("--env"),
                              QStringLiteral("Broken"), QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_EQ(byId.exitCode, 1);
    // Here the whole endpoint expands to nothing and is reported as missing. In the SOAP test the
    // same empty host leaves "/echo", which is reported as an invalid request instead.
    EXPECT_EQ(nlohmann::json::parse(byId.out)["error"], "No endpoint given.");

    // The third part of the path is the method's name, Create. The HTTP verb POST isn't accepted
    // in its place.
    const auto unknown = runTool({QStringLiteral("send"), path, QStringLiteral("Shop/Order/POST/Request 1")});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("Shop/Order/POST/Request 1"), std::string::npos);
}

TEST(CliTest, validatesAResponseOfflineAgainstTheStoredSchema) {
    QTemporaryDir directory;
    // Pong has a required attribute and a repeatable element of type int, so that a response can
    // break the schema by a missing attribute, a wrong value and an unknown element at once.
    writeFile(directory, "types.xsd",
              "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' targetNamespace='urn:s' "
              "elementFormDefault='qualified'><xs:element name='Ping' type='xs:string'/>"
              "<xs:element name='Pong'><xs:complexType><xs:sequence>"
              "<xs:element name='count' type='xs:int' maxOccurs='unbounded'/></xs:sequence>"
              "<xs:attribute name='id' type='xs:int' use='required'/></xs:complexType></xs:element>"
              "</xs:schema>");
    const QString wsdl = writeFile(
        directory, "svc.wsdl",
        kPingWsdl);
    const QString project = directory.path() + QStringLiteral("/p.quillmar.yaml");
    const auto imported = runTool({QStringLiteral("import"), wsdl, QStringLiteral("-o"), project});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // The schema files may go: validation reads the project's stored definitions only.
    QFile::remove(wsdl);
    // With both files gone, a validation that still tried to load them would fail in the checks
    // below.
    QFile::remove(directory.filePath(QStringLiteral("types.xsd")));

    const std::string head =
        "<e:Envelope xmlns:e='http://schemas.xmlsoap.org/soap/envelope/' xmlns:s='urn:s'><e:Body>";
    const std::string tail = "</e:Body></e:Envelope>";
    const QString valid = writeFile(directory, "valid.xml", head + "<s:Pong id='1'><s:count>3</s:count></s:Pong>" + tail);
    // Three faults in one response: the id attribute is absent, "x" isn't an integer, and s:other
    // isn't declared. The validation has to go on after the first one.
    const QString invalid =
        writeFile(directory, "invalid.xml", head + "<s:Pong><s:count>x</s:count><s:other/></s:Pong>" + tail);
    const QString lang = QStringLiteral("--lang");

    const auto ok = runTool({QStringLiteral("validate"), project, QStringLiteral("PingSoap/Ping"), valid});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    // A valid response prints nothing at all; the exit code alone tells the result.
    EXPECT_EQ(ok.out, "");
    EXPECT_EQ(ok.err, "");

    const auto english = runTool(
        {QStringLiteral("validate"), project, QStringLiteral("PingSoap/Ping"), invalid, lang, QStringLiteral("en")});
    EXPECT_EQ(english.exitCode, 1);
    // The complete text is compared, order included: the findings on Pong itself come first, then
    // that on its child. A line begins with the path of the element concerned, counted from the
    // body's content without the envelope.
    EXPECT_EQ(english.out,
              "/Pong: Pflicht-Attribut id fehlt\n"
              "/Pong: unerwartetes Element {urn:s}other, erwartet {urn:s}count\n"
              "/Pong/count: “x” isn't an integer (int)\n");
    // Findings are the result of the command and go to standard output, even with exit code 1.
    // Standard error is kept for problems such as a file that can't be read.
    EXPECT_EQ(english.err, "");

    const auto german = runTool(
        {QStringLiteral("validate"), project, QStringLiteral("PingSoap/Ping"), invalid, lang, QStringLiteral("de")});
    EXPECT_EQ(german.exitCode, 1);
    EXPECT_NE(german.out.find("/Pong/count: „x“ ist keine ganze Zahl (int)\n"), std::string::npos) << german.out;

    // The text ends inside a tag. That is a finding about the response, so it appears on standard
    // output like a schema violation.
    const QString notXml = writeFile(directory, "broken.xml", "<e:Envelope");
    const auto broken = runTool(
        {QStringLiteral("validate"), project, QStringLiteral("PingSoap/Ping"), notXml, lang, QStringLiteral("en")});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.out, "The response isn't well-formed XML\n");

    // By operation id as well.
    const auto checked = runTool({QStringLiteral("format"), project});
    // The import made up the id, so it is read from the formatted project: the first "- id: "
    // after the operations heading. The 6 is the length of that marker, and the id ends at the
    // line break.
    const auto idAt = checked.out.find("operations:\n");
    // A search that finds nothing returns npos. The test has to stop then, because the positions
    // worked out next would be meaningless.
    ASSERT_NE(idAt, std::string::npos);
    const auto idStart = checked.out.find("- id: ", idAt) + 6;
    const std::string operationId = checked.out.substr(idStart, checked.out.find('\n', idStart) - idStart);
    const auto byId = runTool({QStringLiteral("validate"), project, QString::fromStdString(operationId), valid});
    EXPECT_EQ(byId.exitCode, 0) << byId.err << operationId;

    const auto missingFile = runTool({QStringLiteral("validate"), project, QStringLiteral("PingSoap/Ping"),
                                     directory.filePath(QStringLiteral("nope.xml"))});
    // An unreadable response file is a failed operation, 1, with the message on standard error.
    // The empty standard output tells it apart from a response with findings, which has the same
    // exit code.
    EXPECT_EQ(missingFile.exitCode, 1);
    EXPECT_EQ(missingFile.out, "");
    EXPECT_NE(missingFile.err.find("nope.xml"), std::string::npos) << missingFile.err;

    const auto missingProject = runTool({QStringLiteral("validate"), directory.filePath(QStringLiteral("none.yaml")),
                                        QStringLiteral("PingSoap/Ping"), valid});
    EXPECT_EQ(missingProject.exitCode, 1);
    EXPECT_NE(missingProject.err.find("none.yaml"), std::string::npos) << missingProject.err;

    // The project and the response are fine, but the operation doesn't exist in it, so this is 2
    // again.
    const auto unknown = runTool({QStringLiteral("validate"), project, QStringLiteral("PingSoap/Nope"), valid});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("PingSoap/Nope"), std::string::npos) << unknown.err;

    // The response file is a required argument; without it the command line is incomplete.
    EXPECT_EQ(runTool({QStringLiteral("validate"), project, QStringLiteral("PingSoap/Ping")}).exitCode, 2);
    const auto help = runTool({QStringLiteral("validate"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("RESPONSE-FILE"), std::string::npos);
    EXPECT_NE(runTool({QStringLiteral("--help")}).out.find("validate"), std::string::npos);
}

TEST(CliTest, usesProxyFromTheEnvironment) {
    test::TestHttpServer proxy;
    ASSERT_TRUE(proxy.running());
    // Both spellings of the variable have to work by themselves, so the loop sets one at a time.
    for (const char* variable : {"HTTP_PROXY", "http_proxy"}) {
        SCOPED_TRACE(variable);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy", "ALL_PROXY", "all_proxy"}) {
            // The inherited proxy settings are cleared first. A leftover NO_PROXY could bypass the
            // test's proxy, and the other spelling could point elsewhere.
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QString::fromLatin1(variable), QString::fromStdString(proxy.url("")));
        // Names under .invalid are reserved and don't resolve, so a direct connection can't
        // succeed. An answer can only have come through the proxy.
        const nlohmann::json args = {{"request",
                                      {{"url", "http://service.invalid/echo"},
                                       {"method", "GET"},
                                       {"headers", nlohmann::json::array()}}}};
        // The empty braces stand for no standard input; they are needed to reach the third
        // parameter, the environment.
        const auto run = runTool(
            {QStringLiteral("host"), QStringLiteral("http_request"), QString::fromStdString(args.dump())}, {},
            environment);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The proxy (our echo server) saw the absolute URL in the request line.
        const auto echoed = nlohmann::json::parse(nlohmann::json::parse(run.out)["body"].get<std::string>());
        EXPECT_EQ(echoed["path"], "http://service.invalid/echo");
    }
}

TEST(CliTest, reportsThisPlatformInSystemInfo) {
    const auto run = runTool({QStringLiteral("host"), QStringLiteral("system_info")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto info = nlohmann::json::parse(run.out);
    // The expected name and line separator hold on Linux only, so the test is bound to that
    // platform.
    EXPECT_EQ(info["properties"]["os.name"], "Linux");
    EXPECT_EQ(info["properties"]["line.separator"], "\n");
}

TEST(CliTest, parsesCurlCommandsToJsonAndRefusesBadOnes) {
    const auto run = runTool({QStringLiteral("curl"), QStringLiteral("parse"), QStringLiteral("-")},
                            "curl https://h/x?a=1 -H 'A: 1' --digest -u 'al:pw' --data-raw $'{\"t\":\"\\u00e4\"}' "
                            "--trace-ascii log\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Nothing in the command says POST or names a content type: both follow from --data-raw, as in
    // curl itself. The option --trace-ascii has no use here, and it is listed as ignored together
    // with its value "log", so that "log" isn't taken for another address.
    EXPECT_EQ(nlohmann::json::parse(run.out),
              nlohmann::json::parse(R"({"method":"POST","url":"https://h/x?a=1","headers":[["A","1"],)"
                                    R"(["Content-Type","application/x-www-form-urlencoded"]],"body":"{\"t\":\"ä\"}",)"
                                    R"("basicAuth":{"username":"al","password":"pw"},"authType":"digest",)"
                                    R"("ignored":["--trace-ascii log"]})"));

    const auto plain = runTool({QStringLiteral("curl"), QStringLiteral("parse"), QStringLiteral("curl h")});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // Without -u there is no login, and the value is null rather than a pair of empty texts.
    EXPECT_EQ(nlohmann::json::parse(plain.out)["basicAuth"], nullptr);

    // A command that can't be parsed is a failed operation, 1, although it was given on the
    // command line. Just the unknown subcommand at the end of this test counts as wrong usage.
    const auto unclosed = runTool({QStringLiteral("curl"), QStringLiteral("parse"), QStringLiteral("curl 'h"),
                                  QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_EQ(unclosed.exitCode, 1);
    EXPECT_EQ(unclosed.err, "cURL command: unclosed quote\n");
    EXPECT_TRUE(unclosed.out.empty());
    const auto noUrl = runTool({QStringLiteral("curl"), QStringLiteral("parse"), QStringLiteral("curl -v"),
                               QStringLiteral("--lang"), QStringLiteral("de")});
    EXPECT_EQ(noUrl.exitCode, 1);
    EXPECT_EQ(noUrl.err, "cURL-Befehl ohne Adresse\n");
    EXPECT_EQ(runTool({QStringLiteral("curl"), QStringLiteral("frob")}).exitCode, 2);
}

TEST(CliTest, addsACurlCommandToAProject) {
    QTemporaryDir directory;
    // The project is nothing but its header, so whatever the output contains beyond it was added
    // by the command.
    const QString path = writeFile(directory, "p.yaml", "quillmar: 1\nid: p\nname: P\n");
    const QString out = directory.filePath(QStringLiteral("out.yaml"));
    const auto run = runTool({QStringLiteral("curl"), QStringLiteral("add"), path, QStringLiteral("-"),
                             QStringLiteral("-o"), out},
                            "curl -X PUT 'https://api.example.com/orders/{id}?x=1' -H 'Accept: text/xml' "
                            "-H 'Content-Type: application/xml' -d '<a/>' -u al:pw");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const std::string text = written.readAll().toStdString();
    // The service is named after the host of the address, and {id} stays in the path as a
    // placeholder. The Content-Type header turns up as the media type of the body, and -u becomes
    // a basic login.
    for (const char* expected : {"name: api.example.com", "/orders/{id}", "method: PUT", "name: Accept",
                                 "mediaType: application/xml", "<a/>", "type: basic", "username: al"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    // The project file itself stays as it was when the output goes elsewhere.
    const auto check = runTool({QStringLiteral("check"), out});
    // The file is also checked as a project, because finding the expected pieces in the text
    // doesn't show that the whole can be read.
    EXPECT_EQ(check.exitCode, 0) << check.err;

    // The address has a scheme but no host between the slashes, so it is refused as incomplete.
    const auto bad = runTool({QStringLiteral("curl"), QStringLiteral("add"), path, QStringLiteral("curl 'http:///x'"),
                             QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "Please enter a full address with http:// or https://.\n");
}

// The exported command, run by real curl, puts on the wire what the program's own send does; the
// credentials stay out unless asked for.
TEST(CliTest, exportsARequestAsACurlCommandThatSendsTheSameRequest) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    QTemporaryDir directory;
    const QString path = writeFile(directory, "p.yaml", "quillmar: 1\nid: p\nname: P\n");
    // The shell idiom '"'"' puts an apostrophe inside single quotes, which makes the header value
    // it's. Together with the escaped space in the query, the umlaut and the backslash in the
    // body, it covers characters that an export has to quote correctly.
    const auto added = runTool({QStringLiteral("curl"), QStringLiteral("add"), path, QStringLiteral("-")},
                              "curl -X PUT '" + server.url("/echo") + "?q=a%20b' -H 'X-Note: it'\"'\"'s' " +
                                  "-H 'Content-Type: application/json' -d '{\"t\":\"ä\\n\"}' -u al:pw");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // The request by its id: the service's name holds the port, the resource's a slash.
    QFile project(path);
    ASSERT_TRUE(project.open(QIODevice::ReadOnly));
    // The \s+ spans the line break between the id and the name that follows it. The id was
    // generated by the command above, which wrote to the project itself as no -o was given.
    const QRegularExpressionMatch id =
        QRegularExpression(QStringLiteral("- id: (\\S+)\\s+name: Request 1")).match(QString::fromUtf8(project.readAll()));
    ASSERT_TRUE(id.hasMatch());
    const QString request = id.captured(1);

    const auto hidden = runTool({QStringLiteral("curl"), QStringLiteral("export"), path, request});
    ASSERT_EQ(hidden.exitCode, 0) << hidden.err;
    // By default the password is left out and the user name stays.
    EXPECT_EQ(hidden.out.find("pw"), std::string::npos) << hidden.out;
    EXPECT_NE(hidden.out.find("al"), std::string::npos) << hidden.out;

    const auto exported = runTool({QStringLiteral("curl"), QStringLiteral("export"), path, request,
                                  QStringLiteral("--with-credentials")});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    QProcess shell;
    // Bash gets the printed text as its script, so the quoting is judged by a real shell. The
    // trimming removes the final line break.
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromStdString(exported.out).trimmed()});
    ASSERT_TRUE(shell.waitForFinished(30'000));
    // On failure the exported command and curl's own message are printed, as one of the two will
    // explain it.
    ASSERT_EQ(shell.exitCode(), 0) << exported.out << shell.readAllStandardError().toStdString();
    const auto byCurl = nlohmann::json::parse(shell.readAllStandardOutput().toStdString());

    // The same request is now sent by the tool to the same server, so both echoes can be compared
    // directly.
    const auto sent = runTool({QStringLiteral("send"), path, request});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    // Two layers are unpacked here: the exchange that the tool prints, and the echo inside its
    // response body. Curl printed the bare echo, so one parse was enough there.
    const auto byUs = nlohmann::json::parse(nlohmann::json::parse(sent.out)["response"]["body"].get<std::string>());
    EXPECT_EQ(byCurl["method"], "PUT");
    // These fields are compared with each other instead of with fixed values. PUT is checked
    // separately, so two equally wrong methods can't pass.
    for (const char* field : {"method", "path", "body"}) EXPECT_EQ(byCurl[field], byUs[field]) << field;
    for (const char* header : {"x-note", "content-type", "authorization"}) {
        auto headerOf = [&](const nlohmann::json& echo) {
            for (const auto& pair : echo["headers"]) {
                // HTTP header names don't depend on case, and the two clients may spell them
                // differently, so the name is lowered before the comparison.
                if (QString::fromStdString(pair[0].get<std::string>()).toLower() == QLatin1String(header)) {
                    return pair[1];
                }
            }
            // A header that isn't there yields null, which the caller checks for.
            return nlohmann::json();
        };
        EXPECT_EQ(headerOf(byCurl), headerOf(byUs)) << header;
        // Two missing headers would compare as equal, so it is also required that the header was
        // sent.
        EXPECT_FALSE(headerOf(byCurl).is_null()) << header;
    }

    // A request that doesn't exist gives 2 as with "send", and the message repeats the name that
    // was looked for.
    const auto missing = runTool({QStringLiteral("curl"), QStringLiteral("export"), path, QStringLiteral("x/y")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("no SOAP or REST request 'x/y'"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace quillmar::cli
