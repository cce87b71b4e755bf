// The dialog plug-in: file and folder choosers and message boxes as GTK dialogs on the main
// thread, answered when the user closes them. It also shows the page's alert() and confirm() as
// native message boxes (except under automation, where the WebDriver session answers them).
#pragma once

#include "framework/plugin.h"

namespace framework::plugins {

class DialogPlugin final : public Plugin {
public:
    DialogPlugin();
    std::string_view name() const override { return "dialog"; }
    void window_created(App&, Window&) override;
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::vector<PluginCommand> m_commands;
};

}
