/*
 * Creates the built-in plug-ins around one new resource table, held by shared pointer so that what
 * one of them adds is there for the others; a second call starts with a separate table.
 */
#include "framework/plugins/core.h"

namespace framework::plugins {

std::vector<std::unique_ptr<Plugin>> core_plugins()
{
    auto resources = std::make_shared<ResourceTable>();
    std::vector<std::unique_ptr<Plugin>> out;
    out.push_back(make_window_plugin());
    out.push_back(make_app_plugin(resources));
    out.push_back(make_event_plugin());
    out.push_back(make_path_plugin());
    out.push_back(make_menu_plugin(resources));
    out.push_back(make_tray_plugin(resources));
    out.push_back(make_image_plugin(resources));
    out.push_back(make_resources_plugin(resources));
    out.push_back(make_webview_plugin());
    return out;
}

}
