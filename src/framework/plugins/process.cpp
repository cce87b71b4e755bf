/*
 * Fills the command table in the constructor. Both handlers run on the main thread and answer
 * through the Responder themselves.
 */
#include "framework/plugins/process.h"

#include "framework/app.h"

#include <limits>

namespace framework::plugins {

ProcessPlugin::ProcessPlugin()
{
    m_commands.push_back(PluginCommand::make("exit", Runs::Main, takes(arg::OptionalInteger { "code" }),
        [](PluginCall& call, Responder& r, std::optional<std::int64_t> code) {
            // A missing code counts as 0. The range check precedes the narrowing cast: 2147483648
            // does not fit a 32-bit int, so it is rejected and the program goes on.
            std::int64_t c = code.value_or(0);
            if (c < std::numeric_limits<int>::min() || c > std::numeric_limits<int>::max())
                return r.reject("invalid args `code` for command `plugin:process|exit`: out of range");
            // Answered first: the page's promise settles before the loop ends.
            r.resolve(nullptr);
            call.app.exit(static_cast<int>(c));
        }));
    m_commands.push_back(PluginCommand::make("restart", Runs::Main, [](PluginCall& call, Responder& r) {
        r.resolve(nullptr);
        call.app.restart();
    }));
}

}
