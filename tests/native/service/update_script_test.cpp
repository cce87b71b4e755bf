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

// Reads in binary mode so that line ends stay as written. A file that cannot be opened yields an
// empty string, so a missing script or fixture shows up as a mismatch in the comparison, not as an
// error here.
std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

const fs::path FIXTURES = fs::path(HALVORN_FIXTURES) / "system";

// The process id in the name keeps parallel runs apart, and removing the folder first clears what
// an aborted run with the same id may have left. Callers delete the folder themselves at the end
// of the test.
fs::path fresh_dir(const std::string& name)
{
    auto dir = fs::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Counts lines from 1 and needs a text with at least that many lines. For a last line without a
// newline, the search gives npos and substr runs to the end. A carriage return would stay in the
// result, so the exact comparisons also require bare newlines.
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
    // The update path mixes both separators on purpose, so the golden file also covers their
    // conversion to backslashes.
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

TEST(UpdateScript, WritesTheBatchFileForEveryWindowsPath)
{
    // What the front end passes on Windows, and what a Windows path may hold: the batch lines keep
    // every character, "%" written "%%" so the interpreter reads it as itself.
    struct Case {
        std::string update, run;
        std::string line3, line9, line10;
    };
    const Case cases[] = {
        { "C:\\Users\\Ann\\AppData\\Roaming\\HALVORN.KAV\\halvorn_kav.exe", "C:\\Apps\\halvorn_kav.exe",
            "tasklist /fi \"PID eq 9\" | findstr /i \"halvorn_kav.exe\" >nul",
            "move /Y \"C:\\Users\\Ann\\AppData\\Roaming\\HALVORN.KAV\\halvorn_kav.exe\" \"C:\\Apps\\halvorn_kav.exe\"",
            "start \"\" \"C:\\Apps\\halvorn_kav.exe\"" },
        { "C:/Users\\Ann/new.exe", "D:\\Tools/kav\\halvorn_kav.exe", // mixed separators
            "tasklist /fi \"PID eq 9\" | findstr /i \"halvorn_kav.exe\" >nul",
            "move /Y \"C:\\Users\\Ann\\new.exe\" \"D:\\Tools\\kav\\halvorn_kav.exe\"",
            "start \"\" \"D:\\Tools\\kav\\halvorn_kav.exe\"" },
        { "C:\\new.exe", "C:\\Apps\\", // a trailing backslash: the name is empty
            "tasklist /fi \"PID eq 9\" | findstr /i \"\" >nul", "move /Y \"C:\\new.exe\" \"C:\\Apps\\\"",
            "start \"\" \"C:\\Apps\\\"" },
        { "C:\\100% new\\%TEMP%.exe", "C:\\Apps\\50%off.exe",
            "tasklist /fi \"PID eq 9\" | findstr /i \"50%%off.exe\" >nul",
            "move /Y \"C:\\100%% new\\%%TEMP%%.exe\" \"C:\\Apps\\50%%off.exe\"",
            "start \"\" \"C:\\Apps\\50%%off.exe\"" },
        { "C:\\$new\\a$(id).exe", "C:\\Apps\\$kav.exe", "tasklist /fi \"PID eq 9\" | findstr /i \"$kav.exe\" >nul",
            "move /Y \"C:\\$new\\a$(id).exe\" \"C:\\Apps\\$kav.exe\"", "start \"\" \"C:\\Apps\\$kav.exe\"" },
        { "C:\\Ann's files\\new.exe", "C:\\O'Neil\\kav.exe", "tasklist /fi \"PID eq 9\" | findstr /i \"kav.exe\" >nul",
            "move /Y \"C:\\Ann's files\\new.exe\" \"C:\\O'Neil\\kav.exe\"", "start \"\" \"C:\\O'Neil\\kav.exe\"" },
        { "C:\\Program Files\\new build.exe", "C:\\Program Files\\HALVORN KAV\\halvorn kav.exe",
            "tasklist /fi \"PID eq 9\" | findstr /i \"halvorn kav.exe\" >nul",
            "move /Y \"C:\\Program Files\\new build.exe\" \"C:\\Program Files\\HALVORN KAV\\halvorn kav.exe\"",
            "start \"\" \"C:\\Program Files\\HALVORN KAV\\halvorn kav.exe\"" },
        { "C:\\a&b^c!d\\u.exe", "C:\\x(1)\\r.exe", // quoted, these are plain characters
            "tasklist /fi \"PID eq 9\" | findstr /i \"r.exe\" >nul",
            "move /Y \"C:\\a&b^c!d\\u.exe\" \"C:\\x(1)\\r.exe\"", "start \"\" \"C:\\x(1)\\r.exe\"" },
    };
    auto dir = fresh_dir("update-windows");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update + " | " + c.run);
        // do_update takes the process id last, whereas the two script builders take it first. The
        // call only writes the scripts and starts nothing, so 9 need not belong to a real process.
        auto r = service::do_update(c.update, c.run, dir, 9);
        ASSERT_TRUE(r.ok()) << r.error();
        // All passes share one folder, so each read also shows that the script of the previous
        // pass was replaced.
        auto bat = slurp(dir / "update_replace.bat");
        EXPECT_EQ(line(bat, 3), c.line3);
        EXPECT_EQ(line(bat, 9), c.line9);
        EXPECT_EQ(line(bat, 10), c.line10);
        // The template's own "%" stay single.
        EXPECT_EQ(line(bat, 4), "if %ERRORLEVEL%==0 (");
        EXPECT_EQ(line(bat, 12), "del \"%~f0\"");
        // The shell script is written next to the batch file even when the paths have the Windows
        // form.
        EXPECT_TRUE(fs::exists(dir / "update_replace.sh"));
    }
    fs::remove_all(dir);
}

