// The shell plug-in: opens web, mail and telephone addresses with the desktop's default handler.
// Any other address (files, programs, custom schemes) is refused, so the page cannot start
// programs through it.
#pragma once

#include "base/result.h"
#include "framework/plugin.h"

namespace framework::plugins {

// Nothing when `address` is an absolute http(s) address with a host, or a mailto: or tel:
// address; otherwise the refusal text naming the address.
base::Result<void> check_shell_address(std::string_view address);

class ShellPlugin final : public Plugin {
public:
    ShellPlugin();
    std::string_view name() const override { return "shell"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::vector<PluginCommand> m_commands;
};

}
