// The unzip command on small disks of its own (tmpfs, mounted as root): a reserve of free space and
// of files kept, and every file and folder an extraction made taken back when it fails, whether the
// archive or another writer filling the disk meanwhile is the cause.
#include "service/common/unzip.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

using namespace ziptest;
namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& p)
{
    Bytes b = read_file(p);
    return std::string(b.begin(), b.end());
}

struct Space {
    std::uint64_t free_bytes = 0;
    std::uint64_t free_inodes = 0;
};

Space space_of(const fs::path& p)
{
    struct statvfs st { };
    ::statvfs(p.c_str(), &st);
    return { static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize, static_cast<std::uint64_t>(st.f_favail) };
}

// A tmpfs of its own at <dir>/disk, unmounted when the test ends.
class SmallDisk : public ::testing::Test {
protected:
    void mount(const std::string& options)
    {
        m_disk = m_dir.path() / "disk";
        fs::create_directories(m_disk);
        if (::geteuid() != 0
            || std::system(("mount -t tmpfs -o " + options + " tmpfs " + m_disk.string() + " 2>/dev/null").c_str())
                != 0)
            GTEST_SKIP() << "a small disk of its own needs root";
        m_mounted = true;
    }
    void TearDown() override
    {
        if (m_mounted)
            (void)std::system(("umount -l " + m_disk.string()).c_str());
    }

    TempDir m_dir;
    fs::path m_disk;
    bool m_mounted = false;
};

}

