// "plugin:app|<command>": the application's identity, its default window icon and showing or
// hiding all its windows.
#include "framework/app.h"
#include "framework/plugins/core.h"
#include "framework/window.h"

namespace framework::plugins {

namespace {

// The version of our framework itself, answered by "framework_version".
constexpr const char* k_framework_version = "1.0.0";

class AppPlugin final : public Plugin {
public:
    explicit AppPlugin(std::shared_ptr<ResourceTable> resources)
        : m_resources(std::move(resources))
    {
    }
    std::string_view name() const override { return "app"; }

    bool handle(App& app, const std::string& command, Invoke& call, const CommandScope&) override
    {
        const auto& config = app.context().config;
        auto& r = call.responder;
        if (command == "version")
            r.resolve(config.version);
        else if (command == "name")
            r.resolve(config.product_name);
        else if (command == "identifier")
            r.resolve(config.identifier);
        else if (command == "framework_version")
            r.resolve(k_framework_version);
        else if (command == "app_show" || command == "app_hide") {
            for (Window* w : app.windows())
                command == "app_show" ? w->show() : w->hide();
            r.resolve(nullptr);
        } else if (command == "default_window_icon") {
            const auto& icon = app.context().default_window_icon;
            if (icon.rgba.empty() || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
                r.resolve(nullptr);
                return true;
            }
            auto image = std::make_shared<Image>();
            image->width = icon.width;
            image->height = icon.height;
            image->rgba.assign(icon.rgba.begin(), icon.rgba.end());
            r.resolve(m_resources->add(std::move(image)));
        } else
            return false;
        return true;
    }

private:
    std::shared_ptr<ResourceTable> m_resources;
};

// "plugin:webview|<command>": every window holds one web view under the window's label.
class WebviewPlugin final : public Plugin {
public:
    std::string_view name() const override { return "webview"; }

    bool handle(App& app, const std::string& command, Invoke& call, const CommandScope&) override
    {
        if (command != "get_all_webviews")
            return false;
        nlohmann::json list = nlohmann::json::array();
        for (Window* w : app.windows())
            list.push_back({ { "label", w->label() }, { "windowLabel", w->label() } });
        call.responder.resolve(list);
        return true;
    }
};

}

std::unique_ptr<Plugin> make_app_plugin(std::shared_ptr<ResourceTable> resources)
{
    return std::make_unique<AppPlugin>(std::move(resources));
}

std::unique_ptr<Plugin> make_webview_plugin() { return std::make_unique<WebviewPlugin>(); }

}
