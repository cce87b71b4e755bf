#include "platform/process.h"

#include "platform/fd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::process {

namespace {

struct Child {
    pid_t pid = 0;
    // Readable once the child has ended, whoever collects it; empty where pidfds are missing.
    Fd pidfd;
};

// The parent's id of a process, from /proc/<pid>/stat (its name, in parentheses, may hold blanks
// and parentheses itself, so the fields are read after the last ')').
pid_t parent_of(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos || close + 4 >= text.size())
        return -1;
    // ") S 1234 ..."
    return static_cast<pid_t>(std::strtol(text.c_str() + close + 4, nullptr, 10));
}

// A zombie, or gone: it holds no file any more.
bool has_ended(const Child& child)
{
    if (child.pidfd) {
        pollfd p { child.pidfd.get(), POLLIN, 0 };
        return ::poll(&p, 1, 0) != 0;
    }
    std::ifstream in("/proc/" + std::to_string(child.pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z';
}

std::vector<Child> children_named(const std::vector<std::string>& names)
{
    std::vector<Child> out;
    const pid_t self = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return out;
    while (dirent* entry = ::readdir(proc)) {
        std::string pid = entry->d_name;
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (parent_of(pid) != self)
            continue;
        char target[4096];
        ssize_t n = ::readlink(("/proc/" + pid + "/exe").c_str(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        std::string exe(target, static_cast<std::size_t>(n));
        // A program replaced on disk while it runs (a package upgrade) is named "... (deleted)".
        constexpr std::string_view deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.resize(exe.size() - deleted.size());
        std::string name = exe.substr(exe.rfind('/') + 1);
        if (std::find(names.begin(), names.end(), name) == names.end())
            continue;
        Child child;
        child.pid = static_cast<pid_t>(std::strtol(pid.c_str(), nullptr, 10));
        // (glibc 2.36's <sys/pidfd.h> lacks C linkage for C++, hence the raw system call.)
        child.pidfd = Fd(static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0)));
        out.push_back(std::move(child));
    }
    ::closedir(proc);
    return out;
}

// Through the pidfd where there is one, so the signal can never reach a later process that took
// the id of a child collected meanwhile.
void send(const Child& child, int signal)
{
    if (child.pidfd)
        (void)::syscall(SYS_pidfd_send_signal, child.pidfd.get(), signal, nullptr, 0);
    else
        (void)::kill(child.pid, signal);
}

// Waits until every child has ended or `within` has passed; answers whether all have.
bool wait_for_end(const std::vector<Child>& children, std::chrono::milliseconds within)
{
    auto deadline = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (std::all_of(children.begin(), children.end(), has_ended))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(5000);
    }
}

}

std::size_t end_children_named(const std::vector<std::string>& names, std::chrono::milliseconds grace)
{
    std::vector<Child> children = children_named(names);
    for (const auto& child : children)
        send(child, SIGTERM);
    if (!wait_for_end(children, grace)) {
        for (const auto& child : children)
            if (!has_ended(child))
                send(child, SIGKILL);
        // A killed process ends as soon as the system has taken its memory back.
        (void)wait_for_end(children, std::chrono::seconds(10));
    }
    return children.size();
}

}
