/*
 * Turns a command given as a name and JSON arguments into a call on the host, and the host's
 * answer back into JSON. The name is checked against the command table, Args then reads and checks
 * the fields, and only after that is the host method awaited. Argument faults travel as a private
 * exception up to the nearest entry point, which returns them as a failure text. The JSON writers
 * for responses and system information are also used for the results here.
 */
#include "CommandDispatch.h"

#include <array>
#include <limits>

namespace quillmar::host {
namespace {

// The table decides which names exist, for the catalogue as well as for dispatchCommand. The
// shapes of arguments and results are descriptions only; the reading code does not consult them. A
// new entry also needs its own branch in dispatchCommand, whose last branch takes every name left
// over as mock_respond.
constexpr auto kCommands = std::to_array<CommandInfo>({
    {"http_request", "Send one HTTP request and return the whole answer.",
     R"({"request": {"url": TEXT, "method": TEXT, "headers": [[NAME, VALUE], ...],
             "body": TEXT|null, "timeoutMs": NUMBER|null,
             "auth": {"kind": "basic"|"bearer"|"digest"|"ntlm", "username": TEXT, "password": TEXT,
                      "domain": TEXT, "workstation": TEXT, "token": TEXT}|null,
             "tls": {"caFile": PATH, "certFile": PATH, "keyFile": PATH, "keyPassword": TEXT}|null,
             "maxResponseBytes": NUMBER|null (absent: 209715200; 0: no limit)}})",
     R"({"status", "statusText", "headers", "body", "timeMs", "size", "bodyBase64" (binary bodies only)})"},
    {"load_resource", "Read a document from a file: URL or fetch it over HTTP(S), decoded to text.",
     R"({"url": TEXT})", "TEXT"},
    {"read_text_file", "Read a UTF-8 text file.", R"({"path": TEXT})", "TEXT"},
    {"write_text_file", "Replace a file's content in one step (through a temporary file beside it).",
     R"({"path": TEXT, "content": TEXT})", "null"},
    {"system_info", "System properties and environment variables.", "{}",
     R"({"properties": {NAME: VALUE}, "env": {NAME: VALUE}})"},
    {"mock_start", "Start the mock listener of a mock service.",
     R"({"mockId": TEXT, "port": 0..65535, "public": BOOLEAN})", "the bound port"},
    {"mock_stop", "Stop the mock listener of a mock service.", R"({"mockId": TEXT})", "null"},
    {"mock_running", "The running mock listeners.", "{}", R"({MOCK-ID: PORT})"},
    {"mock_respond", "Answer a waiting mock request.",
     R"({"requestId": NUMBER, "response": {"status": NUMBER, "headers": [[NAME, VALUE], ...], "body": TEXT}})",
     "null"},
});

// Thrown only inside this file while reading arguments; turned into the command's failure text.
struct ArgumentError {
    std::string message;
};

// Reads typed fields from one JSON object and throws ArgumentError at the first fault. The path is
// the object's place in the arguments, so that a message can name a nested field in full, as in
// "request.auth.username".
class Args {
public:
    Args(const Json& value, std::string command, std::string path)
        : m_value(value), m_command(std::move(command)), m_path(std::move(path)) {
        // Checked once here, so the readers below can look up keys without asking what kind of
        // value they have. Command and path are already set at this point, which fail needs for
        // its message.
        if (!m_value.is_object())
            fail(m_path.empty() ? "die Argumente müssen ein Objekt sein" : wrongType("Objekt"));
    }

    std::string text(const char* key) const { return textValue(require(key), key); }

    // A missing field and an explicit null mean the same; a value of another type is still an
    // error and is not taken as absent.
    std::optional<std::string> optionalText(const char* key) const {
        const Json* v = find(key);
        if (!v || v->is_null()) return std::nullopt;
        return textValue(*v, key);
    }

    std::uint64_t unsignedNumber(const char* key,
                                 std::uint64_t max = std::numeric_limits<std::uint64_t>::max()) const {
        return unsignedValue(require(key), key, max);
    }

    std::optional<std::uint64_t> optionalUnsigned(const char* key) const {
        const Json* v = find(key);
        if (!v || v->is_null()) return std::nullopt;
        return unsignedValue(*v, key, std::numeric_limits<std::uint64_t>::max());
    }

