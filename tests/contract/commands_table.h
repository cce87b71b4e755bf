// The program's command table as the contract names it, and the comparison with the copy the
// front end keeps (frontend/src/bridge/commands.json):
//   { "<key as the page invokes it>": { "runs": "main" | "task" | "blocking",
//                                        "args": { "<argument key>": "<type>" } } }
// The program's own commands by name, the plug-ins' as "plugin:<namespace>|<command>".
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace contract {

// Every command the running program serves: its own and those of the framework's built-in
// namespaces and registered plug-ins. Two rows under one key are an error (the second would never
// run), thrown as std::logic_error naming the key.
nlohmann::json commands_table();

// The file's text for `table`: two-space indent, keys sorted, a final newline.
std::string commands_text(const nlohmann::json& table);

// One line per key that differs between the committed file and the program's table: a command on
// one side only, or one whose thread or arguments differ. Empty when they agree.
std::vector<std::string> differences(const nlohmann::json& committed, const nlohmann::json& program);

}
