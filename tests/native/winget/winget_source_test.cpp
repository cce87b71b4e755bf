// Switching winget's source: what is handed to PowerShell, and what the PowerShell stand-in accepts.
#include "platform/process.h"
#include "utils/cmd.h"
#include "winget/env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using winget::env::change_winget_source;
using winget::env::DEFAULT_SOURCE_URL;
using winget::env::MIRROR_SOURCE_URL;

namespace {

// What the launcher callback was given in one call. The tests compare these records, so no process
// is started for them.
struct Launch {
    std::string program;
    std::vector<std::string> args;
};

}

TEST(WingetSource, AddressesHaveTheAgreedShape)
{
    // Length, beginning and end together notice most slips in the constants. A deliberate change
    // of address has to change these numbers too.
    EXPECT_EQ(MIRROR_SOURCE_URL.size(), 41u);
    EXPECT_TRUE(MIRROR_SOURCE_URL.ends_with("/winget-source"));
    EXPECT_EQ(DEFAULT_SOURCE_URL.size(), 38u);
    EXPECT_TRUE(DEFAULT_SOURCE_URL.ends_with("/cache"));
    EXPECT_TRUE(MIRROR_SOURCE_URL.starts_with("https://") && DEFAULT_SOURCE_URL.starts_with("https://"));
}

TEST(WingetSource, StartsPowerShellOnlyForTheTwoAddresses)
{
    const std::string mirror(MIRROR_SOURCE_URL);
    const std::string fallback(DEFAULT_SOURCE_URL);
    // The source is optional because a missing value and an empty text are different: the first
    // does nothing and prints nothing, the second is reported as unsupported.
    struct Case {
        const char* what;
        std::optional<std::string> source;
        std::optional<std::string> argument_list; // empty: nothing started
        std::string out;
        std::string err;
    };
    // The address must match exactly. A slash at the end, capital letters or blanks around it are
    // enough to be refused, and the refused text is echoed unchanged, which is why the blanks
    // appear in the expected message. The single quotes belong to the expected argument, since
    // PowerShell has to see the whole winget argument list as one string.
    const Case cases[] = {
        { "no value", std::nullopt, std::nullopt, "", "" },
        { "mirror", mirror, "'source add -n ustc -a " + mirror + "'", "Winget source changed to USTC.\n", "" },
        { "default", fallback, "'source reset --force'", "Winget source reset complete.\n", "" },
        { "trailing slash", mirror + "/", std::nullopt, "", "Unsupported winget source: " + mirror + "/\n" },
        { "other case", "HTTPS://mirrors.ustc.edu.cn/winget-source", std::nullopt, "",
            "Unsupported winget source: HTTPS://mirrors.ustc.edu.cn/winget-source\n" },
        { "surrounding blanks", " " + fallback + " ", std::nullopt, "",
            "Unsupported winget source:  " + fallback + " \n" },
        { "empty text", std::string(), std::nullopt, "", "Unsupported winget source: \n" },
        { "injection attempt", "x'; Remove-Item C:\\ -Recurse; '", std::nullopt, "",
            "Unsupported winget source: x'; Remove-Item C:\\ -Recurse; '\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Launch> launches;
        std::ostringstream out, err;
        auto r = change_winget_source(
            c.source,
            [&](const std::string& program, const std::vector<std::string>& args) -> base::Result<void> {
                // Recording and answering with success lets the code under test run to its end,
                // including the message it prints after a start.
                launches.push_back({ program, args });
                return {};
            },
            out, err);
        // An unsupported address still counts as success; the caller learns of it only through the
        // text on err.
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
        if (!c.argument_list) {
            EXPECT_TRUE(launches.empty());
            continue;
        }
        // This must be fatal, because the next lines index the first record.
        ASSERT_EQ(launches.size(), 1u);
        // Only the last part of the path is compared, so the program may be given with or without
        // a directory.
        EXPECT_EQ(std::filesystem::path(launches[0].program).filename(), "powershell");
        // The order is part of the check. Start-Process with the verb RunAs asks Windows for
        // elevation, and the two words before -Command keep the PowerShell window hidden.
        const std::vector<std::string> nine { "-WindowStyle", "Hidden", "-Command", "Start-Process", "winget",
            "-ArgumentList", *c.argument_list, "-Verb", "RunAs" };
        EXPECT_EQ(launches[0].args, nine);
    }
}

TEST(WingetSource, AStartFailureIsReportedAndAnswered)
{
    // The two addresses have their own wording for the same failure. The text is both returned and
    // written to err with a line end, and out stays empty, so the success message must not be
    // printed before the start has succeeded.
    for (auto [source, text] :
        { std::pair { MIRROR_SOURCE_URL, "Failed to change winget source with admin rights: gone" },
            std::pair { DEFAULT_SOURCE_URL, "Failed to reset winget source with admin rights: gone" } }) {
        std::ostringstream out, err;
        auto r = change_winget_source(
            std::string(source),
            [](const std::string&, const std::vector<std::string>&) -> base::Result<void> { return base::err("gone"); },
            out, err);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), text);
        EXPECT_EQ(err.str(), std::string(text) + "\n");
        EXPECT_EQ(out.str(), "");
    }
}

