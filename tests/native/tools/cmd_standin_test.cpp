// The cmd.exe stand-in: the two delete commands the program stores are carried out; every other
// command line is refused with an error and leaves the disk as it was.
#ifdef CMD_STANDIN
#include "utils/common/cmd_exec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

extern char** environ;

namespace {

struct Outcome {
    int exit = -1;
    std::string out;
    std::string err;
};

std::string read_all(int fd)
{
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Runs the stand-in with `args` and answers its exit status and both outputs (small, so reading
// one pipe after the other cannot block).
Outcome run_standin(const std::vector<std::string>& args)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<std::string> argv_text { CMD_STANDIN };
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int started = posix_spawn(&pid, CMD_STANDIN, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    Outcome o;
    o.out = read_all(out[0]);
    o.err = read_all(err[0]);
    if (started != 0)
        return o;
    int status = 0;
    waitpid(pid, &status, 0);
    o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

void write_file(const fs::path& p, const std::string& text = "x")
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// Everything under `root`: relative path and kind (file, folder, link).
std::map<std::string, char> listing(const fs::path& root)
{
    std::map<std::string, char> seen;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        char kind = e.is_symlink() ? 'l' : e.is_directory() ? 'd' : 'f';
        seen[fs::relative(e.path(), root).string()] = kind;
    }
    return seen;
}

// A user's install folder with a portable program, an extracted one (holding a link that leads
// out of it), and a folder outside that nothing may reach.
class CmdStandin : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("cmd-standin-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        apps = m_root / "software";
        outside = m_root / "outside";
        write_file(outside / "keep.txt");
        write_file(apps / "Pub.App.exe");
        write_file(apps / "my tools" / "R&D tool.exe");
        write_file(apps / "Pub.Zip" / "bin" / "zip.exe");
        write_file(apps / "other.txt");
        fs::create_directory_symlink(outside, apps / "Pub.Zip" / "data");
        fs::create_directory_symlink(outside, apps / "linked");
        fs::create_directory_symlink(outside, apps / "linked2");
        write_file(outside / "sub" / "deep.txt");
        fs::create_symlink(apps / "other.txt", apps / "file-link");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path m_root;
    fs::path apps;
    fs::path outside;
};

}

TEST_F(CmdStandin, CarriesOutTheTwoStoredCommands)
{
    struct Case {
        const char* what;
        std::string command;
        fs::path gone;
    };
    const Case cases[] = {
        { "a portable program", "del /f /q \"" + (apps / "Pub.App.exe").string() + "\"", apps / "Pub.App.exe" },
        { "blanks and & are part of the quoted name",
            "del /f /q \"" + (apps / "my tools" / "R&D tool.exe").string() + "\"", apps / "my tools" / "R&D tool.exe" },
        { "an extracted folder", "rmdir /s /q \"" + (apps / "Pub.Zip").string() + "\"", apps / "Pub.Zip" },
        // A link to a folder goes itself, as a junction does on Windows; with a trailing slash too,
        // which made lstat follow it and emptied the folder it led to.
        { "a link to a folder", "rmdir /s /q \"" + (apps / "linked").string() + "\"", apps / "linked" },
        { "a link to a folder, trailing slash", "rmdir /s /q \"" + (apps / "linked2").string() + "/\"",
            apps / "linked2" },
        { "a folder, trailing slashes", "rmdir /s /q \"" + (apps / "my tools").string() + "//\"", apps / "my tools" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = run_standin({ "/C", c.command });
        EXPECT_EQ(o.exit, 0);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "");
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.gone)));
    }
    // The links went themselves; what they led to stays.
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_TRUE(fs::exists(outside / "sub" / "deep.txt"));
    EXPECT_TRUE(fs::exists(apps / "other.txt"));
}

