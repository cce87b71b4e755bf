#include "framework/plugins/single_instance.h"

#include "base/log.h"
#include "base/os_error.h"
#include "framework/app.h"
#include "framework/runtime.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace framework::plugins {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::single_instance";
constexpr std::size_t k_max_message = 1 << 20;
constexpr int k_io_timeout_ms = 2000;

std::string os_error(const char* what)
{
    return std::string(what) + ": " + base::os_error_message(errno);
}

bool make_address(const std::filesystem::path& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.native().size());
    return true;
}

bool wait_for(int fd, short events)
{
    pollfd p { fd, events, 0 };
    int r;
    do
        r = ::poll(&p, 1, k_io_timeout_ms);
    while (r < 0 && errno == EINTR);
    return r > 0;
}

// The second start: hand over and end.
[[noreturn]] void hand_over(const InstancePaths& paths, const std::vector<std::string>& args)
{
    std::string cwd;
    if (char* c = ::getcwd(nullptr, 0)) {
        cwd = c;
        std::free(c);
    }
    std::string message = nlohmann::json { { "args", args }, { "cwd", cwd } }.dump(-1, ' ', false,
        nlohmann::json::error_handler_t::replace);

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    if (fd >= 0 && make_address(paths.socket, addr) && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        std::size_t sent = 0;
        while (sent < message.size() && wait_for(fd, POLLOUT)) {
            ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char ack;
        if (wait_for(fd, POLLIN))
            (void)!::recv(fd, &ack, 1, 0);
    } else {
        std::fprintf(stderr, "another instance is running but cannot be reached: %s\n", base::os_error_message(errno).c_str());
    }
    if (fd >= 0)
        ::close(fd);
    std::exit(0); // NOLINT(concurrency-mt-unsafe): ending the process here is the intent
}

void serve(App* app, int listener, SecondInstanceHandler* handler)
{
    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            base::log::error(k_target, os_error("accepting a second start failed"));
            return;
        }
        ucred peer {};
        socklen_t len = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
            base::log::warn(k_target, "ignored a hand-over from another user");
            ::close(fd);
            continue;
        }
        std::string message;
        char buffer[4096];
        while (message.size() <= k_max_message && wait_for(fd, POLLIN)) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            message.append(buffer, static_cast<std::size_t>(n));
        }
        (void)!::send(fd, "k", 1, MSG_NOSIGNAL);
        ::close(fd);

        std::vector<std::string> args;
        std::string cwd;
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
        runtime::post_to_main([app, handler, args = std::move(args), cwd = std::move(cwd)]() mutable {
            (*handler)(*app, std::move(args), std::move(cwd));
        });
    }
}

}

base::Result<InstancePaths> instance_paths(const App& app)
{
    std::filesystem::path dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        dir = runtime;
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
    std::error_code ec;
    std::filesystem::create_directories(paths->lock.parent_path(), ec);

    int lock = ::open(paths->lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        m_disabled = os_error("single instance disabled: cannot open the lock");
        return {};
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            hand_over(*paths, app.options().args);
        m_disabled = os_error("single instance disabled: cannot take the lock");
        ::close(lock);
        return {};
    }
    // The lock stays held until the process ends; its descriptor is never closed.

    // Listening right after taking the lock keeps short the time in which a later start finds
    // the lock taken but nobody to hand over to; connections wait in the backlog until start()
    // serves them.
    sockaddr_un addr;
    if (!make_address(paths->socket, addr)) {
        m_disabled = "single instance: the socket path is too long: " + paths->socket.string();
        return {};
    }
    ::unlink(paths->socket.c_str()); // left by a process that died; we hold the lock, so it is stale
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    mode_t old_mask = ::umask(0077);
    bool bound = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(old_mask);
    if (!bound || ::listen(listener, 8) != 0) {
        m_disabled = os_error("single instance: cannot listen for second starts");
        if (listener >= 0)
            ::close(listener);
        return {};
    }
    m_listener = listener;
    return {};
}

base::Result<void> SingleInstancePlugin::start(App& app)
{
    if (m_listener < 0) {
        base::log::error(k_target, m_disabled);
        return {};
    }
    std::thread(serve, &app, m_listener, &m_handler).detach();
    return {};
}

}