    bool boolean(const char* key) const {
        const Json& v = require(key);
        if (!v.is_boolean()) fail(field(key) + " " + wrongType("Wahrheitswert"));
        return v.get<bool>();
    }

    HeaderList headers(const char* key) const {
        const Json& v = require(key);
        if (!v.is_array()) fail(field(key) + " " + wrongType("Liste von [Name, Wert]-Paaren"));
        HeaderList list;
        // Each entry must be exactly two strings. Order and repeated names are kept, as HTTP
        // headers may occur more than once.
        for (const Json& pair : v) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
                fail(field(key) + " " + wrongType("Liste von [Name, Wert]-Paaren"));
            }
            list.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
        return list;
    }

    // Tells only whether a value is there. That it is an object is checked by the Args built from
    // it.
    const Json* optionalObject(const char* key) const {
        const Json* v = find(key);
        return v && !v->is_null() ? v : nullptr;
    }

    const Json& require(const char* key) const {
        const Json* v = find(key);
        if (!v) fail(field(key) + " fehlt");
        return *v;
    }

    // With the path "request" and the key "auth" this gives "request.auth"; at the top level it is
    // the key alone.
    std::string childPath(const char* key) const { return m_path.empty() ? key : m_path + "." + key; }
    const std::string& command() const { return m_command; }

private:
    const Json* find(const char* key) const {
        const auto it = m_value.find(key);
        return it == m_value.end() ? nullptr : &*it;
    }
    std::string field(const char* key) const { return "Feld „" + childPath(key) + "“"; }
    static std::string wrongType(const char* expected) {
        return std::string("hat den falschen Typ (erwartet: ") + expected + ")";
    }

    std::string textValue(const Json& v, const char* key) const {
        if (!v.is_string()) fail(field(key) + " " + wrongType("Text"));
        return v.get<std::string>();
    }

    std::uint64_t unsignedValue(const Json& v, const char* key, std::uint64_t max) const {
        // Parsed text holds non-negative numbers as unsigned, but JSON built in code from an int
        // holds them as signed, so both are accepted. -1 and 5.0 are refused.
        if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
            fail(field(key) + " " + wrongType("nicht negative ganze Zahl"));
        }
        const auto n = v.get<std::uint64_t>();
        // The limit itself is allowed. It has to be tested before callers narrow the number: 65536
        // cast to 16 bits would become 0.
        if (n > max) fail(field(key) + " ist zu groß (höchstens " + std::to_string(max) + ")");
        return n;
    }

    // Never returns, which is why callers can use the value right after their check without an
    // else branch.
    [[noreturn]] void fail(const std::string& problem) const {
        throw ArgumentError{"Ungültige Argumente für den Befehl " + m_command + ": " + problem};
    }

    // Not owned: the JSON must outlive this object and every reference or pointer it hands out.
    const Json& m_value;
    std::string m_command;
    std::string m_path;
};

Json toJson(const HeaderList& headers) {
    // Starts as an array so that an empty header list is written as [] and not as null.
    Json list = Json::array();
    for (const auto& [name, value] : headers) list.push_back(Json::array({name, value}));
    return list;
}

HttpRequest readHttpRequest(const Args& args) {
    HttpRequest request;
    request.url = args.text("url");
    request.method = args.text("method");
    request.headers = args.headers("headers");
    request.body = args.optionalText("body");
    // Stays empty when absent or null; no default is put in at this point.
    request.timeoutMs = args.optionalUnsigned("timeoutMs");
    if (const Json* authValue = args.optionalObject("auth")) {
        const Args auth(*authValue, args.command(), args.childPath("auth"));
        // Missing parts become empty text, and the kind is passed on unchecked. All six values are
        // strings, so a wrong order would compile without complaint.
        request.auth =
            Auth{auth.optionalText("kind").value_or(""),        auth.optionalText("username").value_or(""),
                 auth.optionalText("password").value_or(""),    auth.optionalText("domain").value_or(""),
                 auth.optionalText("workstation").value_or(""), auth.optionalText("token").value_or("")};
    }
    if (const Json* tlsValue = args.optionalObject("tls")) {
        const Args tls(*tlsValue, args.command(), args.childPath("tls"));
        request.tls = TlsSettings{tls.optionalText("caFile").value_or(""), tls.optionalText("certFile").value_or(""),
                                  tls.optionalText("keyFile").value_or(""),
                                  tls.optionalText("keyPassword").value_or("")};
    }
    // 0 arrives as a value and stays distinct from an absent limit.
    request.maxResponseBytes = args.optionalUnsigned("maxResponseBytes");
    return request;
}

