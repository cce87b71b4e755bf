// "plugin:event|<command>": events from a page to every web view (emit) or to one window's
// web view (emit_to). Listening happens inside the page's bridge; listen and unlisten only
// acknowledge.
#include "framework/app.h"
#include "framework/ipc.h"
#include "framework/plugin_args.h"
#include "framework/plugins/core.h"
#include "framework/window.h"

#include <atomic>

namespace framework::plugins {

namespace {

using arg::Json;
using arg::Text;

// The event's name: 1 to 256 characters.
struct EventName {
    const char* key;
    static constexpr const char* type = "string";
    base::Result<std::string> decode(const PluginArgs& args) const
    {
        // A missing or mistyped name has already failed here with its own message, so the test
        // below judges only length. It counts bytes of UTF-8: a name of 128 two-byte letters just
        // fits.
        auto name = TRY(args.text(key));
        if (name.empty() || name.size() > 256)
            return args.fail(key, "the event name must have 1 to 256 characters");
        return name;
    }
};

class EventPlugin final : public Plugin {
public:
    EventPlugin()
    {
        auto& t = m_commands;
        // Counts up before answering, so the first listener gets 1 and 0 is not handed out. The
        // counter belongs to the plug-in, so pages in different windows draw from the same
        // sequence.
        t.push_back(PluginCommand::make("listen", Runs::Main, [this](PluginCall&) { return ++m_next_listener; }));
        // No listener is recorded here, so there is nothing to take away.
        t.push_back(PluginCommand::make("unlisten", Runs::Main, [](PluginCall&) {}));
        t.push_back(PluginCommand::make("emit", Runs::Main, takes(EventName { "event" }, Json { "payload" }),
            [](PluginCall& c, const std::string& event, const nlohmann::json& payload) {
                return c.app.emit(event, payload);
            }));
        t.push_back(PluginCommand::make("emit_to", Runs::Main,
            takes(EventName { "event" }, Json { "payload" }, Json { "target" }),
            [](PluginCall& c, const std::string& event, const nlohmann::json& payload,
                const nlohmann::json& target) -> base::Result<void> {
                // The target may be a plain label, "main", or an object, {"label": "main"}; other
                // forms leave the label empty and go through the same lookup. The key is tested
                // before it is read because reading a missing key of a const JSON object is
                // undefined.
                std::string label = target.is_string() ? target.get<std::string>()
                    : target.is_object() && target.contains("label") && target["label"].is_string()
                    ? target["label"].get<std::string>()
                    : std::string();
                Window* w = c.app.window(label);
                if (!w)
                    return base::err("window not found: " + label);
                // The event travels as a script run in this one window's page, unlike emit, which
                // hands it to the app.
                w->evaluate(ipc::event_script(event, payload));
                return {};
            }));
    }
    std::string_view name() const override { return "event"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::uint64_t m_next_listener = 0;
    std::vector<PluginCommand> m_commands;
};

}

std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}
