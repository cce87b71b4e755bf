// Our web-view application framework: the builder, the application with its windows, managed
// state, events and the run loop.
//
// Thread-safety: App lives on the main thread. From other threads use only state() and
// emit_from_any_thread(); everything else is main-thread only.
#pragma once

#include "base/result.h"
#include "framework/config.h"
#include "framework/invoke.h"
#include "framework/plugin.h"
#include "framework/state.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace framework {

class App;
class Window;

using SetupHook = std::function<base::Result<void>(App&)>;
// Answers false when the call names no command of the program (the framework then rejects it).
using InvokeHandler = std::function<bool(App&, Invoke&)>;

struct Options {
    std::vector<std::string> args; // the process's arguments, argv[0] first
    bool automation = false;       // let WebKitWebDriver drive the web views
};

class Builder {
public:
    Builder() = default;

    Builder& plugin(std::unique_ptr<Plugin>);
    Builder& setup(SetupHook);
    Builder& invoke_handler(InvokeHandler);
    Builder& options(Options);

    // Builds the application and starts the plug-ins in registration order. Errors: a duplicate
    // plug-in name, GTK that cannot start (no display), or the first plug-in start that fails.
    base::Result<std::unique_ptr<App>> build(Context);

private:
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    SetupHook m_setup;
    InvokeHandler m_invoke;
    Options m_options;
};

class App {
public:
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const Context& context() const { return m_context; }
    const Options& options() const { return m_options; }
    StateRegistry& state() { return m_state; }

    template<typename T>
    bool manage(T value)
    {
        return m_state.manage(std::move(value));
    }

    // The application's folders: data (roaming app data / identifier), config (the same), log
    // (local app data / identifier / logs). Error "unknown path" when the base folder is unknown.
    base::Result<std::filesystem::path> app_data_dir() const;
    base::Result<std::filesystem::path> app_config_dir() const;
    base::Result<std::filesystem::path> app_log_dir() const;

    // Windows by label, in creation order.
    Window* window(const std::string& label);
    std::vector<Window*> windows();

    // Sends an event to every web view; the payload reaches the page's listeners as a value.
    base::Result<void> emit(const std::string& event, const nlohmann::json& payload);
    // The same from any thread: hops to the main loop first.
    static void emit_from_any_thread(App*, std::string event, nlohmann::json payload);

    // Hands one call from a page to the permission check and a plug-in, or to the invoke handler.
    void dispatch(Invoke);

    Plugin* plugin(std::string_view name);

    // Runs the loop: creates the configured windows, runs the setup hook, then serves until the
    // last window is closed or exit() is called. Answers the exit code.
    int run();
    void exit(int code);
    // Ends the loop like exit(0) and then starts the executable again with the same arguments
    // in place of this process.
    void restart();

    // Creates a window from a configuration (main thread); the app owns it.
    base::Result<Window*> create_window(const WindowConfig&);

private:
    friend class Builder;
    friend class Window;
    App(Context, Options);
    void window_destroyed(Window*);
    void page_committed(Window&);

    Context m_context;
    Options m_options;
    StateRegistry m_state;
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    SetupHook m_setup;
    InvokeHandler m_invoke;
    std::vector<std::unique_ptr<Window>> m_windows;
    int m_exit_code = 0;
    bool m_quitting = false;
    bool m_first_call_seen = false;
    // Until the setup hook has returned no call is served, also while a failing hook shows its
    // reason in a message window (whose loop would otherwise deliver the page's calls).
    bool m_set_up = false;
    bool m_restart = false;
};

}