// An object with room for the response's seven members. The ordered object keeps its members in a
// vector whose members cannot move (the key is const): growing it would copy the body.
Json responseObject() {
    Json json = Json::object();
    json.get_ref<Json::object_t&>().reserve(7);
    return json;
}

template <typename T>
Result<Json> wrap(Result<T> result) {
    if (!result) return Error{result.error()};
    // The move selects the overload that takes an HttpResponse over, so a large body is not
    // copied; system information binds to the overload that reads by const reference.
    return toJson(std::move(*result));
}

}  // namespace

std::span<const CommandInfo> commandCatalogue() {
    // The span refers to a table with static lifetime, so callers may keep it.
    return kCommands;
}

const CommandInfo* findCommand(std::string_view name) {
    for (const auto& info : kCommands) {
        // Names match exactly, including case. The pointer leads into the static table and stays
        // valid.
        if (info.name == name) return &info;
    }
    return nullptr;
}

Json toJson(const HttpResponse& response) {
    Json json = responseObject();
    json["status"] = response.status;
    json["statusText"] = response.statusText;
    json["headers"] = toJson(response.headers);
    json["body"] = response.body;
    json["timeMs"] = response.timeMs;
    json["size"] = response.size;
    // The member exists only when there are such bytes; readers must test for it and not expect
    // null.
    if (response.bodyBase64) json["bodyBase64"] = *response.bodyBase64;
    return json;
}

// Same members in the same order as the copying overload, so both give the same JSON; a change to
// one belongs in the other too. The response's texts are moved from and must not be read
// afterwards.
Json toJson(HttpResponse&& response) {
    Json json = responseObject();
    json["status"] = response.status;
    json["statusText"] = std::move(response.statusText);
    json["headers"] = toJson(response.headers);
    json["body"] = std::move(response.body);
    json["timeMs"] = response.timeMs;
    json["size"] = response.size;
    if (response.bodyBase64) json["bodyBase64"] = std::move(*response.bodyBase64);
    return json;
}

void writeJson(std::ostream& out, const Json& json) {
    // Uses the library's serializer directly to write into the stream without building the whole
    // text first. The replace handler puts a replacement character where a text is not valid
    // UTF-8; the default handler would throw in the middle of the output. The detail namespace is
    // internal to the library, so an update of it can require a change here.
    nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char>(out), ' ',
                                                  Json::error_handler_t::replace);
    // Pretty printing with an indent of two, and characters outside ASCII written as they are
    // instead of as escapes.
    serializer.dump(json, true, false, 2);
}

Json toJson(const SystemInfo& info) {
    Json json;
    // Created even when there is nothing to list, so that it is written as {} and not left out.
    json["properties"] = Json::object();
    for (const auto& [name, value] : info.properties) json["properties"][name] = value;
    json["env"] = Json::object();
    for (const auto& [name, value] : info.env) json["env"][name] = value;
    return json;
}

Result<HttpRequest> httpRequestFromJson(const Json& value, const std::string& command) {
    try {
        // The value is the request itself, yet the path "request" is given, so that messages name
        // the fields just as they do for the http_request command.
        return readHttpRequest(Args(value, command, "request"));
    } catch (const ArgumentError& error) {
        return Error{error.message};
    }
}

