// A framework plug-in: a namespace, hooks run in registration order while the application is
// built (before and after the display is opened), and the commands the page calls as "plugin:<namespace>|<command>".
#pragma once

#include "base/result.h"
#include "framework/command.h"
#include "framework/invoke.h"
#include "framework/plugin_args.h"

#include <nlohmann/json.hpp>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

class App;
class Window;

// What the permission check resolved for one call: the scope values of every matching grant.
struct CommandScope {
    std::vector<nlohmann::json> allowed;
};

// What every body of a plug-in command is given first: the application, the label of the window
// that called and what the permission check resolved for the call. A copy goes with a body that
// runs on a pool.
struct PluginCall {
    App& app;
    std::string window_label;
    CommandScope scope;
};

// A row of a plug-in's table (framework/command.h); its arguments' errors are PluginArgs's.
using PluginCommand = Command<PluginCall, PluginArgs>;

class Plugin {
public:
    virtual ~Plugin() = default;

    // The namespace of the plug-in's commands ("log", "sql", "global-shortcut", ...).
    virtual std::string_view name() const = 0;

    // Runs on the main thread while the application is built, before the display is opened and
    // before any plug-in starts, in registration order; an error ends start-up. Nothing that needs
    // GTK or the log file may run here.
    virtual base::Result<void> before_display(App&) { return {}; }

    // Runs on the main thread while the application is built; an error ends start-up.
    virtual base::Result<void> start(App&) { return {}; }

    // Runs on the main thread for each window right after it is created.
    virtual void window_created(App&, Window&) { }

    // Runs on the main thread each time a window's web view commits a new page: the first load, a
    // reload, a navigation, or the page loaded again after its web process ended. The earlier
    // page's scripts are gone and the new page's have not run yet, so state a page left behind
    // (an open transaction, temporary objects) can be dropped here before the new page calls.
    virtual void page_committed(App&, Window&) { }

    // The commands of this namespace, one row each; the framework's dispatcher finds the row by the
    // command's name, after the permission check, and runs it.
    virtual std::span<const PluginCommand> commands() const { return {}; }
};

}
