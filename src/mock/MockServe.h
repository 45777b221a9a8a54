#pragma once

#include "host/Host.h"
#include "model/Messages.h"

#include <QCoroTask>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::mock {

struct ServeOptions {
    std::string projectPath;
    std::vector<std::string> mockNames;  // empty: every mock service of the project
    std::optional<std::string> environment;
    std::int64_t portOffset = 0;  // added to every configured port other than 0
    model::Language language = model::Language::De;
};

// Exit codes of serveMocks.
inline constexpr int kServeStopped = 0;     // served until SIGINT or SIGTERM, then stopped cleanly
inline constexpr int kServeCannotBind = 1;  // a listener could not start (its message on err)
inline constexpr int kServeBadInput = 2;    // the project, a mock name or the environment is wrong

// Serves the project's mock services through the mocks store on the host's listeners, without a
// window: one line per service with its address, then one line per request, until the process gets
// SIGINT or SIGTERM.
QCoro::Task<int> serveMocks(host::Host& host, ServeOptions options, std::ostream& out, std::ostream& err);

}  // namespace quillmar::mock
