// shell_execute's decisions with a recording backend, and the real road for programs.
#include "env_scope.h"
#include "platform/shell.h"
#include "service/common/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::shell::shell_execute;
using platform::shell::split_parameters;

namespace {

// Stands in for the system: it notes each address opened and each argument list started, and
// starts nothing. The plain fields are the answers a test wants the system to give.
struct Recorder {
    std::vector<std::string> uris;
    std::vector<std::vector<std::string>> spawns;
    int spawn_errno = 0;
    bool elevated = false;
    bool has_pkexec = true;
    // Where a bare program name is found (the running program's folder, the PATH); empty: nowhere.
    std::string programs_folder;

    // The callbacks hold a pointer to this Recorder, so it must outlive the backend. They read
    // spawn_errno, has_pkexec and programs_folder when called, but elevated is copied here and has
    // to be set before this call.
    platform::shell::Backend backend()
    {
        platform::shell::Backend b;
        b.open_uri = [this](const std::string& uri) {
            uris.push_back(uri);
            return platform::shell::SUCCESS;
        };
        b.spawn = [this](const std::vector<std::string>& argv) {
            spawns.push_back(argv);
            return spawn_errno;
        };
        // pkexec is answered from has_pkexec alone, so a test can take elevation away without
        // touching the folder for other programs.
        b.find_program = [this](const std::string& name) {
            if (name == "pkexec")
                return has_pkexec ? "/usr/bin/" + name : std::string();
            // The path is put together without looking at the disk, so the caller may be given a
            // file that does not exist.
            return programs_folder.empty() ? std::string() : programs_folder + "/" + name;
        };
        b.elevated = elevated;
        return b;
    }
};

}

TEST(ShellExecute, ChoosesHandlerOrProgramByWhatTheFileIs)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    auto dir = fs::temp_directory_path() / ("system-shell-" + std::to_string(getpid()));
    fs::create_directories(dir / "My Folder");
    std::ofstream(dir / "notes.txt") << "text";
    std::ofstream(dir / "tool.sh") << "#!/bin/sh\n";
    fs::permissions(dir / "tool.sh", fs::perms(0755));
    std::ofstream(dir / "data.bin") << "plain data";
    fs::permissions(dir / "data.bin", fs::perms(0755)); // executable bit, but no program
    const std::string d = dir.string();
    // The blank must arrive percent-encoded, since the handler is given a URI and not a path.
    const std::string folder_uri = "file://" + d + "/My%20Folder";

    struct Case {
        const char* what;
        std::string verb, file, params;
        // In the table 0 is success, 2 a missing file, 3 a path whose parent is no folder, 5 a
        // refused elevation and 31 a verb that does not apply to the target.
        std::int32_t code;
        std::vector<std::string> uris;
        std::vector<std::vector<std::string>> spawns;
        // The defaults describe an ordinary user with pkexec installed; only the cases that differ
        // spell these two out.
        bool elevated = false;
        bool has_pkexec = true;
    };
    // Elevation is a matter of the argument list: runas on tool.sh with "-x" starts pkexec with
    // tool.sh and -x behind it, while an already elevated process starts tool.sh directly and
    // needs no pkexec. Parameters are dropped for a document, as "ignored" shows.
    const Case cases[] = {
        { "folder", "open", d + "/My Folder", "", 0, { folder_uri }, {} },
        { "folder, verb case", "OPEN", d + "/My Folder/", "", 0, { folder_uri + "/" }, {} },
        { "folder, no verb", "", d + "/My Folder", "", 0, { folder_uri }, {} },
        { "explore folder", "explore", d + "/My Folder", "", 0, { folder_uri }, {} },
        { "document", "open", d + "/notes.txt", "ignored", 0, { "file://" + d + "/notes.txt" }, {} },
        { "executable bit only", "open", d + "/data.bin", "", 0, { "file://" + d + "/data.bin" }, {} },
        { "address", "open", "https://example.org/a?b=1", "", 0, { "https://example.org/a?b=1" }, {} },
        { "mail address", "open", "mailto:x@example.org", "", 0, { "mailto:x@example.org" }, {} },
        { "program with parameters", "open", d + "/tool.sh", "--in \"C:\\Program Files\\x\" -q", 0, {},
            { { d + "/tool.sh", "--in", "C:\\Program Files\\x", "-q" } } },
        { "runas", "runas", d + "/tool.sh", "-x", 0, {}, { { "/usr/bin/pkexec", d + "/tool.sh", "-x" } } },
        { "runas when elevated", "runas", d + "/tool.sh", "", 0, {}, { { d + "/tool.sh" } }, true },
        { "runas without pkexec", "runas", d + "/tool.sh", "", 5, {}, {}, false, false },
        { "runas without pkexec, elevated", "runas", d + "/tool.sh", "", 0, {}, { { d + "/tool.sh" } }, true, false },
        { "runas on a document", "runas", d + "/notes.txt", "", 31, {}, {} },
        { "runas on an address", "runas", "https://example.org", "", 31, {}, {} },
        { "unknown verb", "print", d + "/notes.txt", "", 31, {}, {} },
        { "missing file", "open", d + "/missing.exe", "", 2, {}, {} },
        { "missing folder", "open", d + "/nowhere/missing.exe", "", 3, {}, {} },
        { "below a file", "open", d + "/notes.txt/x", "", 3, {}, {} },
        { "empty file", "open", "", "", 2, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Recorder for each case, so the lists compared below hold that case's calls alone.
        Recorder rec;
        rec.elevated = c.elevated;
        rec.has_pkexec = c.has_pkexec;
        EXPECT_EQ(shell_execute(c.verb, c.file, c.params, rec.backend()), c.code);
        // Both lists are compared in every case, so a refusal also proves that nothing was opened
        // or started.
        EXPECT_EQ(rec.uris, c.uris);
        EXPECT_EQ(rec.spawns, c.spawns);
    }

    // A bare name missing from the current folder is looked for where the shell looks for programs.
    Recorder beside;
    beside.programs_folder = d;
    EXPECT_EQ(shell_execute("open", "tool.sh", "appwiz.cpl", beside.backend()), platform::shell::SUCCESS);
    EXPECT_EQ(beside.spawns, (std::vector<std::vector<std::string>> { { d + "/tool.sh", "appwiz.cpl" } }));
    // The recorder names a path in the folder for nowhere.exe too, so this answer depends on
    // shell_execute checking that the found file exists.
    EXPECT_EQ(shell_execute("open", "nowhere.exe", "", beside.backend()), platform::shell::FILE_NOT_FOUND);
    Recorder nowhere;
    nowhere.has_pkexec = false;
    EXPECT_EQ(shell_execute("open", "tool.sh", "appwiz.cpl", nowhere.backend()), platform::shell::FILE_NOT_FOUND);
    EXPECT_TRUE(nowhere.spawns.empty());

    Recorder denied;
    // The program is found and runnable here; the refusal comes from the start itself, and its
    // errno has to be turned into a shell code.
    denied.spawn_errno = EACCES;
    EXPECT_EQ(shell_execute("open", d + "/tool.sh", "", denied.backend()), platform::shell::ACCESS_DENIED);
    fs::remove_all(dir);
}

