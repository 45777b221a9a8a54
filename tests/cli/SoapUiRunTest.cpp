/*
 * Builds a SoapUI project as text around a local test server's addresses and a free port, then
 * imports it through the CLI into a project file in a temporary directory. That one file drives
 * the send, run and mock commands in turn, so the import has to succeed before anything else is
 * worth checking. Each command is judged by what it prints: JSON for send, a summary line for run
 * and an address line for mock. The mock is also called from outside with curl while it runs.
 */
#include "support/TestHttpServer.h"
#include "CliRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <regex>

// An imported SoapUI project runs: its requests send, its test cases pass with the converted
// assertions, and its mock service answers. All against loopback servers started here.
namespace quillmar::cli {
namespace {

// The arguments are spliced in as they are, without XML escaping, so an address must not contain
// characters such as & or <. The echo address goes in three times: for the interface, for its
// saved call and for the test step's own request.
std::string soapUiProject(const std::string& echo, const std::string& status, int mockPort) {
    // The XML declaration must be the first thing in the document, so the literal opens directly
    // in front of it. Each )" ends a literal: in port=")" the first quote is still XML text and
    // the closing quote of the attribute opens the next literal. The echoed <Ping/> meets the
    // lower-case token "ping" because ignoreCase is true.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<con:soapui-project name="Loop" xmlns:con="http://eviware.com/soapui/config" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<con:interface xsi:type="con:WsdlInterface" name="EchoSoap" soapVersion="1_1">
  <con:endpoints><con:endpoint>)" + echo + R"(</con:endpoint></con:endpoints>
  <con:operation name="Ping" action="urn:ping"><con:call name="Request 1"><con:endpoint>)" + echo + R"(</con:endpoint>
    <con:request><![CDATA[<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body><Ping/></soapenv:Body></soapenv:Envelope>]]></con:request>
  </con:call></con:operation>
</con:interface>
<con:testSuite name="Checks"><con:testCase name="Flow">
  <con:testStep type="request" name="Ping it"><con:config xsi:type="con:RequestStep"><con:interface>EchoSoap</con:interface><con:operation>Ping</con:operation>
    <con:request name="Ping it"><con:endpoint>)" + echo + R"(</con:endpoint>
      <con:request><![CDATA[<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body><Ping/></soapenv:Body></soapenv:Envelope>]]></con:request>
      <con:assertion type="Valid HTTP Status Codes" name="Status"><con:configuration><codes>200</codes></con:configuration></con:assertion>
      <con:assertion type="Simple Contains" name="Echoed"><con:configuration><token>ping</token><ignoreCase>true</ignoreCase><useRegEx>false</useRegEx></con:configuration></con:assertion>
      <con:assertion type="Simple NotContains" name="No error"><con:configuration><token>Traceback</token></con:configuration></con:assertion>
      <con:assertion type="Response SLA Assertion" name="Fast"><con:configuration><SLA>10000</SLA></con:configuration></con:assertion>
    </con:request></con:config></con:testStep>
  <con:testStep type="delay" name="Pause"><con:config><delay>10</delay></con:config></con:testStep>
  <con:testStep type="httprequest" name="Created"><con:config method="GET"><con:endpoint>)" + status + R"(</con:endpoint>
    <con:assertion type="Valid HTTP Status Codes" name="201"><con:configuration><codes>201</codes></con:configuration></con:assertion></con:config></con:testStep>
</con:testCase></con:testSuite>
<con:mockService port=")" + std::to_string(mockPort) + R"(" path="/mock" name="Echo Mock">
  <con:mockOperation name="Ping" interface="EchoSoap" operation="Ping"><con:dispatchStyle>SEQUENCE</con:dispatchStyle>
    <con:response name="Pong"><con:responseContent><![CDATA[<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/"><soapenv:Body><Pong/></soapenv:Body></soapenv:Envelope>]]></con:responseContent></con:response>
  </con:mockOperation>
</con:mockService>
</con:soapui-project>
)";
}

TEST(SoapUiRunTest, anImportedProjectSendsRunsAndMocks) {
    test::TestHttpServer server;
    ASSERT_TRUE(server.running());
    QTemporaryDir directory;
    // Chosen before the project text is built, because the number is written into the mockService
    // element and is later expected in the printed address and in curl's target.
    const int mockPort = test::unusedPort();
    QFile source(directory.filePath(QStringLiteral("loop-soapui-project.xml")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(soapUiProject(server.url("/echo"), server.url("/status/201"), mockPort).c_str());
    // Closing flushes the buffered text to disk before the CLI opens the file by its name.
    source.close();
    const QString project = directory.filePath(QStringLiteral("loop.quillmar.yaml"));
    const CliRun imported = runCli({QStringLiteral("import"), source.fileName(), QStringLiteral("-o"), project});
    ASSERT_EQ(imported.exitCode, 0) << imported.err;

    // The last argument is a path through the imported tree: interface, operation, then the name
    // of the saved call.
    const CliRun sent = runCli({QStringLiteral("send"), project, QStringLiteral("EchoSoap/Ping/Request 1")});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    const nlohmann::json exchange = nlohmann::json::parse(sent.out);
    EXPECT_EQ(exchange["response"]["status"], 200);
    // The body is a string inside the exchange JSON and is itself JSON written by the echo server,
    // hence the second parse. It describes the request as the server received it.
    const nlohmann::json echoed = nlohmann::json::parse(exchange["response"]["body"].get<std::string>());
    EXPECT_EQ(echoed["method"], "POST");
    EXPECT_NE(echoed["body"].get<std::string>().find("<Ping/>"), std::string::npos);

    // The language is fixed because the summary is matched against English words.
    const CliRun run = runCli({QStringLiteral("run"), project, QStringLiteral("--lang"), QStringLiteral("en")});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The summary counts test cases, not steps: the request, the delay and the GET together make
    // up the single case "Flow".
    EXPECT_NE(run.out.find("1 test cases, 1 passed, 0 failed"), std::string::npos) << run.out;

    // The mock keeps serving until it is told to stop, so it runs as a process of its own beside
    // the test while curl calls it.
    QProcess mock;
    mock.start(QStringLiteral(QUILLMAR_CLI_PATH), {QStringLiteral("mock"), project});
    ASSERT_TRUE(mock.waitForStarted());
    while (!mock.canReadLine() && mock.state() == QProcess::Running) mock.waitForReadyRead(20000);
    // The wait above ends with a full line or with the mock's exit, so a mock that dies early
    // fails the comparison below. The test also takes this line as the sign that the mock can be
    // called.
    const std::string address = mock.readLine().trimmed().toStdString();
    EXPECT_EQ(address, "Echo Mock: http://127.0.0.1:" + std::to_string(mockPort) + "/mock");
    QProcess curl;
    // With --data curl sends a POST, and the explicit header replaces its default form content
    // type. The quotes around urn:ping are part of the SOAPAction value.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-H"), QStringLiteral("SOAPAction: \"urn:ping\""),
                QStringLiteral("-H"), QStringLiteral("Content-Type: text/xml"), QStringLiteral("--data"),
                QStringLiteral("<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                               "<soapenv:Body><Ping/></soapenv:Body></soapenv:Envelope>"),
                QStringLiteral("http://127.0.0.1:%1/mock").arg(mockPort)});
    // This also fails when curl is not installed, since a process that never started cannot
    // finish.
    ASSERT_TRUE(curl.waitForFinished(20000));
    // <Pong/> occurs only in the mock's configured response, so a mere echo of the request would
    // not pass.
    EXPECT_NE(curl.readAllStandardOutput().toStdString().find("<Pong/>"), std::string::npos);
    // This only asks the process to end; the wait below checks that it does so within 20 seconds.
    mock.terminate();
    EXPECT_TRUE(mock.waitForFinished(20000));
}

}  // namespace
}  // namespace quillmar::cli
