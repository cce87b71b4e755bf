// The store plug-in: small JSON key-value files in the application's data folder, opened by a
// plain file name ("settings.json") and held by resource id. Every change is written to the file
// at once (written beside it and renamed over it), so nothing is lost when the program ends.
#pragma once

#include "base/result.h"
#include "framework/plugin.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>

namespace framework::plugins {

class StorePlugin final : public Plugin {
public:
    StorePlugin();
    std::string_view name() const override { return "store"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

    struct Store {
        std::filesystem::path file;
        nlohmann::json data = nlohmann::json::object();
    };

private:
    base::Result<nlohmann::json> run(App&, const std::string& command, const PluginArgs&);

    std::map<std::uint32_t, std::shared_ptr<Store>> m_stores;
    std::uint32_t m_next = 1;
    std::vector<PluginCommand> m_commands;
};

}
