// The file-system plug-in, limited to the paths its command scopes allow (the application's
// data folder and its direct entries): exists, mkdir, read_dir, read_file, read_text_file,
// write_file, write. A path outside the scope is refused before the file system is touched, and
// writes follow no symbolic link below the data folder (fs_nofollow.h).
#pragma once

#include "framework/plugin.h"

namespace framework::plugins {

class FsPlugin final : public Plugin {
public:
    FsPlugin();
    std::string_view name() const override { return "fs"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::vector<PluginCommand> m_commands;
};

}
