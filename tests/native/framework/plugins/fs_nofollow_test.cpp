#include "framework/plugins/fs_nofollow.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// A FIFO planted in the data folder: a write through the file plug-in used to wait for a reader
// for ever, and the window with it. It is refused at once, and a plain file is written as before.
TEST(FsNoFollow, WritesOnlyRegularFilesAndNeverWait)
{
    test_support::TempDir tmp;
    const fs::path base = tmp.path();
    ASSERT_EQ(::mkfifo((base / "fifo").c_str(), 0600), 0);
    for (bool append : { false, true }) {
        auto started = std::chrono::steady_clock::now();
        auto r = framework::plugins::write_without_links(base, base / "fifo", "x", append);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "cannot write " + (base / "fifo").string() + ": not a regular file");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    }
    ASSERT_TRUE(framework::plugins::write_without_links(base, base / "plain.txt", "kept", false).ok());
    std::ifstream in(base / "plain.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "kept");
}

}
