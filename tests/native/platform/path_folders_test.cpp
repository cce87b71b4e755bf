/*
 * Sets PATH to chosen texts and checks how it is split into folders and how a program name is then
 * found on it. The second test lays out files that differ in place and in executable bit, so each
 * answer can have one cause.
 */
#include "env_scope.h"

#include "platform/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using platform_test::EnvScope;

TEST(PathFolders, EmptyEntriesAreLeftOutAndUnsetMeansTheDefault)
{
    struct Case {
        const char* path; // null: unset
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        { "/a:/b", { "/a", "/b" } },
        { "/a::/b", { "/a", "/b" } },
        { ":/a:", { "/a" } },
        { "", {} },
        { ":", {} },
        { "relative:/abs", { "relative", "/abs" } },
        { nullptr, { "/usr/local/bin", "/usr/bin", "/bin" } },
    };
    for (const auto& c : cases) {
        EnvScope env;
        env.set("PATH", c.path);
        EXPECT_EQ(platform::process::path_folders(), c.folders) << (c.path ? c.path : "(unset)");
    }
}

TEST(PathFolders, ResolvingTakesTheFirstRunnableAndNeverTheCurrentFolder)
{
    test_support::TempDir tmp;
    fs::path root = tmp.path();
    fs::create_directories(root / "first");
    fs::create_directories(root / "second");
    std::ofstream(root / "first" / "tool") << "not runnable";
    std::ofstream(root / "second" / "tool") << "#!/bin/sh\n";
    fs::permissions(root / "second" / "tool", fs::perms::owner_all);
    std::ofstream(root / "here") << "#!/bin/sh\n";
    fs::permissions(root / "here", fs::perms::owner_all);

    EnvScope env;
    // The leading colon makes an empty entry, which by POSIX custom means the current folder;
    // leaving it out is what keeps "here" from being found below.
    env.set("PATH", (":" + (root / "first").string() + ":" + (root / "second").string()).c_str());
    auto cwd = fs::current_path();
    // The current folder belongs to the whole process, so it is put back at the end for later
    // tests.
    fs::current_path(root);
    // first/tool comes earlier on the PATH but has no executable bit, so the search goes on to
    // second.
    EXPECT_EQ(platform::process::resolve_on_path("tool"), (root / "second" / "tool").string());
    EXPECT_EQ(platform::process::resolve_on_path("here"), "");
    // A name with a slash is not looked up on the PATH and comes back as written.
    EXPECT_EQ(platform::process::resolve_on_path("./here"), "./here");
    fs::current_path(cwd);
}