#ifdef POWERSHELL_STANDIN
TEST(PowerShellStandin, RunsWingetWithTheSourceArgumentsAndRefusesEverythingElse)
{
    // Puts a helper in winget's place that prints each argument it receives, so the test can see
    // exactly what would have reached winget.
    setenv("HALVORN_POWERSHELL_WINGET", SYSTEM_HELPERS "/print_args", 1);
    setenv("HALVORN_POWERSHELL_NO_ELEVATION", "1", 1);
    const std::string mirror(MIRROR_SOURCE_URL);
    auto run = [](const std::vector<std::string>& args) {
        return utils::cmd::execute_win_cmd(POWERSHELL_STANDIN, args, true, 10s);
    };
    auto nine = [](const std::string& list) { return winget::env::powershell_arguments(list); };

    auto added = run(nine("'source add -n ustc -a " + mirror + "'"));
    ASSERT_TRUE(added.ok()) << added.error();
    // One bracketed line per argument shows that the quotes are gone and the list was split at its
    // blanks.
    EXPECT_EQ(added.value(), "<source>\n<add>\n<-n>\n<ustc>\n<-a>\n<" + mirror + ">\n");
    auto reset = run(nine("'source reset --force'"));
    ASSERT_TRUE(reset.ok()) << reset.error();
    EXPECT_EQ(reset.value(), "<source>\n<reset>\n<--force>\n");
    auto port = run(nine("'source add -n ustc -a https://127.0.0.1:8443/winget-source'"));
    ASSERT_TRUE(port.ok()) << port.error();

    // Each entry departs from an accepted list in one way, such as plain http, a user name, a
    // query, a percent sign, no host, another winget command, or quotes that are missing or
    // followed by a blank. They must all end in the same refusal.
    const std::string hostile[] = {
        "'source add -n ustc -a http://mirrors.example/winget-source'",
        "'source add -n ustc -a https://mirrors.example/a b'",
        "'source add -n ustc -a https://mirrors.example/x'; Remove-Item x; 'y'",
        "'source add -n ustc -a https://user@mirrors.example/'",
        "'source add -n ustc -a https://mirrors.example/?q=1'",
        "'source add -n ustc -a https://mirrors.example/%2e'",
        "'source add -n ustc -a https://'",
        "'source add -n ustc -a https://mirrors.example/$(id)'",
        "'source remove -n winget'",
        "'source reset --force' ",
        "source reset --force",
    };
    for (const auto& list : hostile) {
        auto r = run(nine(list));
        ASSERT_FALSE(r.ok()) << list;
        EXPECT_EQ(r.error(), "powershell: unsupported winget arguments\n") << list;
    }
    auto other = nine("'source reset --force'");
    // Index 3 holds Start-Process. Changing the words around the list gives a different error from
    // a bad list, which tells the two checks apart.
    other[3] = "Invoke-Expression";
    auto r = run(other);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "powershell: unsupported command line\n");
    other = nine("'source reset --force'");
    // A tenth argument is refused as well, even though the first nine are correct.
    other.push_back("-Wait");
    r = run(other);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "powershell: unsupported command line\n");

    // The arguments are valid this time, so the error must come from the lookup of the program.
    setenv("HALVORN_POWERSHELL_WINGET", "/nonexistent/winget.exe", 1);
    r = run(nine("'source reset --force'"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "powershell: winget not found: /nonexistent/winget.exe\n");
    // The environment belongs to the whole process, so both variables are removed before later
    // tests run.
    unsetenv("HALVORN_POWERSHELL_WINGET");
    unsetenv("HALVORN_POWERSHELL_NO_ELEVATION");
}
#endif

TEST(SpawnDetached, StartsWithoutWaitingAndLeavesNoZombie)
{
    // The process id in the name keeps test runs at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("spawn-detached-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto pid_file = dir / "pid";
    auto start = std::chrono::steady_clock::now();
    auto r = platform::process::spawn_detached({ SYSTEM_HELPERS "/child", "pid=" + pid_file.string(), "sleep=300" },
        platform::process::Session::New);
    ASSERT_TRUE(r.ok()) << r.error();
    // The limit is shorter than the child's sleep, so a call that waited for the child to end
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms);

    long pid = 0;
    // The child writes the file in its own time, so the test polls for up to 5 seconds, 500 rounds
    // of 10 ms. A file that is missing or still empty leaves pid at 0 and the loop goes on.
    for (int i = 0; i < 500 && pid == 0; ++i) {
        std::ifstream in(pid_file);
        if (!(in >> pid))
            pid = 0;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(pid, 0);
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        // On Linux an ended process keeps its /proc entry until it is collected, so the entry
        // vanishing proves both that the child ended and that no zombie is left. The wait is at
        // most about 10 seconds.
        gone = !std::filesystem::exists("/proc/" + std::to_string(pid));
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone) << "the detached child was not collected";

    int errnum = 0;
    // Being detached does not hide a failed start: the call itself must fail and hand back the
    // system's error number.
    auto missing = platform::process::spawn_detached({ "/nonexistent/app" }, platform::process::Session::New, &errnum);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(errnum, ENOENT);
    std::filesystem::remove_all(dir);
}
