// What an application tells the framework about itself: identity, windows, package information,
// default icon, permission set and asset table. Built once before the application starts and
// read-only afterwards.
#pragma once

#include "framework/assets.h"
#include "framework/permission_set.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace framework {

struct WindowConfig {
    std::string label;
    bool create = true;
    std::string url;
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> min_width;
    std::optional<int> min_height;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool devtools = false;
    bool visible = true;
    bool decorations = true;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
};

struct AppConfig {
    std::string product_name;
    std::string identifier;
    std::string version;
    std::vector<WindowConfig> windows;
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string program_name;
};

struct Icon {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> rgba;
};

struct Context {
    AppConfig config;
    PackageInfo package;
    PermissionSet permissions;
    const AssetTable* assets = nullptr;
    Icon default_window_icon;
};

}
