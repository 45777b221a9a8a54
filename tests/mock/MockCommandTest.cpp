// quillmar-cli mock, run as the real program: started, asked over HTTP, stopped with SIGTERM.

#include "LoopbackClient.h"
#include "model/ProjectFile.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

namespace quillmar::mock {
namespace {

// Builds a project with two mocks that differ in id, name and port. The port given here goes to
// "Orders", while "Other" has port 0, so the two never compete for one number.
model::Project project(std::int64_t port) {
    model::Project p = model::newProject("Shop");
    p.properties.push_back({"greeting", "hello"});
    model::Environment test;
    test.id = model::newId();
    test.name = "test";
    // Same key as the project property, so the reply tells whether the environment was applied:
    // "hi from test" with it, "hello" without.
    test.properties.push_back({"greeting", "hi from test"});
    p.environments.push_back(test);
    model::MockService mock;
    mock.id = model::newId();
    mock.name = "Orders";
    mock.port = port;
    mock.path = "/shop";
    model::MockOperation get;
    get.id = model::newId();
    get.name = "getOrder";
    get.kind = model::MockKind::Rest;
    get.method = model::HttpMethod::Get;
    get.path = "/orders/{id}";
    model::MockResponseDef found;
    found.id = model::newId();
    found.name = "found";
    // One placeholder is filled from the properties and the other from the {id} part of the
    // request path.
    found.body = "${greeting} ${id}";
    get.responses.push_back(found);
    mock.operations.push_back(get);
    model::MockService other = mock;
    other.id = model::newId();
    other.name = "Other";
    other.port = 0;
    p.mockServices = {mock, other};
    return p;
}

class MockCommandTest : public ::testing::Test {
protected:
    // Writes the project into the test's directory and returns the path. A second name lets two
    // projects exist side by side; the file is closed when the function returns, before the
    // program is started on it.
    std::string writeProject(const model::Project& p, const char* name = "shop.yaml") {
        const std::string file = directory.filePath(QString::fromUtf8(name)).toStdString();
        QFile out(QString::fromStdString(file));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        const std::string text = model::writeProject(p);
        out.write(text.data(), static_cast<qint64>(text.size()));
        return file;
    }

    // Runs the command line program with "mock" as its first argument. The same QProcess serves
    // several runs, so the previous one must have ended first.
    void start(const std::vector<std::string>& arguments) {
        QStringList list{QStringLiteral("mock")};
        for (const std::string& argument : arguments) list << QString::fromStdString(argument);
        process.start(QStringLiteral(QUILLMAR_CLI_PATH), list);
        ASSERT_TRUE(process.waitForStarted());
    }

    // The next line on standard output (empty when the program ends first).
    std::string nextLine() {
        // Output may arrive in fragments, so it waits until a whole line is there. The wait ends
        // when the program stops or nothing comes for 20 seconds; what has arrived by then is
        // returned.
        while (!process.canReadLine()) {
            if (process.state() == QProcess::NotRunning || !process.waitForReadyRead(20000)) break;
        }
        return process.readLine().trimmed().toStdString();
    }

    // Returns the exit code, or -1 if the program is still running after 20 seconds and -2 if it
    // crashed or was killed by a signal. A result of 0 therefore means an orderly exit.
    int finish() {
        if (!process.waitForFinished(20000)) return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    QTemporaryDir directory;
    QProcess process;
};

TEST_F(MockCommandTest, servesUntilSigtermPrintingAddressesAndRequests) {
    // Port 0 lets the system choose, which avoids clashes between test runs. The real port has to
    // be read from the printed address line.
    const std::string file = writeProject(project(0));
    start({file, "--mock", "Orders", "--env", "test", "--lang", "en"});
    const std::string address = nextLine();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(address, match, std::regex(R"(Orders: http://127\.0\.0\.1:(\d+)/shop)"))) << address;
    const std::string base = "http://127.0.0.1:" + match[1].str() + "/shop";

    test::HttpCall call;
    call.url = base + "/orders/42";
    const test::HttpResult result = test::send(call);
    EXPECT_EQ(result.status, 200);
    // The environment's greeting wins over the project's, and 42 comes from the path.
    EXPECT_EQ(result.body, "hi from test 42");
    // The request line names operation, response, status and duration. Each request's line is read
    // before the next request is sent, so the two can't be confused.
    EXPECT_TRUE(std::regex_match(nextLine(), std::regex(R"(\d\d:\d\d:\d\d\.\d{3} GET /shop/orders/42 getOrder → found 200 \d+ ms)")));

