// The control.exe stand-in on an X server of its own, its Uninstall button pressed with a real key:
// the record loses the package, and a link planted at the name of the record's temporary file
// (the stand-in's process id is known to anyone on the machine) is refused, never written through.
#ifdef CONTROL_STANDIN
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

extern char** environ;

namespace {

std::string read_text(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child started with posix_spawn, ended (SIGTERM) and waited for when it goes.
class Child {
public:
    Child(std::vector<std::string> argv, const std::vector<std::string>& extra_env, int fd_from = -1, int fd_to = -1)
    {
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e)
            env_text.emplace_back(*e);
        env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
        std::vector<char*> args, env;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : env_text)
            env.push_back(e.data());
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (fd_from >= 0)
            posix_spawn_file_actions_adddup2(&actions, fd_from, fd_to);
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// What `command` prints, run by the shell (bounded by the `timeout` in the command itself).
std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

// Polls every 50 ms for at most 30 s.
bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 600; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

class ControlStandin : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "needs Xvfb and xdotool";
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        m_xvfb.emplace(std::vector<std::string> { "Xvfb", "-displayfd", std::to_string(ready[1]), "-nolisten", "tcp",
                           "-screen", "0", "800x600x24" },
            std::vector<std::string> {});
        ::close(ready[1]);
        std::string number;
        char c;
        while (::read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ready[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        m_display = ":" + number;
        m_state = m_dir.path() / "installed.json";
        std::ofstream(m_state) << R"([{"id":"Pub.One","version":"1.0"},{"id":"Pub.Two","version":"2.0"}])";
    }

    // Starts the stand-in, lets `before_press` see its process id, and presses Return on the first
    // Uninstall button, which holds the focus. Answers what the stand-in wrote to standard error.
    std::string press_uninstall(const std::function<void(pid_t)>& before_press, const std::function<bool()>& done)
    {
        fs::path errors = m_dir.path() / "stderr.txt";
        int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        Child control({ CONTROL_STANDIN, "appwiz.cpl" },
            { "DISPLAY=" + m_display, "HALVORN_WINGET_STATE=" + m_state.string(), "NO_AT_BRIDGE=1" }, err, 2);
        ::close(err);
        EXPECT_GT(control.pid(), 0);
        before_press(control.pid());
        std::string display = "DISPLAY=" + m_display + " timeout 30 xdotool ";
        std::string window = output_of(display + "search --sync --onlyvisible --name '^Programs and Features$'");
        window = window.substr(0, window.find('\n'));
        EXPECT_FALSE(window.empty()) << "the window never showed";
        // No window manager gives the window the focus: it is set, then the key goes where it is.
        output_of("DISPLAY=" + m_display + " timeout 10 xdotool windowfocus --sync " + window);
        output_of(display + "key Return");
        EXPECT_TRUE(eventually([&] { return done() || read_text(errors).find("control: ") != std::string::npos; }));
        return read_text(errors);
    }

    test_support::TempDir m_dir;
    std::optional<Child> m_xvfb;
    std::string m_display;
    fs::path m_state;
};

}

TEST_F(ControlStandin, UninstallTakesThePackageOutOfTheRecord)
{
    std::string errors = press_uninstall([](pid_t) {},
        [&] { return read_text(m_state).find("Pub.One") == std::string::npos; });
    EXPECT_EQ(errors.find("control: "), std::string::npos) << errors;
    EXPECT_EQ(read_text(m_state), R"([{"id":"Pub.Two","version":"2.0"}])");
}

TEST_F(ControlStandin, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThrough)
{
    fs::path victim = m_dir.path() / "victim.txt";
    std::ofstream(victim) << "keep me";
    std::string before = read_text(m_state);
    for (fs::path target : { victim, m_dir.path() / "made-through-the-link.txt" }) {
        SCOPED_TRACE(target.string());
        fs::path planted;
        std::string errors = press_uninstall(
            [&](pid_t pid) {
                planted = m_state;
                planted += ".tmp-" + std::to_string(pid);
                fs::create_symlink(target, planted);
            },
            [] { return false; });
        EXPECT_NE(errors.find("control: refusing to write " + planted.string() + ": something is already there\n"),
            std::string::npos)
            << errors;
        EXPECT_TRUE(fs::is_symlink(planted));
        fs::remove(planted);
    }
    EXPECT_EQ(read_text(victim), "keep me");
    EXPECT_FALSE(fs::exists(m_dir.path() / "made-through-the-link.txt"));
    EXPECT_EQ(read_text(m_state), before);
}
#endif
