// The start-at-login plug-in: an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<identifier>.desktop, default ~/.config/autostart) that starts the
// running executable with the configured arguments when the user logs in.
//
// Thread-safety: the functions touch one file; the plug-in calls them on the main thread.
#pragma once

#include "base/result.h"
#include "framework/plugin.h"

#include <filesystem>
#include <string>
#include <vector>

namespace framework::plugins {

// The Exec= value for a program and its arguments, quoted as the Desktop Entry format
// asks: every argument in double quotes with ", `, $ and \ escaped by a backslash, then every
// backslash doubled again for the string value, and "%" written "%%". Error for an argument with a line
// break or another control character, which an entry cannot carry.
base::Result<std::string> desktop_exec_line(const std::string& program, const std::vector<std::string>& args);

struct AutostartEntry {
    std::filesystem::path file; // the .desktop file
    std::string name;           // Name=
    std::string program;        // absolute path of the executable
    std::vector<std::string> args;

    base::Result<void> enable() const;
    base::Result<void> disable() const;
    base::Result<bool> is_enabled() const;
};

// Where the entry of `identifier` lives: $XDG_CONFIG_HOME (when absolute) or ~/.config.
base::Result<std::filesystem::path> autostart_file(const std::string& identifier);

class AutostartPlugin final : public Plugin {
public:
    explicit AutostartPlugin(std::vector<std::string> args);
    std::string_view name() const override { return "autostart"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::vector<std::string> m_args;
    std::vector<PluginCommand> m_commands;
};

}
