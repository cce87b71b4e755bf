#include "framework/app.h"

#include "base/log.h"
#include "base/os_error.h"
#include "framework/ipc.h"
#include "framework/permissions.h"
#include "framework/plugins/core.h"
#include "framework/runtime.h"
#include "framework/window.h"
#include "platform/folders.h"
#include "platform/process.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace framework {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::app";

// Replaces the process with a new start of the same executable and arguments. Every descriptor
// the framework opens is close-on-exec, so the new process starts clean (the single-instance
// lock included). Returns only when the start failed.
void restart_process(const std::vector<std::string>& args)
{
    auto exe = platform::folders::executable_path();
    if (!exe.ok()) {
        base::log::error(k_target, "cannot restart: " + exe.error());
        return;
    }
    std::vector<std::string> argv { exe->string() };
    argv.insert(argv.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
    base::Error failed = platform::process::replace_self(argv);
    base::log::error(k_target, std::string("cannot restart: ") + base::os_error_message(failed.code));
}

// WebKit's helpers: the web and network processes (a GPU process where WebKit starts one) and the
// sandbox it may start them in. They end by themselves once the program has gone, but only a moment
// later, still writing their caches into the user's folders; so the program ends them before it
// ends or starts itself again.
void end_web_helpers()
{
    constexpr std::chrono::seconds k_grace { 2 };
    std::size_t ended = platform::process::end_children_named(
        { "WebKitWebProcess", "WebKitNetworkProcess", "WebKitGPUProcess", "bwrap", "xdg-dbus-proxy" }, k_grace);
    if (ended > 0)
        base::log::debug(k_target, "ended " + std::to_string(ended) + " of WebKit's processes");
}

// "plugin:<namespace>|<command>" → namespace and command; false for any other name.
bool split_plugin_command(const std::string& cmd, std::string& ns, std::string& command)
{
    constexpr std::string_view prefix = "plugin:";
    if (cmd.compare(0, prefix.size(), prefix) != 0)
        return false;
    auto bar = cmd.find('|', prefix.size());
    if (bar == std::string::npos)
        return false;
    ns = cmd.substr(prefix.size(), bar - prefix.size());
    command = cmd.substr(bar + 1);
    return true;
}

}

Builder& Builder::plugin(std::unique_ptr<Plugin> p)
{
    m_plugins.push_back(std::move(p));
    return *this;
}

Builder& Builder::setup(SetupHook hook)
{
    m_setup = std::move(hook);
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler)
{
    m_invoke = std::move(handler);
    return *this;
}

Builder& Builder::options(Options options)
{
    m_options = std::move(options);
    return *this;
}

base::Result<std::unique_ptr<App>> Builder::build(Context context)
{
    for (auto& core : plugins::core_plugins())
        for (auto& p : m_plugins)
            if (p->name() == core->name())
                return base::err("plugin " + std::string(p->name()) + " takes the name of a built-in namespace");
    for (std::size_t i = 0; i < m_plugins.size(); ++i)
        for (std::size_t j = i + 1; j < m_plugins.size(); ++j)
            if (m_plugins[i]->name() == m_plugins[j]->name())
                return base::err("plugin " + std::string(m_plugins[i]->name()) + " is registered twice");

    std::unique_ptr<App> app(new App(std::move(context), std::move(m_options)));
    app->m_setup = std::move(m_setup);
    app->m_invoke = std::move(m_invoke);
    app->m_plugins = plugins::core_plugins();
    for (auto& p : m_plugins)
        app->m_plugins.push_back(std::move(p));
    // A second start hands over to the running instance here, so that it gets through also where
    // no display can be opened (a start at login before the session is up, a start from a
    // terminal without one).
    for (auto& p : app->m_plugins) {
        auto ready = p->before_display(*app);
        if (!ready.ok())
            return base::err("plugin " + std::string(p->name()) + " failed to start: " + ready.error());
    }

    if (!gtk_init_check(nullptr, nullptr))
        return base::err("cannot open the display: GTK could not be initialised");

    for (auto& p : app->m_plugins) {
        auto started = p->start(*app);
        if (!started.ok())
            return base::err("plugin " + std::string(p->name()) + " failed to start: " + started.error());
    }
    return app;
}

App::App(Context context, Options options)
    : m_context(std::move(context))
    , m_options(std::move(options))
{
}

App::~App() { m_windows.clear(); }

base::Result<std::filesystem::path> App::app_data_dir() const
{
    auto base = TRY(platform::folders::roaming_app_data());
    return base / m_context.config.identifier;
}

base::Result<std::filesystem::path> App::app_config_dir() const { return app_data_dir(); }

