// Command arguments that name a resource by its id (framework/command.h): the row's body gets the
// object itself, or the call answers "resource id <n> is not <what>".
#pragma once

#include "base/result.h"
#include "framework/plugin_args.h"
#include "framework/plugins/resources.h"

#include <memory>
#include <string>

namespace framework::plugins {

template<typename T>
struct ResourceArg {
    const char* key;
    const ResourceTable* table;
    // What the object must be, with its article ("a menu").
    const char* what;
    static constexpr const char* type = "number";
    base::Result<std::shared_ptr<T>> decode(const PluginArgs& args) const
    {
        auto rid = TRY(args.integer(key));
        auto found = table->get<T>(static_cast<ResourceTable::Id>(rid));
        if (!found)
            return base::err("resource id " + std::to_string(rid) + " is not " + what);
        return found;
    }
};

// The same, absent or null giving no object.
template<typename T>
struct OptionalResourceArg {
    const char* key;
    const ResourceTable* table;
    const char* what;
    static constexpr const char* type = "number?";
    base::Result<std::shared_ptr<T>> decode(const PluginArgs& args) const
    {
        auto rid = TRY(args.optional_integer(key));
        if (!rid)
            return std::shared_ptr<T>();
        auto found = table->get<T>(static_cast<ResourceTable::Id>(*rid));
        if (!found)
            return base::err("resource id " + std::to_string(*rid) + " is not " + what);
        return found;
    }
};

}
