// The external-command runner against real child processes.
#include "platform/process.h"
#include "utils/cmd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using utils::cmd::execute_win_cmd;

namespace {

const std::string CHILD = std::string(SYSTEM_HELPERS) + "/child";

std::filesystem::path scratch_dir()
{
    // The process id keeps test programs that run at the same time out of each other's files. An
    // existing folder is accepted, so files from an earlier call may still be in it.
    auto dir = std::filesystem::temp_directory_path() / ("system-runner-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// 'R', 'S', 'Z', ... for a live process; '\0' when no process of that id exists any more.
char process_state(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return '\0';
    // The program name stands in parentheses and may itself hold spaces or a ')', so the last one
    // is the safe mark. In "42 (a) b) S 1" it is at index 8, and the state 'S' at index 10.
    auto close = line.rfind(')');
    // A line too short to hold a state gives '?', which keeps an unreadable state apart from '\0',
    // a process that is gone.
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

long wait_for_pid_file(const std::filesystem::path& file)
{
    // Up to 500 tries with 10 ms between them, about 5 seconds. The file is opened anew each time,
    // since the child may not have created or filled it yet.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(file);
        long pid = 0;
        if (in >> pid && pid > 0)
            return pid;
        std::this_thread::sleep_for(10ms);
    }
    // No child has process id 0, so callers can take it as failure.
    return 0;
}

template<typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 10s)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last look after the deadline counts a condition that came true during the final sleep,
    // and gives a zero limit one check.
    return pred();
}

}

TEST(ExecuteWinCmd, DecidesTheResultFromTheOutputs)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool ok;
        std::string text;
    };
    // The hex cases fix the index and the length in the error text. 6162ff is "ab" and then a bad
    // byte at index 2; 61e4b8 breaks off inside a three-byte character that begins at index 1; in
    // e4b8ff two good bytes are followed by one that cannot continue them.
    const Case cases[] = {
        { "stdout wins over a failing exit", { "out=abc", "exit=3" }, true, "abc" },
        { "stderr alone is the error text", { "err=err" }, false, "err" },
        { "nothing written", {}, false, "命令无任何输出" },
        { "nothing written, failing exit", { "exit=7" }, false, "命令无任何输出" },
        { "a lone line break is output", { "out=\n" }, true, "\n" },
        { "white space is not trimmed", { "out=  x \r\n" }, true, "  x \r\n" },
        { "stdout wins over bad stderr", { "out=ok", "errx=ff" }, true, "ok" },
        { "both written: only stdout", { "out=o", "err=e" }, true, "o" },
        { "invalid byte in stdout", { "outx=6162ff" }, false,
            "无法解析 stdout: invalid utf-8 sequence of 1 bytes from index 2" },
        { "stdout ends inside a sequence", { "outx=61e4b8" }, false,
            "无法解析 stdout: incomplete utf-8 byte sequence from index 1" },
        { "invalid byte in stderr", { "errx=e4b8ff" }, false,
            "无法解析 stderr: invalid utf-8 sequence of 2 bytes from index 0" },
        { "CJK passes through", { "out=中文" }, true, "中文" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = execute_win_cmd(CHILD, c.args, true, 10s);
        // This has to stop the test on a mismatch, because the next line picks value() or error()
        // by the expected outcome.
        ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? r.value() : r.error());
        EXPECT_EQ(c.ok ? r.value() : r.error(), c.text);
    }
}

TEST(ExecuteWinCmd, MissingProgramIsAStartFailureEvenWithZeroTimeout)
{
    for (auto timeout : { 0ns, std::chrono::nanoseconds(5s) }) {
        auto start = std::chrono::steady_clock::now();
        auto r = execute_win_cmd("/nonexistent/winget.exe", { "search", "x" }, true, timeout);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "命令启动失败: No such file or directory (os error 2)");
        // Well below the 5 s time-out, so a failed start cannot have waited for it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    }
    // A bare name is searched on PATH only, never in the current folder.
    auto r = execute_win_cmd("halvorn-no-such-program", {}, false, 1s);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "命令启动失败: No such file or directory (os error 2)");
}

TEST(ExecuteWinCmd, BareNamesAreFoundOnPath)
{
    auto r = execute_win_cmd("sh", { "-c", "printf hi" }, true, 10s);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), "hi");
}

