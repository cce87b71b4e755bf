// The framework's built-in namespaces (window, app, event, path, menu, tray, image, resources,
// webview) and a placeholder for plug-ins that take a place in the start order without commands.
#pragma once

#include "framework/plugin.h"
#include "framework/plugins/resources.h"

#include <memory>
#include <vector>

namespace framework::plugins {

// The built-in namespaces, added by the builder ahead of the registered plug-ins. They share one
// resource table.
std::vector<std::unique_ptr<Plugin>> core_plugins();

// One built-in namespace each (core_*.cpp).
std::unique_ptr<Plugin> make_window_plugin();
std::unique_ptr<Plugin> make_app_plugin(std::shared_ptr<ResourceTable>);
std::unique_ptr<Plugin> make_event_plugin();
std::unique_ptr<Plugin> make_path_plugin();
std::unique_ptr<Plugin> make_menu_plugin(std::shared_ptr<ResourceTable>);
std::unique_ptr<Plugin> make_tray_plugin(std::shared_ptr<ResourceTable>);
std::unique_ptr<Plugin> make_image_plugin(std::shared_ptr<ResourceTable>);
std::unique_ptr<Plugin> make_resources_plugin(std::shared_ptr<ResourceTable>);
std::unique_ptr<Plugin> make_webview_plugin();

// A plug-in that takes its place in the start order but answers no command.
class NamedPlugin final : public Plugin {
public:
    explicit NamedPlugin(std::string name)
        : m_name(std::move(name))
    {
    }
    std::string_view name() const override { return m_name; }

private:
    std::string m_name;
};

}
