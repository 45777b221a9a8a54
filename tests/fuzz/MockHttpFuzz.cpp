// libFuzzer target for the mock listener's request handling: the bytes a client sends are read as
// requests one after another (as on a kept-alive connection), each complete request becomes an
// event and an answer; a bad request becomes the listener's own answer. Never a crash, never an
// event with text that is not UTF-8, never an answer without a proper status line.
// Built only with clang; see tests/fuzz/CMakeLists.txt for the commands.

#include "host/MockHttp.h"
#include "host/TextDecoding.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

namespace http = boost::beast::http;
using namespace quillmar::host;

void check(bool condition) {
    if (!condition) std::abort();
}

void checkAnswer(const mockhttp::Answer& answer) {
    check(answer.bytes.rfind("HTTP/1.1 ", 0) == 0);
    check(answer.bytes.find("\r\n\r\n") != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MockServerLimits limits;
    limits.maxHeaderBytes = 2048;
    limits.maxBodyBytes = 4096;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int message = 0; message < 8 && !rest.empty(); ++message) {
        mockhttp::Parser parser;
        mockhttp::configureParser(parser, limits);
        parser.eager(true);
        boost::beast::error_code error;
        std::size_t offset = 0;
        while (!parser.is_done()) {
            const std::size_t used = parser.put(boost::asio::buffer(rest.data() + offset, rest.size() - offset), error);
            offset += used;
            if (!error && used == 0) error = http::error::need_more;  // nothing taken: it waits for more
            if (error == http::error::need_more) {
                if (used == 0 || offset >= rest.size()) {
                    parser.put_eof(error);  // the client stopped sending
                    if (!error) error = http::error::partial_message;
                    break;
                }
                error = {};
                continue;
            }
            if (error) break;
        }
        if (!parser.is_done() || error) {
            std::optional<mockhttp::FailureAnswer> failure =
                mockhttp::readFailureAnswer(error, parser.is_header_done(), limits);
            if (failure) checkAnswer(mockhttp::plainAnswer(failure->status, failure->text, mockhttp::Framing{false}));
            return 0;
        }
        const auto& request = parser.get();
        const mockhttp::Framing framing{request.keep_alive(), request.version() < 11,
                                        request.method() == http::verb::head};
        MockRequestEvent event = mockhttp::requestEvent(parser.get(), "mock", 1, "127.0.0.1:1");
        check(!event.path.empty());
        check(isValidUtf8(event.body));
        for (const auto& [name, value] : event.headers) {
            check(isValidUtf8(value));
            for (char c : name) check(!(c >= 'A' && c <= 'Z'));
        }
        // Echo the request as the answer: whatever the program hands back is sent or refused whole.
        MockResponse response{static_cast<std::uint16_t>(80 + event.body.size() % 1000), event.headers, event.body};
        quillmar::Result<mockhttp::Answer> answer = mockhttp::serializeAnswer(response, framing);
        if (answer) {
            checkAnswer(*answer);
        } else {
            check(!answer.error().empty());
        }
        rest.remove_prefix(offset);
    }
    return 0;
}
