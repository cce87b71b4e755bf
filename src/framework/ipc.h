// The IPC bridge between a page and the native side.
//
// A script injected at document start into the top frame defines window.__ipc with
// invoke(cmd, args) → Promise and listen(event, handler) → Promise of an unlisten function. Calls
// travel through a WebKit script-message handler with reply named "ipc" and carry a per-process key
// that only the injected script knows, so a sub-frame cannot forge calls; the native side also
// checks that the web view shows the application's own origin.
#pragma once

#include "base/result.h"
#include "framework/invoke.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace framework {

class App;
class Window;

namespace ipc {

// The origin the application's pages are served from.
inline constexpr std::string_view k_origin = "app://localhost";

// The script that defines window.__ipc for a window (ipc_bridge.js), with the process's key and
// the window's label filled in.
std::string bridge_script(const std::string& window_label);

// Whether a page address belongs to the application's own origin (scheme app, host localhost).
bool is_trusted_uri(std::string_view uri);

// A message as the page posts it: {"key": ..., "cmd": ..., "args": {...}} or with
// {"bytes": [..]} instead of "args". Errors describe what is malformed; a message larger than
// 64 MiB or nested deeper than k_max_json_depth (json_depth.h) is refused before it is parsed.
struct Message {
    std::string cmd;
    Payload payload;
    // The call's own name on its page, under which the answer is delivered ("id"; empty when the
    // message names none, and such an answer reaches no call).
    std::string id;
};
base::Result<Message> parse_message(std::string_view json_text, std::string_view expected_key);

// The key injected into this process's pages.
const std::string& process_key();

// A script that delivers `event` with `payload` to the page's listeners; both are serialized as
// JSON, so no text can break out of the script.
std::string event_script(const std::string& event, const nlohmann::json& payload);

// Installs the bridge and the message handler on a window's content manager.
void attach(App&, Window&, WebKitUserContentManager*);

}

}