TEST(UpdateScript, RefusesOnlyWhatNoWindowsPathHolds)
{
    // The length 15 covers the ten characters of "C:\app.exe", the zero byte and ".bak"; without
    // it the string would stop at the zero byte and be an ordinary path.
    const std::string hostile[] = {
        "C:\\a\" & calc & \"", // ends the batch quoting
        "C:\\app\nrm -rf ~",   // a line of its own
        "C:\\app\r",
        std::string("C:\\app.exe\0.bak", 15),
    };
    auto dir = fresh_dir("update-refuse");
    for (const auto& path : hostile) {
        // Each refused path is tried once as the update and once as the run path, with a valid
        // partner, so a check of just one argument would fail here. The error names the refused
        // path.
        for (auto [update, run] : { std::pair { path, std::string("C:\\Apps\\halvorn_kav.exe") },
                 std::pair { std::string("C:\\new.exe"), path } }) {
            auto r = service::do_update(update, run, dir, 1);
            ASSERT_FALSE(r.ok()) << testing::PrintToString(path);
            EXPECT_EQ(r.error(), "更新路径包含不安全的字符: " + path);
        }
    }
    // The paths are checked before the first write, so a refusal leaves neither script behind.
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

TEST(UpdateScript, WritesBothScriptsReplacingOldOnes)
{
    auto dir = fresh_dir("update-write");
    // The old file is long, so that any of its bytes surviving behind the new text would break the
    // exact comparison below.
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
    // The script is readable, writable and executable for its owner and closed to everyone else.
    // fs::status follows links, which is why the symlink check comes first.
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
    // The target folder is not created on demand; a missing one comes back as the system's own
    // error text behind the prefix.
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
    // The helper program stands in for the installed application, in a folder with a space in its
    // name so that the script's quoting is exercised too.
    fs::copy_file(SYSTEM_HELPERS "/child", program);
    std::ofstream(build) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    // The new build has no execute bit, so the script cannot rely on the file being runnable
    // already.
    fs::permissions(build, fs::perms(0644));

    // The "running program": alive for a moment after the script starts.
    pid_t running = fork();
    ASSERT_GE(running, 0);
    // The helper has to outlive the 300 ms pause below. _exit is reached only when execl fails,
    // and it leaves the child without running the test program's exit handlers or flushing its
    // copied buffers.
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
    // The program must be reaped before the script is waited for: an ended child stays a zombie
    // until then, and its process id still exists for a script that watches it. The second waitpid
    // overwrites status, so the exit code checked next is the script's.
    waitpid(running, &status, 0);
    waitpid(script, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(fs::exists(build));
    // The path held a copy of the helper binary before; these nine characters show that the new
    // build now stands there.
    EXPECT_EQ(slurp(program).substr(0, 9), "#!/bin/sh");
    // The new build runs on its own, so its marker may appear after the script has ended. The loop
    // allows up to 200 times 10 ms, about two seconds.
    for (int i = 0; i < 200 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(marker)) << "the new build was not started";
    EXPECT_FALSE(fs::exists(dir / "update_replace.sh")) << "the script did not delete itself";
    fs::remove_all(dir);
}

TEST(UpdateScript, ShellScriptCarriesAnyFileNameThrough)
{
    // A folder name that the shell would read in every other quoting: the script must move and
    // start the files named, and run nothing the name spells.
    auto dir = fresh_dir("update-names");
    // Each embedded command creates a file when executed: "dollar" through $(...), "tick" through
    // backquotes and "semi" after the semicolon. The single quote would end a simple single-quoted
    // string, and the newline would split the command line. There is no slash, so all of this is
    // one folder name.
    const std::string nasty = "it's $(touch dollar) `touch tick` \\ \"q\" %x% ;touch semi\nline";
    fs::create_directories(dir / nasty);
    const fs::path program = dir / nasty / "halvorn 'kav'";
    const fs::path build = dir / nasty / "new $HOME";
    const fs::path marker = dir / "restarted";
    std::ofstream(program) << "old";
    std::ofstream(build) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";

    // The program has already ended: an id no process holds.
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        _exit(0);
    int status = 0;
    waitpid(gone, &status, 0);
    // The batch form refuses the double quote and the line break; the shell form takes any name.
    auto text = service::build_shell_script(static_cast<std::uint32_t>(gone), build.string(), program.string());
    ASSERT_TRUE(text.ok()) << text.error();
    std::ofstream(dir / "update_replace.sh") << *text;

    pid_t script = fork();
    ASSERT_GE(script, 0);
    if (script == 0) {
        // The embedded touch commands use relative names, so the script has to run inside this
        // folder for the checks below to find what they would create. Exit code 126 marks a failed
        // chdir and 127 a failed exec; either one fails the status check.
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        execl("/bin/sh", "sh", (dir / "update_replace.sh").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    waitpid(script, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(fs::exists(build));
    EXPECT_EQ(slurp(program).substr(0, 9), "#!/bin/sh");
    for (int i = 0; i < 200 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(marker)) << "the new build was not started";
    for (const char* made : { "dollar", "tick", "semi" })
        EXPECT_FALSE(fs::exists(dir / made)) << made << ": the name ran as a command";
    fs::remove_all(dir);
}