    const std::string curl = test::runProgram({"curl", "-s", base + "/nothing"});
    // An unmatched path still gets an answer and a log line, with dashes in place of the operation
    // and response names.
    EXPECT_EQ(curl, "No mock operation matches GET /shop/nothing");
    EXPECT_TRUE(std::regex_match(nextLine(), std::regex(R"(.* GET /shop/nothing - → - 404 \d+ ms)")));

    process.terminate();  // SIGTERM
    // Without its own handling SIGTERM would kill the process and finish() would give -2, so 0
    // proves that the program caught it and shut down.
    EXPECT_EQ(finish(), 0) << process.readAllStandardError().toStdString();
    EXPECT_FALSE(test::send(call).error.empty()) << "the listener is gone";
}

TEST_F(MockCommandTest, everyMockIsServedWhenNoneIsNamedAndPortsShiftByTheOffset) {
    const int free = test::unusedPort();
    // Stores a port 5 below the free one, so that the offset of 5 lands exactly on it: (free - 5)
    // + 5 = free.
    const std::string file = writeProject(project(free - 5));
    start({file, "--port-offset", "5"});
    const std::string first = nextLine();
    const std::string second = nextLine();
    EXPECT_EQ(first, "Orders: http://127.0.0.1:" + std::to_string(free) + "/shop");
    EXPECT_EQ(second.rfind("Other: http://127.0.0.1:", 0), 0u) << second;
    // The printed address must show the port really opened, not the stored 0.
    EXPECT_EQ(second.find(":0/"), std::string::npos) << "port 0 stays any free port";
    process.kill();
    // The process has to be gone before the next start, both to reuse the QProcess object and to
    // release the port.
    process.waitForFinished();

    // The stored port itself may be any other program's: the offset keeps to the free one.
    start({file, "--mock", "Other", "--mock", "Orders", "--port-offset", "5"});
    // Named mocks come up in the order of the command line: "Other" is first here although the
    // project lists "Orders" first.
    EXPECT_EQ(nextLine().rfind("Other: ", 0), 0u);
    EXPECT_EQ(nextLine().rfind("Orders: ", 0), 0u);
    process.kill();
    process.waitForFinished();
}

TEST_F(MockCommandTest, aTakenPortEndsWithStatus1AndTheMessage) {
    // Occupies a port for the whole run. Binding with port 0 lets the system pick a free one, and
    // getsockname then tells which, in network byte order.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);

    const std::string file = writeProject(project(port));
    start({file, "--mock", "Orders"});
    EXPECT_EQ(finish(), 1);
    const std::string err = process.readAllStandardError().toStdString();
    // The message must name the port, so the user knows which one to free or shift.
    EXPECT_NE(err.find("Port " + std::to_string(port) + " lässt sich nicht öffnen: "), std::string::npos) << err;
    ::close(blocker);
}

TEST_F(MockCommandTest, wrongProjectsNamesAndOptionsEndWithStatus2) {
    const std::string file = writeProject(project(0));
    // A stored port of 1000 with an offset of 70000 gives 71000, above the highest port 65535.
    const std::string fixedPort = writeProject(project(1000), "fixed.yaml");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {"unknown mock", {file, "--mock", "Nope"}, "no mock service named 'Nope'"},
        {"unknown environment", {file, "--env", "prod"}, "no environment named 'prod'"},
        {"missing file", {file + ".missing"}, ""},
        {"offset beyond the ports", {fixedPort, "--mock", "Orders", "--port-offset", "70000"}, "is not a port number"},
        {"no file", {}, "FILE is required"},
        {"bad offset", {file, "--port-offset", "many"}, "--port-offset"},
    };
    // finish() has waited for each program to end, so the same QProcess can start the next case,
    // and reading all of the error output leaves nothing behind for it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.arguments);
        // Status 2 stands for wrong input, as opposed to status 1 for a port that can't be opened.
        EXPECT_EQ(finish(), 2);
        const std::string err = process.readAllStandardError().toStdString();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace quillmar::mock