TEST(ShellExecute, StartsProgramsForRealWithoutWaiting)
{
    auto dir = fs::temp_directory_path() / ("system-shell-real-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto marker = dir / "started with blanks";
    auto start = std::chrono::steady_clock::now();
    // The quotes keep the marker's path, which holds blanks, in one argument. Without them the
    // child would get it in three pieces.
    EXPECT_EQ(
        service::common::open_file("open", SYSTEM_HELPERS "/child", "sleep=200 \"touch=" + marker.string() + "\""), 0);
    // The limit lies below the 200 in the child's sleep argument, so a call that waited for the
    // child to end would overrun it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 150ms);
    // The child runs on its own, so its marker is polled for: 500 rounds of 10 ms, about five
    // seconds at most.
    for (int i = 0; i < 500 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(marker));

    EXPECT_EQ(service::common::open_file("open", dir.string() + "/missing.exe", ""), 2);
    // A text holding a NUL is passed as the empty text.
    EXPECT_EQ(service::common::open_file("open",
                  std::string(SYSTEM_HELPERS "/child\0x", sizeof SYSTEM_HELPERS "/child\0x" - 1), ""),
        2);
    fs::remove_all(dir);
}

// The system's own lookup on a PATH that holds no pkexec, as on a desktop without polkit: an
// unelevated start as administrator is refused and runs nothing, where an ordinary start runs.
TEST(ShellExecute, RefusesAnAdministratorStartWithoutAWayToElevate)
{
    auto dir = fs::temp_directory_path() / ("system-shell-runas-" + std::to_string(getpid()));
    fs::create_directories(dir / "bin");
    std::ofstream(dir / "tool.sh") << "#!/bin/sh\n";
    fs::permissions(dir / "tool.sh", fs::perms(0755));
    platform_test::EnvScope env;
    // The only folder on the PATH is empty, so a pkexec installed on the machine is not found
    // through it.
    env.set("PATH", (dir / "bin").c_str());

    platform::shell::Backend b = platform::shell::system_backend();
    // Stops the test if a pkexec turns up after all, since the refusals below would then not be
    // put to the test.
    ASSERT_EQ(b.find_program("pkexec"), "");
    // Set by hand so that the outcome is the same when the suite itself runs as root.
    b.elevated = false;
    std::vector<std::vector<std::string>> spawned;
    b.spawn = [&spawned](const std::vector<std::string>& argv) {
        spawned.push_back(argv);
        return 0;
    };
    // Two spellings, because the verb is matched without regard to case; a missed match would give
    // another code.
    for (const char* verb : { "runas", "RunAs" }) {
        SCOPED_TRACE(verb);
        EXPECT_EQ(shell_execute(verb, (dir / "tool.sh").string(), "-x", b), platform::shell::ACCESS_DENIED);
        EXPECT_TRUE(spawned.empty());
    }
    EXPECT_EQ(shell_execute("open", (dir / "tool.sh").string(), "-x", b), platform::shell::SUCCESS);
    EXPECT_EQ(spawned, (std::vector<std::vector<std::string>> { { (dir / "tool.sh").string(), "-x" } }));

    fs::remove_all(dir);
}

TEST(SplitParameters, ReadsArgumentsLikeTheCRuntime)
{
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        { "", {} },
        { "   \t ", {} },
        { "a b\tc", { "a", "b", "c" } },
        { "\"a b\" c", { "a b", "c" } },
        { "\"\"", { "" } },
        { "a \"\" b", { "a", "", "b" } },
        { "C:\\dir\\ x", { "C:\\dir\\", "x" } },
        { "\"C:\\Program Files\\\\\"", { "C:\\Program Files\\" } },
        { "a\\\"b", { "a\"b" } },
        { "a\\\\\\\"b", { "a\\\"b" } },
        { "\"a\"\"b\"", { "a\"b" } },
        { "x\"y z\"w", { "xy zw" } },
        { "--flag=$(id) ; rm -rf /", { "--flag=$(id)", ";", "rm", "-rf", "/" } },
    };
    for (const auto& [text, args] : cases)
        EXPECT_EQ(split_parameters(text), args) << text;
}
