#pragma once

#include "Exchange.h"

#include <optional>
#include <string_view>

namespace quillmar::model {

// The state a navigation element shows beside a node, as a coloured dot or icon.
enum class NodeStatus { Running, Ok, Warn, Bad, Live };

// "running", "ok", "warn", "bad", "live": the tail of the catalogue's nodeStatus.* keys.
std::string_view nodeStatusName(NodeStatus status);

// A SOAP or REST request's status from its last exchange: none when never sent; bad for a failed
// send, a SOAP fault or a status of 500 or more; warn for 400 or more or unresolved placeholders.
std::optional<NodeStatus> requestStatus(const Exchange* exchange);

}  // namespace quillmar::model
