#include "framework/app.h"
#include "framework/plugins/core.h"
#include "framework/window.h"

namespace framework::plugins {

namespace {

// "plugin:window|<command>": calls on a window addressed by its label (the caller's own window
// when no label is given).
class WindowPlugin final : public Plugin {
public:
    std::string_view name() const override { return "window"; }

    bool handle(App& app, const std::string& command, Invoke& call, const CommandScope&) override
    {
        std::string label = call.window_label;
        if (const auto* args = std::get_if<nlohmann::json>(&call.payload); args && args->is_object())
            if (auto it = args->find("label"); it != args->end() && it->is_string())
                label = it->get<std::string>();
        Window* w = app.window(label);
        if (!w) {
            call.responder.reject("window not found: " + label);
            return true;
        }
        if (command == "show")
            w->show();
        else if (command == "hide")
            w->hide();
        else if (command == "minimize")
            w->minimize();
        else if (command == "set_focus")
            w->set_focus();
        else if (command == "close")
            w->close();
        else if (command == "is_visible") {
            call.responder.resolve(w->is_visible());
            return true;
        } else
            return false;
        call.responder.resolve(nullptr);
        return true;
    }
};

}

std::vector<std::unique_ptr<Plugin>> core_plugins()
{
    std::vector<std::unique_ptr<Plugin>> out;
    out.push_back(std::make_unique<WindowPlugin>());
    for (const char* ns : { "app", "event", "path", "menu", "tray", "image", "resources", "webview" })
        out.push_back(std::make_unique<NamedPlugin>(ns));
    return out;
}

}
