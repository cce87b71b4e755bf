// "plugin:app|<command>": the application's identity, its default window icon and showing or
// hiding all its windows.
#include "framework/app.h"
#include "framework/plugins/core.h"
#include "framework/window.h"

namespace framework::plugins {

namespace {

// The version of our framework itself, answered by "framework_version".
constexpr const char* k_framework_version = "1.0.0";

// Answers from the app's context and its list of windows. The only state of its own is the shared
// resource table, needed because the icon is stored there and not sent as pixels.
class AppPlugin final : public Plugin {
public:
    explicit AppPlugin(std::shared_ptr<ResourceTable> resources)
        : m_resources(std::move(resources))
    {
        auto& t = m_commands;
        t.push_back(
            PluginCommand::make("version", Runs::Main, [](PluginCall& c) { return c.app.context().config.version; }));
        t.push_back(
            PluginCommand::make("name", Runs::Main, [](PluginCall& c) { return c.app.context().config.product_name; }));
        t.push_back(PluginCommand::make("identifier", Runs::Main,
            [](PluginCall& c) { return c.app.context().config.identifier; }));
        t.push_back(
            PluginCommand::make("framework_version", Runs::Main, [](PluginCall&) { return k_framework_version; }));
        // Covers each window the app lists, whichever window the call came from.
        t.push_back(PluginCommand::make("app_show", Runs::Main, [](PluginCall& c) {
            for (Window* w : c.app.windows())
                w->show();
        }));
        t.push_back(PluginCommand::make("app_hide", Runs::Main, [](PluginCall& c) {
            for (Window* w : c.app.windows())
                w->hide();
        }));
        // Captures this to reach the table. The command is kept in this object's own list, so the
        // object must stay at its address while commands can run.
        t.push_back(PluginCommand::make("default_window_icon", Runs::Main, [this](PluginCall& c) -> nlohmann::json {
            const auto& icon = c.app.context().default_window_icon;
            // RGBA takes four bytes a pixel, so a 32 by 32 icon must hold exactly 4096. The
            // separate test for empty is needed because a 0 by 0 icon would match its size of 0.
            // The cast makes the product a std::size_t.
            if (icon.rgba.empty() || icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
                return nullptr;
            // The table gets its own copy of the pixels, so the entry does not depend on the icon
            // in the context.
            auto image = std::make_shared<Image>();
            image->width = icon.width;
            image->height = icon.height;
            image->rgba.assign(icon.rgba.begin(), icon.rgba.end());
            return m_resources->add(std::move(image));
        }));
    }
    std::string_view name() const override { return "app"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::shared_ptr<ResourceTable> m_resources;
    std::vector<PluginCommand> m_commands;
};

// "plugin:webview|<command>": every window holds one web view under the window's label.
class WebviewPlugin final : public Plugin {
public:
    WebviewPlugin()
    {
        m_commands.push_back(PluginCommand::make("get_all_webviews", Runs::Main, [](PluginCall& c) {
            // Starts as an array so that an app without windows answers [] and not null.
            nlohmann::json list = nlohmann::json::array();
            // One label fills both fields: the window "main" gives {"label": "main",
            // "windowLabel": "main"}.
            for (Window* w : c.app.windows())
                list.push_back({ { "label", w->label() }, { "windowLabel", w->label() } });
            return list;
        }));
    }
    std::string_view name() const override { return "webview"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::vector<PluginCommand> m_commands;
};

}

std::unique_ptr<Plugin> make_app_plugin(std::shared_ptr<ResourceTable> resources)
{
    return std::make_unique<AppPlugin>(std::move(resources));
}

std::unique_ptr<Plugin> make_webview_plugin() { return std::make_unique<WebviewPlugin>(); }

}
