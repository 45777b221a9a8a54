/*
 * Sends commands by name with JSON arguments through the dispatcher to a real native host and
 * checks the JSON or the error text that comes back. Most tests share a fixture that creates a new
 * host and waits for each asynchronous result, so their bodies read as plain sequences of calls.
 * Expected messages are German and are compared whole, or by their beginning where the ending is
 * left open. The conversion of a response to JSON is tested apart, without a host.
 */
#include "host/CommandDispatch.h"
#include "host/NativeHost.h"
#include "support/Await.h"

#include <gtest/gtest.h>

namespace quillmar::host {
namespace {

using test::await;

class CommandDispatchTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests can use the host
    // without checking it.
    void SetUp() override {
        auto created = NativeHost::create();
        ASSERT_TRUE(created) << created.error();
        host = std::move(*created);
    }

    // The arguments must be well-formed JSON, since parsing happens before the dispatcher is
    // reached and throws on a syntax error. Arguments that parse but do not fit come back as an
    // error result.
    Result<Json> call(const std::string& name, const std::string& args) {
        return await(dispatchCommand(*host, name, Json::parse(args)));
    }

    // Each test gets its own host, so a mock started in one test is not listed in another.
    std::unique_ptr<NativeHost> host;
};

TEST(ResponseJsonTest, takesTheBodyOverWithoutCopyingIt) {
    HttpResponse response;
    response.status = 200;
    response.headers = {{"content-type", "text/plain"}};
    // One MiB is far too long to be kept inside the string object, so the text sits in a heap
    // buffer whose address survives a move. A short text could change its address even when moved.
    response.body = std::string(1 << 20, 'x');
    response.bodyBase64 = "eA==";
    // Taken before the move, as the response gives up its body in the next step.
    const char* bytes = response.body.data();
    const Json json = toJson(std::move(response));
    // The members in their order; the body is the very buffer that arrived, not a copy of it.
    std::vector<std::string> names;
    for (const auto& [name, value] : json.items()) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"status", "statusText", "headers", "body", "timeMs", "size",
                                               "bodyBase64"}));
    // get_ref looks at the stored string itself; get would return a copy with another address and
    // the check would fail.
    EXPECT_EQ(json["body"].get_ref<const std::string&>().data(), bytes);
}

// The list is compared in order, so adding, removing or moving a command in the catalogue fails
// here.
TEST_F(CommandDispatchTest, knowsTheNineCommands) {
    std::vector<std::string> names;
    for (const auto& info : commandCatalogue()) names.emplace_back(info.name);
    EXPECT_EQ(names, (std::vector<std::string>{"http_request", "load_resource", "read_text_file",
                                               "write_text_file", "system_info", "mock_start", "mock_stop",
                                               "mock_running", "mock_respond"}));
    auto unknown = call("open_window", "{}");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "Unbekannter Befehl: open_window");
}