// Name and arguments are taken by value because the coroutine can be suspended while its caller
// moves on.
QCoro::Task<Result<Json>> dispatchCommand(Host& host, std::string name, Json args) {
    // Must come before the chain of names below, whose last branch does not test the name again.
    if (!findCommand(name)) co_return Error{"Unbekannter Befehl: " + name};
    // Commands without arguments can thus be called with null; the others then report their first
    // missing field.
    if (args.is_null()) args = Json::object();

    // Read every argument first; only then does the command run.
    enum class Kind { Http, Resource, Read, Write, Info, MockStart, MockStop, MockRunning, MockRespond };
    // These variables carry the checked arguments out of the try block, so that it covers the
    // reading only and no host call runs inside it.
    Kind kind{};
    HttpRequest request;
    std::string text1, text2;
    std::uint64_t number = 0;
    bool flag = false;
    MockResponse mockResponse;
    try {
        const Args a(args, name, "");
        if (name == "http_request") {
            kind = Kind::Http;
            a.require("request");
            request = readHttpRequest(Args(a.require("request"), name, "request"));
        } else if (name == "load_resource") {
            kind = Kind::Resource;
            text1 = a.text("url");
        } else if (name == "read_text_file") {
            kind = Kind::Read;
            text1 = a.text("path");
        } else if (name == "write_text_file") {
            kind = Kind::Write;
            text1 = a.text("path");
            text2 = a.text("content");
        } else if (name == "system_info") {
            kind = Kind::Info;
        } else if (name == "mock_start") {
            kind = Kind::MockStart;
            text1 = a.text("mockId");
            // The limit makes the later cast to 16 bits lossless; a larger port is refused here
            // with a message.
            number = a.unsignedNumber("port", 65535);
            flag = a.boolean("public");
        } else if (name == "mock_stop") {
            kind = Kind::MockStop;
            text1 = a.text("mockId");
        } else if (name == "mock_running") {
            kind = Kind::MockRunning;
        } else {
            // Only mock_respond can get here, as the name is in the table and the others have
            // branches above.
            kind = Kind::MockRespond;
            number = a.unsignedNumber("requestId");
            const Args r(a.require("response"), name, "response");
            mockResponse.status = static_cast<std::uint16_t>(r.unsignedNumber("status", 65535));
            mockResponse.headers = r.headers("headers");
            mockResponse.body = r.text("body");
        }
    } catch (const ArgumentError& error) {
        co_return Error{error.message};
    }

    // Exactly one case runs, so each can move the prepared values into its call. Failures of the
    // host are passed on with their text unchanged.
    switch (kind) {
        case Kind::Http:
            co_return wrap(co_await host.http_request(std::move(request)));
        case Kind::Resource: {
            Result<std::string> r = co_await host.load_resource(std::move(text1));
            if (!r) co_return Error{r.error()};
            // Moves the text into the JSON value, so a large document is held once.
            co_return Json(std::move(*r));
        }
        case Kind::Read: {
            Result<std::string> r = co_await host.read_text_file(std::move(text1));
            if (!r) co_return Error{r.error()};
            co_return Json(std::move(*r));
        }
        case Kind::Write: {
            Result<void> r = co_await host.write_text_file(std::move(text1), std::move(text2));
            if (!r) co_return Error{r.error()};
            // Success without a result is null, which is distinct from an Error.
            co_return Json(nullptr);
        }
        case Kind::Info:
            co_return wrap(co_await host.system_info());
        case Kind::MockStart: {
            Result<std::uint16_t> r =
                co_await host.mock_start(std::move(text1), static_cast<std::uint16_t>(number), flag);
            if (!r) co_return Error{r.error()};
            co_return Json(*r);
        }
        case Kind::MockStop: {
            Result<void> r = co_await host.mock_stop(std::move(text1));
            if (!r) co_return Error{r.error()};
            co_return Json(nullptr);
        }
        case Kind::MockRunning: {
            Result<std::map<std::string, std::uint16_t>> r = co_await host.mock_running();
            if (!r) co_return Error{r.error()};
            // An object from the start, so that no running listener gives {} and not null.
            Json map = Json::object();
            for (const auto& [id, port] : *r) map[id] = port;
            co_return map;
        }
        case Kind::MockRespond: {
            Result<void> r = co_await host.mock_respond(number, std::move(mockResponse));
            if (!r) co_return Error{r.error()};
            co_return Json(nullptr);
        }
    }
    // Each case above returns, so this is reached only by a Kind without a case; without it the
    // coroutine would then end with no result.
    co_return Error{"Unbekannter Befehl: " + name};
}

}  // namespace quillmar::host
