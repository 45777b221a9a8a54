#pragma once

#include "CurlParse.h"

#include <QCoroTask>

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar::model {
class HostBridge;
}

// The cURL commands of quillmar-cli, as functions of their parsed arguments and streams.
namespace quillmar::rest {

// One JSON object: method, url, headers as [name, value] pairs, body, basicAuth ({username,
// password} or null), ignored; with credentials also authType (basic, digest or ntlm).
std::string parsedCurlJson(const ParsedCurl& parsed);

// `curl parse`: prints parsedCurlJson and a line feed; 1 with the message on err when refused.
int runCurlParse(std::string_view commandText, std::ostream& out, std::ostream& err);

// `curl add`: opens the project file as the window does, adds the request the command describes
// (addCurlRequest), and writes the project to output, or back to file. 1 with the message on err.
QCoro::Task<int> runCurlAdd(model::HostBridge& bridge, std::string file, std::string commandText,
                            std::optional<std::string> output, std::ostream& out, std::ostream& err);

}  // namespace quillmar::rest
