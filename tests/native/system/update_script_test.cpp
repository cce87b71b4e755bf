// The replacement scripts: golden bytes, refusal of paths that would turn into commands, the write,
// and one real run of the POSIX script.
#include "service/update_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

const fs::path FIXTURES = fs::path(HALVORN_FIXTURES) / "system";

fs::path fresh_dir(const std::string& name)
{
    auto dir = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string line(const std::string& text, int number)
{
    std::size_t start = 0;
    for (int i = 1; i < number; ++i)
        start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

}

TEST(BatchScript, MatchesTheTemplateByteForByte)
{
    auto s = service::build_batch_script(4242, "C:/Users/Ann Lee/AppData\\Roaming/HALVORN.KAV/halvorn_kav.exe",
        "C:\\Apps\\halvorn_kav.exe");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s.value(), slurp(FIXTURES / "update_replace.bat"));
}

TEST(BatchScript, PlaceholderRules)
{
    struct Case {
        std::string update, run;
        std::string line3, line9, line10;
    };
    const Case cases[] = {
        { "C:\\u.exe", "C:/Apps/halvorn_kav.exe", // forward slashes: the whole text is the name
            "tasklist /fi \"PID eq 7\" | findstr /i \"C:/Apps/halvorn_kav.exe\" >nul",
            "move /Y \"C:\\u.exe\" \"C:\\Apps\\halvorn_kav.exe\"", "start \"\" \"C:\\Apps\\halvorn_kav.exe\"" },
        { "C://a\\\\b/c.exe", "C:\\Apps\\", // ends with a backslash: empty name; doubles stay doubled
            "tasklist /fi \"PID eq 7\" | findstr /i \"\" >nul", "move /Y \"C:\\\\a\\\\b\\c.exe\" \"C:\\Apps\\\"",
            "start \"\" \"C:\\Apps\\\"" },
        { "u", "run.exe", "tasklist /fi \"PID eq 7\" | findstr /i \"run.exe\" >nul", "move /Y \"u\" \"run.exe\"",
            "start \"\" \"run.exe\"" },
    };
    for (const auto& c : cases) {
        auto s = service::build_batch_script(7, c.update, c.run);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(line(*s, 3), c.line3);
        EXPECT_EQ(line(*s, 9), c.line9);
        EXPECT_EQ(line(*s, 10), c.line10);
    }
}

TEST(UpdateScript, RefusesPathsTheScriptsWouldInterpret)
{
    const std::string hostile[] = {
        "C:\\a\" & calc & \"",      // ends the batch quoting
        "C:\\%TEMP%\\x.exe",        // batch expansion
        "/opt/app$(id)",            // shell expansion
        "/opt/app`id`",
        "/opt/a\"; rm -rf ~; \"",
        "/opt/app\nrm -rf ~",       // a line of its own
        "/opt/app\r",
        "C:\\Apps\\app.exe",        // a backslash escapes in the shell script
    };
    auto dir = fresh_dir("update-refuse");
    for (const auto& path : hostile) {
        for (auto [update, run] : { std::pair { path, std::string("/opt/halvorn_kav") },
                 std::pair { std::string("/tmp/new"), path } }) {
            auto r = service::do_update(update, run, dir, 1);
            ASSERT_FALSE(r.ok()) << testing::PrintToString(path);
            EXPECT_EQ(r.error(), "更新路径包含不安全的字符: " + path);
        }
    }
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

TEST(UpdateScript, WritesBothScriptsReplacingOldOnes)
{
    auto dir = fresh_dir("update-write");
    std::ofstream(dir / "update_replace.bat") << std::string(5000, 'x');
    // A link planted under the script's name is replaced, never written through.
    std::ofstream(dir / "victim") << "keep";
    fs::create_symlink(dir / "victim", dir / "update_replace.sh");

    const std::string update = "/home/ann lee/.local/share/HALVORN.KAV/halvorn_kav";
    const std::string run = "/opt/halvorn kav/halvorn_kav";
    auto r = service::do_update(update, run, dir, 4242);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(slurp(dir / "update_replace.sh"), slurp(FIXTURES / "update_replace.sh"));
    EXPECT_EQ(slurp(dir / "update_replace.bat"), *service::build_batch_script(4242, update, run));
    EXPECT_EQ(slurp(dir / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(dir / "update_replace.sh"));
    EXPECT_EQ(fs::status(dir / "update_replace.sh").permissions() & fs::perms::all, fs::perms(0700));
    // Nothing but the two scripts and the planted file: no temporary file stays.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 3);

    // Paths are not tested for existence; the second call replaces the first in full.
    ASSERT_TRUE(service::do_update("/n", "/r", dir, 1).ok());
    EXPECT_EQ(slurp(dir / "update_replace.bat"), *service::build_batch_script(1, "/n", "/r"));
    fs::remove_all(dir);
}

TEST(UpdateScript, AFailedWriteIsAnError)
{
    auto r = service::do_update("/n", "/r", "/nonexistent/temp", 1);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "写入更新脚本失败: No such file or directory (os error 2)");
}

TEST(UpdateScript, ShellScriptReplacesAndRestartsTheProgramOnceItEnds)
{
    auto dir = fresh_dir("update-run");
    fs::create_directories(dir / "app dir");
    const fs::path program = dir / "app dir" / "halvorn_app";
    const fs::path build = dir / "new build";
    const fs::path marker = dir / "restarted";
    fs::copy_file(SYSTEM_HELPERS "/child", program);
    std::ofstream(build) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    fs::permissions(build, fs::perms(0644));

    // The "running program": alive for a moment after the script starts.
    pid_t running = fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        execl(program.c_str(), program.c_str(), "sleep=700", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(service::do_update(build.string(), program.string(), dir, static_cast<std::uint32_t>(running)).ok());

    pid_t script = fork();
    ASSERT_GE(script, 0);
    if (script == 0) {
        execl("/bin/sh", "sh", (dir / "update_replace.sh").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(300ms);
    // Still waiting for the program: nothing replaced yet.
    EXPECT_TRUE(fs::exists(build));
    int status = 0;
    waitpid(running, &status, 0);
    waitpid(script, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(fs::exists(build));
    EXPECT_EQ(slurp(program).substr(0, 9), "#!/bin/sh");
    for (int i = 0; i < 200 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(marker)) << "the new build was not started";
    EXPECT_FALSE(fs::exists(dir / "update_replace.sh")) << "the script did not delete itself";
    fs::remove_all(dir);
}
