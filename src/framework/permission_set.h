// The permission set a front end holds over the framework's plug-ins, resolved into tables.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace framework {

// One grant of a command: the windows it applies to, whether remote content may use it and the
// scope key whose values the command receives.
struct Grant {
    std::vector<std::string> windows;
    bool local_only = true;
    std::optional<int> scope;
};

struct PermissionSet {
    // Keyed "plugin:<namespace>|<command>".
    std::map<std::string, std::vector<Grant>> allowed;
    std::map<std::string, std::vector<Grant>> denied;
    // Scope key → allowed scope values.
    std::map<int, std::vector<nlohmann::json>> scopes;
};

}
