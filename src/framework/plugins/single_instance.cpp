/*
 * Keeps one running instance per application identifier, using a lock file and a socket beside it.
 * before_display() tries the lock: the process that gets it begins to listen, while a later start
 * sends its arguments and working directory as JSON and exits. start() then hands the listener to
 * a detached thread, which posts the handler to the main thread for each message. A setup failure
 * does not stop the program; its text waits in m_disabled until start() logs it.
 */
#include "framework/plugins/single_instance.h"

#include "base/log.h"
#include "base/os_error.h"
#include "framework/app.h"
#include "framework/runtime.h"

#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/instance_channel.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace framework::plugins {

namespace {

namespace instance = platform::instance;

constexpr std::string_view k_target = "halvorn_lib::framework::single_instance";
constexpr std::size_t k_max_message = 1 << 20;
constexpr std::chrono::milliseconds k_io_timeout { 2000 };

std::string os_error(const char* what, const base::Error& e)
{
    return std::string(what) + ": " + base::os_error_message(e.code);
}

// The second start: hand over and end.
[[noreturn]] void hand_over(const InstancePaths& paths, const std::vector<std::string>& args)
{
    // Arguments and paths need not be UTF-8, and the default strict dump would throw on them; with
    // `replace`, ill-formed bytes become U+FFFD.
    std::string message = nlohmann::json { { "args", args }, { "cwd", platform::folders::current_dir() } }.dump(-1, ' ',
        false, nlohmann::json::error_handler_t::replace);

    if (auto channel = instance::connect(paths.socket); channel.ok()) {
        channel->send_all(message, k_io_timeout);
        channel->end_sending();
        (void)channel->receive(0, k_io_timeout); // the acknowledgement
    } else {
        std::fprintf(stderr, "another instance is running but cannot be reached: %s\n",
            base::os_error_message(channel.failure().code).c_str());
    }
    // Reached after a failed connection too, so a second start never runs on beside the first.
    std::exit(0); // NOLINT(concurrency-mt-unsafe): ending the process here is the intent
}

// Serves one connection at a time on its own thread. `app` and `handler` are borrowed and must
// outlive it; a failed accept ends the loop.
void serve(App* app, instance::Listener listener, SecondInstanceHandler* handler)
{
    for (;;) {
        auto channel = listener.accept();
        if (!channel.ok()) {
            base::log::error(k_target, os_error("accepting a second start failed", channel.failure()));
            return;
        }
        if (!channel->peer_is_same_user()) {
            base::log::warn(k_target, "ignored a hand-over from another user");
            continue;
        }
        std::string message = channel->receive(k_max_message, k_io_timeout);
        // Answered before parsing, so the second start need not wait for the handler.
        channel->send_all("k", std::chrono::milliseconds(0));

        std::vector<std::string> args;
        std::string cwd;
        // With exceptions off, bad JSON gives a discarded value and the handler still runs, with
        // empty values. {"args":["a",1]} yields the one argument "a" and an empty cwd.
        auto parsed = nlohmann::json::parse(message, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) {
            if (auto a = parsed.find("args"); a != parsed.end() && a->is_array())
                for (const auto& item : *a)
                    if (item.is_string())
                        args.push_back(item.get<std::string>());
            if (auto c = parsed.find("cwd"); c != parsed.end() && c->is_string())
                cwd = c->get<std::string>();
        }
        base::log::debug(k_target, "a second start handed over");
        // The handler runs on the main thread, not here; `mutable` lets the captured strings be
        // moved into it.
        runtime::post_to_main([app, handler, args = std::move(args), cwd = std::move(cwd)]() mutable {
            (*handler)(*app, std::move(args), std::move(cwd));
        });
    }
}

}

base::Result<InstancePaths> instance_paths(const App& app)
{
    std::filesystem::path dir;
    // The data folder is only the fallback; its failure is returned to the caller. Identifier
    // "a.b" gives "a.b.lock" and "a.b.sock" in the chosen folder.
    if (auto runtime = platform::folders::runtime_dir())
        dir = *runtime;
    else
        dir = TRY(app.app_data_dir());
    const std::string& id = app.context().config.identifier;
    return InstancePaths { dir / (id + ".lock"), dir / (id + ".sock") };
}

base::Result<void> SingleInstancePlugin::before_display(App& app)
{
    // The logging plug-in has not started yet: failures are kept and logged by start().
    auto paths = instance_paths(app);
    if (!paths.ok()) {
        m_disabled = "single instance disabled: " + paths.error();
        return {};
    }
    // A folder that cannot be made shows as the lock that cannot be opened.
    (void)platform::file_io::create_folders(paths->lock.parent_path());

    auto lock = instance::take_lock(paths->lock);
    if (!lock.ok()) {
        m_disabled = os_error(lock.failure().syscall == std::string_view("open")
                ? "single instance disabled: cannot open the lock"
                : "single instance disabled: cannot take the lock",
            lock.failure());
        return {};
    }
    // hand_over() does not return, so only the process that got the lock goes on to listen.
    if (*lock == instance::Lock::HeldByAnother)
        hand_over(*paths, app.options().args);

    // Listening right after taking the lock keeps short the time in which a later start finds
    // the lock taken but nobody to hand over to; connections wait in the backlog until start()
    // serves them.
    if (!instance::socket_path_fits(paths->socket)) {
        m_disabled = "single instance: the socket path is too long: " + paths->socket.string();
        return {};
    }
    auto listener = instance::listen(paths->socket);
    if (!listener.ok()) {
        m_disabled = os_error("single instance: cannot listen for second starts", listener.failure());
        return {};
    }
    m_listener = std::make_unique<instance::Listener>(std::move(*listener));
    return {};
}

base::Result<void> SingleInstancePlugin::start(App& app)
{
    // No listener means before_display() gave up early, and each of those exits set m_disabled.
    if (!m_listener) {
        base::log::error(k_target, m_disabled);
        return {};
    }
    // The thread takes over the listener but only points to m_handler, which stays in the plug-in.
    std::thread(serve, &app, std::move(*m_listener), &m_handler).detach();
    m_listener.reset();
    return {};
}

}