TEST_F(CmdStandin, RefusesEverythingElseAndTouchesNothing)
{
    const std::string app = (apps / "Pub.App.exe").string();
    const std::string zip = (apps / "Pub.Zip").string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string unsupported = "cmd: unsupported command: ";
    auto refused = [&](const char* what, const std::string& command) {
        return Case { what, { "/C", command }, unsupported + command + "\n" };
    };
    const Case cases[] = {
        refused("a second command after &", "del /f /q \"" + app + "\" & rmdir /s /q \"" + zip + "\""),
        refused("another program after &", "del /f /q \"" + app + "\" & calc"),
        refused("a pipe", "del /f /q \"" + app + "\" | more"),
        refused("two paths", "del /f /q \"" + app + "\" \"" + (apps / "other.txt").string() + "\""),
        refused("unquoted", "del /f /q " + app),
        refused("quote left open", "del /f /q \"" + app),
        refused("blank after the quote", "del /f /q \"" + app + "\" "),
        refused("relative file", "del /f /q \"Pub.App.exe\""),
        refused("relative folder", "rmdir /s /q \"software/Pub.Zip\""),
        refused("a Windows path", "del /f /q \"C:\\apps\\Pub.App.exe\""),
        refused(".. out of the folder", "rmdir /s /q \"" + zip + "/../../outside\""),
        refused(".. at the end", "rmdir /s /q \"" + zip + "/..\""),
        refused("a . component", "del /f /q \"" + apps.string() + "/./Pub.App.exe\""),
        refused("the root", "rmdir /s /q \"/\""),
        refused("the root, twice", "rmdir /s /q \"//\""),
        refused("an empty path", "del /f /q \"\""),
        refused("a variable", "del /f /q \"%HOME%/Pub.App.exe\""),
        refused("a line break", "del /f /q \"" + app + "\"\r\nrmdir /s /q \"" + zip + "\""),
        refused("a control character in the path", "del /f /q \"" + app + "\x01\""),
        refused("other switches", "del /s /q \"" + app + "\""),
        refused("a switch missing", "rmdir /s \"" + zip + "\""),
        refused("another spelling", "DEL /F /Q \"" + app + "\""),
        refused("another verb", "rd /s /q \"" + zip + "\""),
        refused("a different program", "powershell -Command Remove-Item \"" + app + "\""),
        { "no command", { "/C" }, "cmd: unsupported command line\n" },
        { "an extra argument", { "/C", "del /f /q \"" + app + "\"", "extra" }, "cmd: unsupported command line\n" },
        { "the command split in arguments", { "/C", "del", "/f", "/q", "\"" + app + "\"" },
            "cmd: unsupported command line\n" },
        { "without /C", { "del /f /q \"" + app + "\"" }, "cmd: unsupported command line\n" },
        { "/K keeps a shell", { "/K", "del /f /q \"" + app + "\"" }, "cmd: unsupported command line\n" },
        { "nothing", {}, "cmd: unsupported command line\n" },
        { "del on a folder", { "/C", "del /f /q \"" + zip + "\"" }, "cmd: del refuses a folder: " + zip + "\n" },
        { "rmdir on a file", { "/C", "rmdir /s /q \"" + app + "\"" }, "The directory name is invalid.\n" },
        { "rmdir on a link to a file", { "/C", "rmdir /s /q \"" + (apps / "file-link").string() + "\"" },
            "The directory name is invalid.\n" },
        { "rmdir on a file, trailing slash", { "/C", "rmdir /s /q \"" + app + "/\"" },
            "The directory name is invalid.\n" },
        { "a missing file", { "/C", "del /f /q \"" + (apps / "gone.exe").string() + "\"" },
            "Could Not Find " + (apps / "gone.exe").string() + "\n" },
        { "a missing folder", { "/C", "rmdir /s /q \"" + (apps / "gone").string() + "\"" },
            "The system cannot find the file specified.\n" },
    };
    const auto before = listing(m_root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = run_standin(c.args);
        EXPECT_NE(o.exit, 0);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(listing(m_root), before);
    }
}

// What the page receives through cmd_exec: a deletion prints nothing (the runner's "no output"
// error), a refusal answers its message as text.
TEST_F(CmdStandin, AnswersThroughCmdExecAsThePageSeesIt)
{
    const std::string app = (apps / "Pub.App.exe").string();
    auto done = utils::common::cmd_exec(CMD_STANDIN, { "/C", "del /f /q \"" + app + "\"" }, true, 10);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "命令无任何输出");
    EXPECT_FALSE(fs::exists(app));

    auto refused = utils::common::cmd_exec(CMD_STANDIN, { "/C", "del /f /q " + app }, true, 10);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused.value(), "cmd: unsupported command: del /f /q " + app + "\n");
}
#endif
