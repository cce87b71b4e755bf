// Ending the program's helper children by name: real processes, real signals.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A direct child running `argv`, with SIGTERM ignored when `deaf` (an ignored signal stays ignored
// across exec, as in a helper that does not listen to it).
pid_t start(std::vector<const char*> argv, bool deaf = false)
{
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (deaf)
            ::signal(SIGTERM, SIG_IGN);
        ::execv(argv[0], const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    return pid;
}

// The child's end as waitpid reports it: the signal that ended it, 0 for another end, -1 while it
// runs.
int ending_signal(pid_t pid)
{
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == 0)
        return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

bool started(pid_t pid, const std::string& name)
{
    // Wait until exec has replaced the fork's image, so the child carries its program's name.
    for (int i = 0; i < 2000; ++i) {
        char target[4096];
        ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)).ends_with("/" + name))
            return true;
        ::usleep(1000);
    }
    return false;
}

}

TEST(EndChildrenNamed, EndsTheNamedChildrenAndLeavesTheOthers)
{
    pid_t listens = start({ "/bin/sleep", "600" });
    pid_t deaf = start({ "/bin/sleep", "601" }, true);
    pid_t other = start({ "/usr/bin/tail", "-f", "/dev/null" });
    ASSERT_TRUE(started(listens, "sleep"));
    ASSERT_TRUE(started(deaf, "sleep"));
    ASSERT_TRUE(started(other, "tail"));

    EXPECT_EQ(platform::process::end_children_named({ "WebKitWebProcess", "sleep" }, 300ms), 2u);
    // Both have ended by the time it answers: one asked, the one that does not listen killed.
    EXPECT_EQ(ending_signal(listens), SIGTERM);
    EXPECT_EQ(ending_signal(deaf), SIGKILL);
    EXPECT_EQ(ending_signal(other), -1);

    EXPECT_EQ(platform::process::end_children_named({ "sleep" }, 300ms), 0u);
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
}
