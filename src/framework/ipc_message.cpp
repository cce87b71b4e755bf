// The parsing of a page's message, apart from the bridge's GTK half (gtk/ipc.cpp) so that it can
// be run on any bytes without a window (tests/fuzz/ipc_message_fuzz.cpp).
#include "framework/ipc.h"

#include "framework/json_depth.h"

#include <string>
#include <vector>

namespace framework::ipc {

namespace {

// Commands are plain identifiers; anything longer is not a command of ours.
constexpr std::size_t k_max_command_length = 256;
// No call of the front end comes near this; a larger message is refused before it is parsed.
constexpr std::size_t k_max_message_bytes = 64 * 1024 * 1024;

}

base::Result<Message> parse_message(std::string_view json_text, std::string_view expected_key)
{
    if (json_text.size() > k_max_message_bytes)
        return base::err("malformed IPC message: larger than 64 MiB");
    // Measured before parsing, so no plug-in ever holds a value deep enough to overflow a stack.
    if (json_nests_deeper_than(json_text, k_max_json_depth))
        return base::err("malformed IPC message: nested deeper than " + std::to_string(k_max_json_depth) + " levels");
    nlohmann::json msg = nlohmann::json::parse(json_text, nullptr, false);
    if (msg.is_discarded() || !msg.is_object())
        return base::err("malformed IPC message: not a JSON object");
    auto key = msg.find("key");
    if (key == msg.end() || !key->is_string() || key->get<std::string>() != expected_key)
        return base::err("malformed IPC message: it does not come from the application's bridge");
    auto cmd = msg.find("cmd");
    if (cmd == msg.end() || !cmd->is_string() || cmd->get<std::string>().empty())
        return base::err("malformed IPC message: no command name");
    if (cmd->get<std::string>().size() > k_max_command_length)
        return base::err("malformed IPC message: command name too long");

    Message out;
    out.cmd = cmd->get<std::string>();
    if (auto id = msg.find("id"); id != msg.end()) {
        if (!id->is_string() || id->get_ref<const std::string&>().size() > k_max_command_length)
            return base::err("malformed IPC message: the call's id must be a short text");
        out.id = id->get<std::string>();
    }
    if (auto bytes = msg.find("bytes"); bytes != msg.end()) {
        if (!bytes->is_array())
            return base::err("malformed IPC message: bytes must be an array");
        std::vector<std::uint8_t> data;
        data.reserve(bytes->size());
        for (const auto& b : *bytes) {
            if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255)
                return base::err("malformed IPC message: bytes must be numbers from 0 to 255");
            data.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
        }
        out.payload = std::move(data);
    } else if (auto args = msg.find("args"); args != msg.end()) {
        out.payload = std::move(*args);
    } else {
        out.payload = nlohmann::json::object();
    }
    return out;
}

}