TEST_F(CommandDispatchTest, refusesArgumentsThatDoNotFitBeforeRunning) {
    struct Case {
        const char* command;
        const char* args;
        const char* message;
    };
    // The messages name the field by its dotted path from the top of the arguments, as in
    // request.auth.kind. Each case breaks one rule: a missing field, a wrong type, a port of 70000
    // above the limit of 65535, or arguments that are not an object.
    const std::vector<Case> cases = {
        {"http_request", "{}", "Ungültige Argumente für den Befehl http_request: Feld „request“ fehlt"},
        {"http_request", R"({"request": {"method": "GET", "headers": []}})",
         "Ungültige Argumente für den Befehl http_request: Feld „request.url“ fehlt"},
        {"http_request",
         R"({"request": {"url": "http://x/", "method": "GET", "headers": [], "timeoutMs": -1}})",
         "Ungültige Argumente für den Befehl http_request: Feld „request.timeoutMs“ hat den falschen Typ "
         "(erwartet: "
         "nicht negative ganze Zahl)"},
        {"http_request", R"({"request": {"url": "http://x/", "method": "GET", "headers": [["a"]]}})",
         "Ungültige Argumente für den Befehl http_request: Feld „request.headers“ hat den falschen Typ "
         "(erwartet: "
         "Liste von [Name, Wert]-Paaren)"},
        {"http_request",
         R"({"request": {"url": "http://x/", "method": "GET", "headers": [], "auth": {"kind": 1}}})",
         "Ungültige Argumente für den Befehl http_request: Feld „request.auth.kind“ hat den falschen Typ "
         "(erwartet: "
         "Text)"},
        {"write_text_file", R"({"path": "/tmp/x"})",
         "Ungültige Argumente für den Befehl write_text_file: Feld „content“ fehlt"},
        {"mock_start", R"({"mockId": "m", "port": 70000, "public": false})",
         "Ungültige Argumente für den Befehl mock_start: Feld „port“ ist zu groß (höchstens 65535)"},
        {"read_text_file", "[]",
         "Ungültige Argumente für den Befehl read_text_file: die Argumente müssen ein Objekt sein"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto result = call(c.command, c.args);
        // Reading the error needs a failed result, so a case that is accepted ends the whole test
        // here.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.message);
    }
}

// The ftp address is there to make the request fail after its arguments were read. The message
// then starts with "Ungültiger Request" and not with "Ungültige Argumente", which shows that the
// null fields passed the argument check.
TEST_F(CommandDispatchTest, acceptsNullForOptionalFields) {
    auto result = call("http_request",
                       R"({"request": {"url": "ftp://x/", "method": "GET", "headers": [], "body": null,
                           "timeoutMs": null, "auth": null}})");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind("Ungültiger Request: ", 0), 0u) << result.error();
}

TEST_F(CommandDispatchTest, startsListsAndStopsAMockListener) {
    // Port 0 lets the system pick a free port, and the command returns the number it got.
    auto started = call("mock_start", R"({"mockId": "m", "port": 0, "public": false})");
    ASSERT_TRUE(started) << started.error();
    ASSERT_TRUE(started->is_number_unsigned()) << started->dump();
    const auto port = started->get<unsigned>();
    EXPECT_GT(port, 0u);

    // Port 0 cannot collide with the first listener, so this refusal comes from the repeated
    // mockId alone.
    auto again = call("mock_start", R"({"mockId": "m", "port": 0, "public": false})");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Der Mock läuft bereits");

    auto running = call("mock_running", "{}");
    ASSERT_TRUE(running) << running.error();
    // The answer maps each running mockId to its actual port, not to the 0 that was asked for.
    EXPECT_EQ(*running, Json({{"m", port}}));

    // The port is taken as long as the mock runs.
    auto taken = call("mock_start", R"({"mockId": "other", "port": )" + std::to_string(port) + R"(, "public": false})");
    // Here it is the other way round: the id is new and only the port is in use.
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().rfind("Port " + std::to_string(port) + " lässt sich nicht öffnen: ", 0), 0u)
        << taken.error();

    ASSERT_TRUE(call("mock_stop", R"({"mockId": "m"})"));
    // Asked again after the stop, because the earlier answer is only a snapshot.
    running = call("mock_running", "{}");
    ASSERT_TRUE(running) << running.error();
    EXPECT_TRUE(running->empty()) << running->dump();
}

// Only the presence of a message is checked here, not its wording. The second case has a usable
// port but lacks "public", so that field has no default.
TEST_F(CommandDispatchTest, refusesMockArgumentsThatDoNotFit) {
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
             {"mock_start", R"({"mockId": "m", "port": 70000, "public": false})"},
             {"mock_start", R"({"mockId": "m", "port": 8088})"},
             {"mock_stop", "{}"},
             {"mock_respond", R"({"requestId": 0, "response": {"status": 70000, "headers": [], "body": ""}})"}}) {
        SCOPED_TRACE(name + " " + args);
        auto result = call(name, args);
        ASSERT_FALSE(result);
        EXPECT_FALSE(result.error().empty());
    }
}

TEST_F(CommandDispatchTest, returnsSystemInfoAsTwoMaps) {
    auto result = call("system_info", "{}");
    ASSERT_TRUE(result) << result.error();
    // The expected separator holds on Unix-like systems. The environment differs between machines,
    // so only its shape is checked.
    EXPECT_EQ((*result)["properties"]["file.separator"], "/");
    EXPECT_TRUE((*result)["env"].is_object());
}

}  // namespace
}  // namespace quillmar::host
