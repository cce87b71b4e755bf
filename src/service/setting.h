// service::setting: the interface-language command.
#pragma once

#include "base/result.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace service::setting {

using Emit = std::function<base::Result<void>(const std::string& event, const nlohmann::json& payload)>;

// Passes `language` on, unchanged, as the event "language_change" to every web view; answers true,
// or the emission's error text.
base::Result<bool> language_change(const std::string& language, const Emit& emit);

}
