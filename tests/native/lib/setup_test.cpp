/*
 * Runs unpack_winget against real folders and checks what is on disk afterwards, not only the path
 * it returns. The fixture gives a test its own empty folder and a small zip built in memory, and
 * removes the folder at the end. Most tests unpack once, disturb the result and unpack again, so
 * they show which files a later start writes and which it leaves alone.
 */
#include "lib/setup.h"

#include "support/small_disk.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using ziptest::BuildEntry;

std::string read(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UnpackWinget : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep runs in parallel from sharing a folder;
        // remove_all clears what a crashed run with the same id left.
        m_dir = fs::temp_directory_path()
            / ("halvorn-setup-" + std::to_string(::getpid()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_archive = ziptest::build_zip({
            BuildEntry { "winget.exe", ziptest::to_bytes("#!/bin/sh\necho stand-in\n"), 8 },
            BuildEntry { "catalogue/", {}, 0 },
            BuildEntry { "catalogue/a.yaml", ziptest::words(20000, 7), 8 },
        });
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
    ziptest::Bytes m_archive;
};

TEST_F(UnpackWinget, FreshFolderGetsEveryEntryAndAnExecutableProgram)
{
    auto exe = lib::unpack_winget(m_dir / "HALVORN.KAV", m_archive);
    ASSERT_TRUE(exe.ok()) << exe.error();
    EXPECT_EQ(*exe, m_dir / "HALVORN.KAV" / "winget" / "winget.exe");
    EXPECT_EQ(read(*exe), "#!/bin/sh\necho stand-in\n");
    EXPECT_EQ(fs::file_size(m_dir / "HALVORN.KAV" / "winget" / "catalogue" / "a.yaml"), 20000u);
    struct stat st { };
    ASSERT_EQ(::stat(exe->c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
}

TEST_F(UnpackWinget, EveryStartRestoresDamagedFilesAndKeepsExtraOnes)
{
    ASSERT_TRUE(lib::unpack_winget(m_dir, m_archive).ok());
    auto folder = m_dir / "winget";
    {
        std::ofstream(folder / "winget.exe", std::ios::trunc) << "damaged";
    }
    // Cut from 20000 bytes to 10, so this damage shows in the size alone.
    fs::resize_file(folder / "catalogue" / "a.yaml", 10);
    {
        std::ofstream(folder / "extra.txt") << "mine";
    }

    ASSERT_TRUE(lib::unpack_winget(m_dir, m_archive).ok());
    EXPECT_EQ(read(folder / "winget.exe"), "#!/bin/sh\necho stand-in\n");
    EXPECT_EQ(fs::file_size(folder / "catalogue" / "a.yaml"), 20000u);
    EXPECT_EQ(read(folder / "extra.txt"), "mine");
}

TEST_F(UnpackWinget, AFileInThePlaceOfTheFolderStopsBeforeAnythingIsWritten)
{
    {
        std::ofstream(m_dir / "winget") << "not a folder";
    }
    auto exe = lib::unpack_winget(m_dir, m_archive);
    ASSERT_FALSE(exe.ok());
    // Pins the form of the message, not the number, so the test does not depend on which call
    // meets the file first.
    EXPECT_NE(exe.error().find("os error"), std::string::npos) << exe.error();
    EXPECT_EQ(read(m_dir / "winget"), "not a folder");
}

using test_support::SmallDisk;

// Tells a replaced file from an untouched one: a new file renamed over the old brings another
// inode number, even with equal bytes.
ino_t inode_of(const fs::path& p)
{
    struct stat st { };
    ::stat(p.c_str(), &st);
    return st.st_ino;
}

TEST_F(UnpackWinget, AStartOnAFullDiskKeepsTheFilesThatAreRight)
{
    SmallDisk disk(m_dir / "disk", "1m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.why() << "); the full-disk start is not tried";
    auto data = m_dir / "disk" / "HALVORN.KAV";
    auto exe = lib::unpack_winget(data, m_archive);
    ASSERT_TRUE(exe.ok()) << exe.error();
    auto catalogue = data / "winget" / "catalogue" / "a.yaml";
    ino_t program = inode_of(*exe), yaml = inode_of(catalogue);
    ::chmod(exe->c_str(), 0644); // right bytes, wrong mode: mended without writing
    // Filled only after the first unpack, so a second one that rewrote a right file would run out
    // of space.
    disk.fill();

    auto again = lib::unpack_winget(data, m_archive);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(inode_of(*exe), program);
    EXPECT_EQ(inode_of(catalogue), yaml);
    struct stat st { };
    ASSERT_EQ(::stat(exe->c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits, so 0644 must have become exactly
    // 0755.
    EXPECT_EQ(st.st_mode & 07777, 0755u);

    // A file that is not right must be written, and on a full disk that fails with the reason.
    {
        // Opening with in and out does not empty the file: seven bytes change and the size stays
        // 20000, so comparing sizes would miss it.
        std::fstream(catalogue, std::ios::in | std::ios::out | std::ios::binary) << "changed";
    }
    auto full = lib::unpack_winget(data, m_archive);
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error(), "No space left on device (os error 28)");
    EXPECT_EQ(fs::file_size(catalogue), 20000u);
    EXPECT_EQ(read(catalogue).substr(0, 7), "changed"); // the old copy stays whole
}

TEST_F(UnpackWinget, TheCarriedArchiveHoldsTheProgram)
{
    auto exe = lib::unpack_winget(m_dir, lib::carried_winget_archive());
    ASSERT_TRUE(exe.ok()) << exe.error();
    EXPECT_GT(fs::file_size(*exe), 1000u);
}

}
