// The process plug-in: ends the program with an exit code, or starts it anew with the same
// arguments once its loop has ended.
#pragma once

#include "framework/plugin.h"

namespace framework::plugins {

class ProcessPlugin final : public Plugin {
public:
    std::string_view name() const override { return "process"; }
    bool handle(App&, const std::string& command, Invoke&, const CommandScope&) override;
};

}
