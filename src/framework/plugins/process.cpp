#include "framework/plugins/process.h"

#include "framework/app.h"
#include "framework/plugin_args.h"

#include <limits>

namespace framework::plugins {

bool ProcessPlugin::handle(App& app, const std::string& command, Invoke& call, const CommandScope&)
{
    PluginArgs args("plugin:process|" + command, call.payload);
    if (command == "exit") {
        auto code = args.optional_integer("code");
        if (!code.ok())
            return call.responder.reject(code.error()), true;
        std::int64_t c = code->value_or(0);
        if (c < std::numeric_limits<int>::min() || c > std::numeric_limits<int>::max())
            return call.responder.reject("invalid args `code` for command `plugin:process|exit`: out of range"), true;
        // Answered first: the page's promise settles before the loop ends.
        call.responder.resolve(nullptr);
        app.exit(static_cast<int>(c));
        return true;
    }
    if (command == "restart") {
        call.responder.resolve(nullptr);
        app.restart();
        return true;
    }
    return false;
}

}
