/*
 * Turns the rows of the program's own commands and of its plug-ins into one JSON object, and
 * compares such an object with a committed copy. Each row goes through describe and then add,
 * which lets no key in twice. The comparison walks the program's side first and the committed side
 * second, so a key is reported at most once.
 */
#include "commands_table.h"

#include "framework/plugins/core.h"
#include "lib/dispatch.h"
#include "lib/plugins.h"

#include <stdexcept>

namespace contract {

namespace {

template<typename Row>
nlohmann::json describe(const Row& row)
{
    // An explicit object, so a row without arguments gives {} and not null.
    nlohmann::json args = nlohmann::json::object();
    for (const auto& a : row.args)
        args[a.key] = a.type;
    return { { "runs", std::string(framework::runs_name(row.runs)) }, { "args", std::move(args) } };
}

void add(nlohmann::json& table, const std::string& key, nlohmann::json row)
{
    // Assigning through table[key] alone would silently replace the earlier row.
    if (table.contains(key))
        throw std::logic_error("two rows answer " + key);
    table[key] = std::move(row);
}

}

nlohmann::json commands_table()
{
    nlohmann::json table = nlohmann::json::object();
    for (const auto& row : lib::commands())
        add(table, std::string(row.name), describe(row));
    auto plugins = framework::plugins::core_plugins();
    for (auto& p : lib::registered_plugins())
        plugins.push_back(std::move(p));
    for (const auto& p : plugins)
        for (const auto& row : p->commands())
            add(table, "plugin:" + std::string(p->name()) + "|" + std::string(row.name), describe(row));
    return table;
}

std::string commands_text(const nlohmann::json& table) { return table.dump(2) + "\n"; }

std::vector<std::string> differences(const nlohmann::json& committed, const nlohmann::json& program)
{
    std::vector<std::string> out;
    for (const auto& [key, row] : program.items()) {
        // Looked up first, because operator[] on a const object must not be given a missing key.
        if (!committed.contains(key))
            out.push_back("only in the program's table: " + key);
        else if (committed[key] != row)
            out.push_back(
                "differs: " + key + ": the file says " + committed[key].dump() + ", the program " + row.dump());
    }
    for (const auto& [key, row] : committed.items())
        if (!program.contains(key))
            out.push_back("only in the file: " + key);
    return out;
}

}