// One bzip2 entry of zeros sized to leave a given amount of a 64 MiB disk free: 256 KiB left is
// refused and writes nothing; the reserve (2 MiB on such a disk) and a little more is extracted.
TEST_F(SmallDisk, UnzipKeepsAReserveOfFreeSpace)
{
    mount("size=64m");
    if (HasFatalFailure() || IsSkipped())
        return;
    struct Case {
        const char* what;
        std::uint64_t left;
        bool extracted;
    } cases[] = {
        { "256 KiB left", 256 << 10, false },
        { "the reserve and a little more", (2 << 20) + (64 << 10), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t free = space_of(m_disk).free_bytes;
        Bytes zeros(free - c.left, 0);
        Bytes archive = build_zip({ { .name = "zeros.bin", .data = std::move(zeros), .method = 12 } });
        EXPECT_LT(archive.size(), 4096u);
        fs::path source = m_dir.path() / "pkg.zip"; // beside the disk, not on it
        write_file(source, archive);
        std::string answer = service::common::unzip_file(source.string(), m_disk.string());
        if (c.extracted) {
            EXPECT_EQ(answer, (m_disk / "pkg").string());
            EXPECT_EQ(fs::file_size(m_disk / "pkg" / "zeros.bin"), free - c.left);
            EXPECT_GE(space_of(m_disk).free_bytes, std::uint64_t { 2 } << 20);
        } else {
            EXPECT_EQ(answer, "");
            EXPECT_EQ(tree(m_disk / "pkg"), std::set<std::string> {});
            EXPECT_EQ(space_of(m_disk).free_bytes, free);
            EXPECT_TRUE(fs::exists(source));
        }
        fs::remove_all(m_disk / "pkg");
    }
}

// 200,000 empty files, or 100,000 folders, on a disk that holds 20,000: refused before anything is
// made, every inode left free. A thousand files still fit.
TEST_F(SmallDisk, UnzipCountsEntriesAgainstFreeInodes)
{
    mount("size=64m,nr_inodes=20000");
    if (HasFatalFailure() || IsSkipped())
        return;
    auto many = [](int count, bool folders) {
        std::vector<BuildEntry> entries;
        entries.reserve(count);
        for (int i = 0; i < count; ++i)
            entries.push_back({ .name = (folders ? "d" : "f") + std::to_string(i) + (folders ? "/" : ""), .data = {} });
        // More than 65,535 entries need the ZIP64 records.
        return build_zip(entries, { .zip64 = count > 0xffff });
    };
    struct Case {
        const char* what;
        int count;
        bool folders;
        bool extracted;
    } cases[] = {
        { "200,000 empty files", 200'000, false, false },
        { "100,000 folders", 100'000, true, false },
        { "1,000 empty files", 1'000, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path source = m_dir.path() / "pkg.zip";
        write_file(source, many(c.count, c.folders));
        fs::create_directories(m_disk / "pkg");
        std::uint64_t inodes = space_of(m_disk).free_inodes;
        std::string answer = service::common::unzip_file(source.string(), m_disk.string());
        if (c.extracted) {
            EXPECT_EQ(answer, (m_disk / "pkg").string());
            EXPECT_EQ(tree(m_disk / "pkg").size(), static_cast<std::size_t>(c.count));
        } else {
            EXPECT_EQ(answer, "");
            EXPECT_EQ(tree(m_disk / "pkg"), std::set<std::string> {});
            EXPECT_EQ(space_of(m_disk).free_inodes, inodes);
        }
        fs::remove_all(m_disk / "pkg");
    }
}

// A damaged entry late in the archive: every file and folder the extraction made goes, what was in
// the output folder before stays (a file the archive replaced keeps its new content: the old one is
// gone either way).
TEST_F(SmallDisk, UnzipFailureTakesBackOnlyWhatItMade)
{
    fs::path out = m_dir.path() / "apps" / "pkg";
    fs::create_directories(out / "top");
    write_file(out / "keep.txt", to_bytes("keep"));
    write_file(out / "top" / "old.txt", to_bytes("old"));
    fs::path source = m_dir.path() / "pkg.zip";
    write_file(source,
        build_zip({ { .name = "top/a.txt", .data = to_bytes("a"), .method = 8 },
            { .name = "new/deep/b.txt", .data = to_bytes("b"), .method = 8 }, { .name = "empty/", .data = {} },
            { .name = "top/old.txt", .data = to_bytes("replaced"), .method = 8 },
            { .name = "bad.bin", .data = words(10'000, 3), .method = 8, .crc = 7 } }));
    EXPECT_EQ(service::common::unzip_file(source.string(), (m_dir.path() / "apps").string()), "");
    EXPECT_EQ(tree(out), (std::set<std::string> { "keep.txt", "top/", "top/old.txt" }));
    EXPECT_EQ(text_of(out / "top" / "old.txt"), "replaced");
    EXPECT_TRUE(fs::exists(source));
}

// Another writer fills the disk while the archive is extracted (as soon as its first file is in
// place, while a large second one is still being decompressed): the extraction fails, and what it
// had made is taken back, so the disk gets that room back; the other writer's file stays.
TEST_F(SmallDisk, UnzipTakesBackWhatItMadeWhenTheDiskFillsMeanwhile)
{
    mount("size=32m");
    if (HasFatalFailure() || IsSkipped())
        return;
    fs::path out = m_disk / "pkg";
    fs::create_directories(out);
    fs::path source = m_dir.path() / "pkg.zip";
    // Incompressible data decompresses slowly through bzip2: the writer has ample time.
    write_file(source,
        build_zip({ { .name = "first.txt", .data = to_bytes("first"), .method = 8 },
            { .name = "second.bin", .data = noise(12 << 20, 9), .method = 12 } }));

    int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, out.c_str(), IN_MOVED_TO), 0);
    std::atomic<bool> filled { false };
    std::atomic<bool> over { false };
    std::thread writer([&] {
        alignas(inotify_event) char events[4096];
        bool seen = false;
        while (!seen) {
            pollfd ready { .fd = watch, .events = POLLIN, .revents = 0 };
            if (::poll(&ready, 1, 100) <= 0) {
                if (over)
                    return; // the extraction ended without its first file
                continue;
            }
            ssize_t n = ::read(watch, events, sizeof events);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                auto* event = reinterpret_cast<inotify_event*>(events + at);
                if (event->len > 0 && std::string(event->name) == "first.txt")
                    seen = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        int fd = ::open((m_disk / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        std::vector<char> block(1 << 20, 'x');
        while (::write(fd, block.data(), block.size()) > 0) { }
        filled = errno == ENOSPC;
        ::close(fd);
    });
    std::string answer = service::common::unzip_file(source.string(), m_disk.string());
    over = true;
    writer.join();
    ::close(watch);
    ASSERT_TRUE(filled) << "the other writer never ran";
    EXPECT_EQ(answer, "");
    EXPECT_EQ(tree(out), std::set<std::string> {});
    EXPECT_TRUE(fs::exists(m_disk / "filler"));
}
