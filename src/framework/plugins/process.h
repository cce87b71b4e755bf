// The process plug-in: ends the program with an exit code, or starts it anew with the same
// arguments once its loop has ended.
#pragma once

#include "framework/plugin.h"

namespace framework::plugins {

class ProcessPlugin final : public Plugin {
public:
    ProcessPlugin();
    std::string_view name() const override { return "process"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::vector<PluginCommand> m_commands;
};

}