TEST(ExecuteWinCmd, ArgumentsArriveUnchanged)
{
    // Each of these would change if a shell or a joined command line came between. The helper puts
    // every argument in angle brackets, so the empty one still shows, as <>.
    std::vector<std::string> args = { "", "a b", "\"q\"", "back\\slash", "$HOME", "'; echo no", "中文" };
    auto r = execute_win_cmd(std::string(SYSTEM_HELPERS) + "/print_args", args, true, 10s);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), "<>\n<a b>\n<\"q\">\n<back\\slash>\n<$HOME>\n<'; echo no>\n<中文>\n");
}

TEST(ExecuteWinCmd, TimeoutLeavesTheChildRunningAndReapsItLater)
{
    auto dir = scratch_dir();
    auto pid_file = dir / "timeout.pid";
    auto done_file = dir / "timeout.done";
    // Files left by an earlier run would satisfy the waits below at once.
    std::filesystem::remove(pid_file);
    std::filesystem::remove(done_file);

    auto start = std::chrono::steady_clock::now();
    // The child writes after the time-out as well: it must not die on a closed pipe.
    auto r = execute_win_cmd(CHILD,
        { "pid=" + pid_file.string(), "out=early", "sleep=600", "out=late", "err=late", "touch=" + done_file.string() },
        true, 200ms);
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "命令执行超时");
    EXPECT_GE(elapsed, 200ms);
    // Less than the child's own 600 ms sleep, so the call cannot have returned by waiting for the
    // child to end.
    EXPECT_LT(elapsed, 550ms);

    long pid = wait_for_pid_file(pid_file);
    ASSERT_GT(pid, 0);
    // Read while the child should still be in its sleep; 'Z' or '\0' here would mean that the
    // time-out ended it.
    char state = process_state(pid);
    EXPECT_TRUE(state == 'S' || state == 'R') << "state " << state;

    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(done_file); }))
        << "the child did not live to the end of its work";
    // A zombie keeps its /proc entry until its parent collects it, so '\0' shows that the child
    // was reaped and not just that it exited.
    EXPECT_TRUE(eventually([&] { return process_state(pid) == '\0'; }))
        << "the child stays as a zombie (state " << process_state(pid) << ")";
}

TEST(ExecuteWinCmd, ZeroTimeoutTimesOutAChildThatIsStillRunning)
{
    auto r = execute_win_cmd(CHILD, { "sleep=300", "out=x" }, true, 0ns);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "命令执行超时");
}

TEST(ExecuteWinCmd, HugeTimeoutMeansNoTimeout)
{
    // Added to the current time this overflows a signed nanosecond count, and a deadline computed
    // that way could lie in the past.
    auto r = execute_win_cmd(CHILD, { "out=fine" }, true, std::chrono::nanoseconds::max());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), "fine");
}

TEST(RunCaptured, DrainsBothPipesAtOnce)
{
    // 1 MiB for each stream, far more than a pipe holds by default. Reading one stream to its end
    // before the other would leave the child blocked on a full pipe.
    constexpr long SIZE = 1 << 20;
    auto r = platform::process::run_captured(CHILD, { "both=" + std::to_string(SIZE) }, { 30, 0 });
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->completion, platform::process::Completion::Finished);
    EXPECT_EQ(r->out.size(), static_cast<std::size_t>(SIZE));
    EXPECT_EQ(r->err.size(), static_cast<std::size_t>(SIZE));
    EXPECT_EQ(r->out.find_first_not_of('x'), std::string::npos);
}

TEST(RunCaptured, ChildGetsNullInputAndNoStrayDescriptors)
{
    // stdin at end-of-file at once, and only descriptors 0, 1, 2 (plus the one `ls` opens) exist.
    auto r = platform::process::run_captured("/bin/sh", { "-c", "cat; ls /proc/self/fd | sort -n | tr '\\n' ' '" },
        { 10, 0 });
    ASSERT_TRUE(r.ok()) << r.error();
    // An inherited descriptor would add a number here. The space at the end is the last line
    // break, turned by tr.
    EXPECT_EQ(r->out, "0 1 2 3 ");
}

TEST(RunCaptured, ManyRunsAtOnce)
{
    std::vector<std::thread> threads;
    // The threads count successes and leave the check to the main thread, after the joins.
    std::atomic<int> good { 0 };
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) {
                // Each run has its own text, such as "32" for i = 3 and k = 2, so output that
                // strays between runs is noticed.
                auto r = execute_win_cmd(CHILD, { "out=" + std::to_string(i * 10 + k) }, true, 10s);
                if (r.ok() && r.value() == std::to_string(i * 10 + k))
                    ++good;
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 40);
}