base::Result<std::filesystem::path> App::app_log_dir() const
{
    auto base = TRY(platform::folders::local_app_data());
    return base / m_context.config.identifier / "logs";
}

Window* App::window(const std::string& label)
{
    for (auto& w : m_windows)
        if (w->label() == label)
            return w.get();
    return nullptr;
}

std::vector<Window*> App::windows()
{
    std::vector<Window*> out;
    for (auto& w : m_windows)
        out.push_back(w.get());
    return out;
}

base::Result<void> App::emit(const std::string& event, const nlohmann::json& payload)
{
    std::string script = ipc::event_script(event, payload);
    for (auto& w : m_windows)
        w->evaluate(script);
    return {};
}

void App::emit_from_any_thread(App* app, std::string event, nlohmann::json payload)
{
    runtime::post_to_main(
        [app, event = std::move(event), payload = std::move(payload)] { (void)app->emit(event, payload); });
}

Plugin* App::plugin(std::string_view name)
{
    for (auto& p : m_plugins)
        if (p->name() == name)
            return p.get();
    return nullptr;
}

void App::dispatch(Invoke call)
{
    if (!m_set_up) {
        call.responder.reject("Command " + call.cmd + " refused: the application is not set up yet");
        return;
    }
    if (!m_first_call_seen) {
        m_first_call_seen = true;
        base::log::debug(k_target, "first call from the page: " + call.cmd);
    }
    std::string ns, command;
    if (!split_plugin_command(call.cmd, ns, command)) {
        if (!m_invoke || !m_invoke(*this, call))
            call.responder.reject("Command " + call.cmd + " not found");
        return;
    }

    // The check runs before any plug-in code, so a refused call has no effect. The bridge already
    // refuses pages of other origins; the page's address is checked again here so that a grant
    // can never reach remote content.
    Window* caller = window(call.window_label);
    bool local = caller && caller->shows_local_content();
    auto scope = permissions::check(m_context.permissions, call.cmd, call.window_label, local);
    if (!scope.ok()) {
        call.responder.reject(scope.error());
        return;
    }

    Plugin* p = plugin(ns);
    const PluginCommand* row = p ? find_command(p->commands(), command) : nullptr;
    if (!row) {
        call.responder.reject("plugin " + ns + " has no command " + command + " yet");
        return;
    }
    run_command(*row, PluginCall { *this, call.window_label, std::move(*scope) }, PluginArgs(call.cmd, call.payload),
        std::move(call.responder));
}

base::Result<Window*> App::create_window(const WindowConfig& config)
{
    if (window(config.label))
        return base::err("a window labelled " + config.label + " exists already");
    Window* w = TRY(Window::create(*this, config));
    m_windows.emplace_back(w);
    for (auto& p : m_plugins)
        p->window_created(*this, *w);
    return w;
}

void App::page_committed(Window& w)
{
    for (auto& p : m_plugins)
        p->page_committed(*this, w);
}

void App::window_destroyed(Window* w)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [w](auto& p) { return p.get() == w; });
    if (it == m_windows.end())
        return;
    // The GTK window is gone already; release our record after this signal has finished.
    std::unique_ptr<Window> owned = std::move(*it);
    m_windows.erase(it);
    runtime::post_to_main([dead = owned.release()] { delete dead; });
    if (m_windows.empty())
        exit(m_exit_code);
}

void App::exit(int code)
{
    m_exit_code = code;
    if (!m_quitting) {
        m_quitting = true;
        if (gtk_main_level() > 0)
            gtk_main_quit();
    }
}

void App::restart()
{
    m_restart = true;
    exit(0);
}

int App::run()
{
    // Windows and the setup hook come when the loop is ready, so nothing else can run before them:
    // no IPC call is dispatched until the setup hook has returned.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer data) -> gboolean {
            auto* app = static_cast<App*>(data);
            for (const auto& config : app->m_context.config.windows) {
                if (!config.create)
                    continue;
                auto created = app->create_window(config);
                if (!created.ok()) {
                    std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                        created.error().c_str());
                    end_web_helpers();
                    std::exit(1); // NOLINT(concurrency-mt-unsafe): ending the process here is the intent
                }
            }
            if (app->m_setup) {
                auto done = app->m_setup(*app);
                if (!done.ok()) {
                    std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                        done.error().c_str());
                    std::fflush(stderr);
                    end_web_helpers();
                    std::_Exit(1);
                }
            }
            app->m_set_up = true;
            base::log::debug(k_target, "application set up");
            return G_SOURCE_REMOVE;
        },
        this, nullptr);

    if (!m_quitting)
        gtk_main();
    end_web_helpers();
    if (m_restart)
        restart_process(m_options.args);
    return m_exit_code;
}

}
