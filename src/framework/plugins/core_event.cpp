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

class EventPlugin final : public Plugin {
public:
    std::string_view name() const override { return "event"; }

    bool handle(App& app, const std::string& command, Invoke& call, const CommandScope&) override
    {
        PluginArgs args("plugin:event|" + command, call.payload);
        auto& r = call.responder;
        if (command == "listen") {
            r.resolve(++m_next_listener);
            return true;
        }
        if (command == "unlisten") {
            r.resolve(nullptr);
            return true;
        }
        if (command != "emit" && command != "emit_to")
            return false;

        auto event = args.text("event");
        if (!event.ok())
            return r.reject(event.error()), true;
        if (event->empty() || event->size() > 256)
            return r.reject("invalid args `event` for command `plugin:event|" + command
                       + "`: the event name must have 1 to 256 characters"),
                   true;
        nlohmann::json payload = args.value("payload");
        if (command == "emit") {
            auto sent = app.emit(*event, payload);
            return sent.ok() ? r.resolve(nullptr) : r.reject(sent.error()), true;
        }
        auto target = args.value("target");
        std::string label = target.is_string() ? target.get<std::string>()
            : target.is_object() && target.contains("label") && target["label"].is_string()
            ? target["label"].get<std::string>()
            : std::string();
        Window* w = app.window(label);
        if (!w)
            return r.reject("window not found: " + label), true;
        w->evaluate(ipc::event_script(*event, payload));
        r.resolve(nullptr);
        return true;
    }

private:
    std::uint64_t m_next_listener = 0;
};

}

std::unique_ptr<Plugin> make_event_plugin() { return std::make_unique<EventPlugin>(); }

}
