// cmd_exec against real child processes.
#include "utils/common/cmd_exec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using utils::common::cmd_exec;

namespace {

// The folder of the helper programs comes from the build. The cases script the child through its
// arguments: text for either stream, raw bytes in hex, an exit code or a delay.
const std::string HELPERS = SYSTEM_HELPERS;
const std::string CHILD = HELPERS + "/child";

// Sets PATH for one scope.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value)
    {
        // The text is copied before setenv, because the pointer from getenv may no longer be valid
        // once the variable is changed.
        if (const char* old = std::getenv("PATH"))
            m_old = old;
        setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() { setenv("PATH", m_old.c_str(), 1); }

private:
    std::string m_old;
};

}

// Output decides the result, not the exit code: a child that exits with 2 after printing "x" is a
// success, and one that exits with 0 in silence is an error. The error stream counts only when
// standard output is empty.
TEST(CmdExec, AnswersOutputThenErrorOutput)
{
    // text is the expected value when ok is true and the expected error message when it is false.
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::uint64_t wait;
        bool ok;
        std::string text;
    };
    // In the hex case D6, D0 and CE each start a two-byte sequence that the next byte does not
    // continue, so each becomes its own U+FFFD, and 41 is kept as "A". The largest wait checks
    // that working out the deadline does not overflow into an immediate timeout.
    const Case cases[] = {
        { "stdout", CHILD, { "out=done\r\n" }, 10, true, "done\r\n" },
        { "stderr alone is a success", CHILD, { "err=warn" }, 10, true, "warn" },
        { "both: stdout only", CHILD, { "err=e", "out=o" }, 10, true, "o" },
        { "failing exit with output", CHILD, { "out=x", "exit=2" }, 10, true, "x" },
        { "silent success", CHILD, {}, 10, false, "命令无任何输出" },
        { "silent failure", CHILD, { "exit=1" }, 10, false, "命令无任何输出" },
        { "invalid bytes become U+FFFD", CHILD, { "outx=d6d0ce41" }, 10, true, "\uFFFD\uFFFD\uFFFDA" },
        { "invalid stderr too", CHILD, { "errx=41ff" }, 10, true, "A\uFFFD" },
        { "zero wait", CHILD, { "sleep=300", "out=late" }, 0, false, "命令执行超时" },
        { "wait beyond the clock", CHILD, { "out=y" }, UINT64_MAX, true, "y" },
        { "missing full path", "/nonexistent/tool", {}, 0, false,
            "命令执行失败: No such file or directory (os error 2)" },
        { "bare name not found", "halvorn-no-such-tool", {}, 0, false, "命令执行失败: program not found" },
        { "empty program", "", {}, 0, false, "命令执行失败: program path has no file name" },
        { "program ends with a separator", "/usr/bin/", {}, 0, false, "命令执行失败: program path has no file name" },
        { "NUL in an argument", CHILD, { std::string("a\0b", 3) }, 10, false,
            "命令执行失败: nul byte found in provided data" },
        { "NUL in the program", std::string("/bin/sh\0x", 9), {}, 10, false,
            "命令执行失败: nul byte found in provided data" },
        { "arguments kept apart", HELPERS + "/print_args", { "a b", "" }, 10, true, "<a b>\n<>\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = cmd_exec(c.program, c.args, true, c.wait);
        // Must stop the case on a mismatch, since the next line picks value() or error() by the
        // expected outcome.
        ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? r.value() : r.error());
        EXPECT_EQ(c.ok ? r.value() : r.error(), c.text);
    }
}

TEST(CmdExec, BareNamesAreLookedUpOnPathWithExeAdded)
{
    auto dir = std::filesystem::temp_directory_path() / ("cmd-exec-path-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The same child under two names: one found only by adding ".exe", the other only under its
    // bare name.
    std::filesystem::copy_file(CHILD, dir / "tool.exe", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(CHILD, dir / "plain", std::filesystem::copy_options::overwrite_existing);
    {
        // The two leading colons make empty entries, which must be passed over without ending the
        // search before the real folder.
        ScopedPath path("::" + dir.string());
        auto named = cmd_exec("plain", { "out=1" }, false, 10);
        ASSERT_TRUE(named.ok()) << named.error();
        EXPECT_EQ(named.value(), "1");
        auto with_exe = cmd_exec("tool", { "out=2" }, false, 10);
        ASSERT_TRUE(with_exe.ok()) << with_exe.error();
        EXPECT_EQ(with_exe.value(), "2");
        // A name with an extension gets no ".exe".
        auto dotted = cmd_exec("tool.bat", {}, false, 10);
        ASSERT_FALSE(dotted.ok());
        EXPECT_EQ(dotted.error(), "命令执行失败: program not found");
    }
    // The current folder is not searched, even through an empty PATH entry.
    auto cwd = std::filesystem::current_path();
    // The current folder now holds "plain", so a search that took the empty entries for the
    // current folder would find it.
    std::filesystem::current_path(dir);
    {
        ScopedPath path(":");
        auto r = cmd_exec("plain", { "out=1" }, false, 10);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "命令执行失败: program not found");
    }
    // The current folder is shared by the whole process, and it must be left before it is deleted.
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}
