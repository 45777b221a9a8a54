#pragma once

#include "HostRecords.h"

namespace quillmar::host {

// The eight system properties and every environment variable, read afresh on each call.
SystemInfo collectSystemInfo();

}  // namespace quillmar::host
