// The page's message parser on arbitrary text, as the bridge receives it. It may not crash, and a
// message it takes holds what the bridge relies on: a short command name, a short id, and a value
// no deeper than the limit measured before parsing (a deeper one would overflow a plug-in's stack).
#include "framework/ipc.h"
#include "framework/json_depth.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <variant>

namespace {

// The key the seeds carry (tests/fuzz/seeds/ipc_message_fuzz).
constexpr std::string_view k_key = "0123456789abcdef0123456789abcdef";

std::size_t depth(const nlohmann::json& value)
{
    std::size_t deepest = 0;
    if (value.is_structured())
        for (const auto& item : value)
            deepest = std::max(deepest, depth(item));
    return value.is_structured() ? deepest + 1 : 0;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto message = framework::ipc::parse_message(text, k_key);
    if (!message.ok())
        return 0;
    if (message->cmd.empty() || message->cmd.size() > 256 || message->id.size() > 256)
        std::abort();
    // Taken means parsed: the whole text is JSON, as deep as the measure said.
    nlohmann::json whole = nlohmann::json::parse(text, nullptr, false);
    if (whole.is_discarded() || depth(whole) > framework::k_max_json_depth)
        std::abort();
    if (const auto* args = std::get_if<nlohmann::json>(&message->payload))
        (void)args->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
