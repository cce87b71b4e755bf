// Command body of get_install_info: where a just-installed program lives and how it is
// uninstalled. Never fails; runs the whole lookup synchronously on the calling (worker) thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace service::common {

// The InstallInfo object: keys name, id, version, install_path, install_location,
// uninstall_string in this order, each a string; id and version are the arguments unchanged.
[[nodiscard]] nlohmann::ordered_json get_install_info(const std::string& id, const std::string& name,
    const std::string& version);

}
