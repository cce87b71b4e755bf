// One call from a web view, as the IPC bridge delivers it to the plug-ins and the invoke handler.
#pragma once

#include "framework/responder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace framework {

// The call's arguments: a JSON value (normally an object) or raw bytes.
using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct Invoke {
    std::string cmd;
    Payload payload;
    std::string window_label;
    Responder responder;
};

}
