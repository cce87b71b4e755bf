// The framework's built-in namespaces (window, app, event, ...) and a placeholder for plug-ins
// that are registered by name before their commands exist.
#pragma once

#include "framework/plugin.h"

#include <memory>
#include <vector>

namespace framework::plugins {

// The built-in namespaces, added by the builder ahead of the registered plug-ins.
std::vector<std::unique_ptr<Plugin>> core_plugins();

// A plug-in that takes its place in the start order but answers no command yet.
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
