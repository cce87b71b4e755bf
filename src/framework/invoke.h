// One call from a web view, as the IPC bridge delivers it to the plug-ins and the invoke handler.
#pragma once

#include "framework/responder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace framework {

// Why an argument that names a file or folder is refused when it holds a NUL (the system would read
// the name only up to it and act on another file): the same words for the program's commands and
// for the plug-ins'.
inline constexpr const char* k_nul_refused = "nul byte found in provided data";

// The call's arguments: a JSON value (normally an object) or raw bytes.
using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct Invoke {
    std::string cmd;
    Payload payload;
    std::string window_label;
    Responder responder;
};

}
