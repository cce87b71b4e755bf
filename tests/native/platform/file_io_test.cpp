/*
 * Exercises the file layer on real files in a temporary folder: its errors, status, reads and
 * writes, replacing files, and whole paths. The tests prepare and inspect the folder mostly with
 * the standard library, so a mistake in the layer cannot hide itself by being used on both sides.
 * Results carry either a value or an error with the call's name, its number and its text, and the
 * tests check these parts separately. Tests that replace a file also list the folder, to catch
 * temporary files left behind.
 */
#include "platform/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;
namespace io = platform::file_io;

namespace {

class FileIo : public ::testing::Test {
protected:
    // The test framework builds a new fixture object for each test, so no test sees another's
    // files.
    test_support::TempDir m_tmp;

    void SetUp() override { root = m_tmp.path(); }

    // The temporary stream closes at the end of the statement, so the text can be read back at
    // once.
    void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Sorted because a directory iterator gives no fixed order. Comparing the whole list also
    // reveals a leftover file whose name the test does not know.
    std::vector<std::string> names_in(const fs::path& folder)
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path root;
};

}

// Each failure names the call that failed and carries the system's message in the program's one
// form and its number, so callers can branch on the number and pass the text on unchanged.
TEST_F(FileIo, FailuresNameTheCallAndCarryTheSystemsMessage)
{
    write(root / "file", "x");
    fs::create_directory(root / "folder");
    fs::create_directory_symlink(root / "folder", root / "link");
    auto folder = io::open_folder(root);
    ASSERT_TRUE(folder.ok()) << folder.error();

    struct Case {
        const char* what;
        base::Error error;
        const char* syscall;
        int code;
    };
    // Takes a result of any value type. A call that succeeded gives a default Error, whose null
    // syscall is what the loop below reports as "it did not fail".
    auto failure = [](auto result) { return result.ok() ? base::Error {} : result.release_error(); };
    // The calls run in the order written, and all of them before the first check. They work on the
    // same three entries, so a row that changed one of them would disturb the rows after it.
    const Case cases[] = {
        { "open of a missing file", failure(io::open(root / "missing")), "open", ENOENT },
        { "status of a missing file", failure(io::status(root / "missing")), "stat", ENOENT },
        { "folder made twice", failure(io::make_folder_at(*folder, "folder")), "mkdirat", EEXIST },
        // The system answers "not a folder" for a link opened as a folder without following it,
        // which is why callers look at the entry to say it was a link.
        { "folder entered through a link", failure(io::open_folder_at(*folder, "link")), "openat", ENOTDIR },
        { "file opened as a folder", failure(io::open_folder(root / "file")), "open", ENOTDIR },
        { "exclusive create of an existing file",
            failure(io::open_at(*folder, "file", { .access = io::Access::Write, .create = io::Create::Exclusive })),
            "openat", EEXIST },
        { "file written through a link refused",
            failure(io::open_at(*folder, "link", { .access = io::Access::Write, .links = io::Links::Refuse })),
            "openat", ELOOP },
        { "removal of a missing file", failure(io::remove(root / "missing")), "unlink", ENOENT },
        { "rename onto a folder", failure(io::rename(root / "file", root / "folder")), "rename", EISDIR },
        { "folders made through a file", failure(io::create_folders(root / "file" / "sub")), "mkdir", ENOTDIR },
        { "folders made where a file is", failure(io::create_folders(root / "file")), "mkdir", ENOTDIR },
        { "folder made where a file is", failure(io::create_folder(root / "file")), "mkdir", EEXIST },
        { "listing of a missing folder", failure(io::list_folder(root / "missing")), "readdir", ENOENT },
        { "whole read of a folder", failure(io::read_file(root / "folder")), "read", EISDIR },
        { "whole write into a missing folder", failure(io::write_file(root / "missing" / "f", "x")), "open", ENOENT },
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.error.syscall, nullptr) << c.what << ": it did not fail";
        EXPECT_STREQ(c.error.syscall, c.syscall) << c.what;
        EXPECT_EQ(c.error.code, c.code) << c.what;
        // For ENOENT on Linux this is "No such file or directory (os error 2)".
        EXPECT_EQ(c.error.text, std::string(std::strerror(c.code)) + " (os error " + std::to_string(c.code) + ")")
            << c.what;
    }
    // Picked by position in the table: 2 is the folder made twice, 0 the missing file. A row
    // inserted above them shifts these indexes.
    EXPECT_TRUE(io::failed_with(cases[2].error, std::errc::file_exists));
    EXPECT_FALSE(io::failed_with(cases[0].error, std::errc::file_exists));
}

TEST_F(FileIo, StatusTellsKindsSizesAndTheSameFile)
{
    write(root / "file", "hello");
    fs::create_directory(root / "folder");
    fs::create_symlink(root / "file", root / "link");
    auto file = io::status(root / "file");
    auto through_link = io::status(root / "link");
    ASSERT_TRUE(file.ok() && through_link.ok());
    EXPECT_TRUE(file->is_regular());
    EXPECT_EQ(file->size, 5u);
    // status follows links, so the link and its target are the same file.
    EXPECT_TRUE(file->same_file(*through_link));
    EXPECT_TRUE(io::status(root / "folder")->is_directory());
    EXPECT_FALSE(io::status(root / "folder")->same_file(*file));

    auto folder = io::open_folder(root);
    ASSERT_TRUE(folder.ok());
    // link_status_at looks at the entry itself, so here the link stays a link.
    EXPECT_EQ(io::link_status_at(*folder, "link")->kind, io::FileKind::SymbolicLink);
    EXPECT_EQ(io::link_status_at(*folder, "file")->kind, io::FileKind::Regular);
}

TEST_F(FileIo, ReadsAndWritesAtOffsetsAndInSequence)
{
    auto fd = io::open(root / "data", { .access = io::Access::ReadWrite, .create = io::Create::IfMissing });
    ASSERT_TRUE(fd.ok()) << fd.error();
    ASSERT_TRUE(io::write_all(*fd, std::string_view("0123456789")).ok());
    const std::uint8_t patch[] = { 'a', 'b' };
    // Writes over offsets 4 and 5, turning 0123456789 into 0123ab6789. The length stays 10, as
    // checked below.
    ASSERT_TRUE(io::write_all_at(*fd, 4, patch).ok());

    std::uint8_t buffer[16] = {};
    auto n = io::read_at(*fd, 2, std::span(buffer, 6));
    ASSERT_TRUE(n.ok());
    // Six bytes from offset 2 of 0123ab6789.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), *n), "23ab67");
    EXPECT_EQ(*io::read_at(*fd, 10, buffer), 0u) << "a read at the end reads nothing";
    EXPECT_EQ(io::status(*fd)->size, 10u);

    ASSERT_TRUE(io::truncate(*fd, 3).ok());
    ASSERT_TRUE(io::close(std::move(*fd)).ok());
    EXPECT_EQ(read(root / "data"), "012");

    auto again = io::open(root / "data");
    ASSERT_TRUE(again.ok());
    // These reads move the file position: the first gets the three bytes there are, although the
    // buffer holds 16, and the second finds the end. Zero is success here, not an error.
    EXPECT_EQ(*io::read(*again, buffer), 3u);
    EXPECT_EQ(*io::read(*again, buffer), 0u);

    // The file is opened anew and nothing is sought, so only append puts the "+" after "012" and
    // not over the "0".
    auto appending = io::open(root / "data", { .access = io::Access::Write, .append = true });
    ASSERT_TRUE(appending.ok());
    ASSERT_TRUE(io::write_all(*appending, std::string_view("+")).ok());
    appending->reset();
    EXPECT_EQ(read(root / "data"), "012+");
}

TEST_F(FileIo, WriteReplacingLeavesOldOrNewContentAndNoStrayFile)
{
    write(root / "script", "old");
    ASSERT_TRUE(io::write_file_replacing(root / "script", "new content", 0700).ok());
    EXPECT_EQ(read(root / "script"), "new content");
    // The mode passed in must be the file's mode afterwards, whatever the old script had.
    EXPECT_EQ(fs::status(root / "script").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(names_in(root), std::vector<std::string> { "script" });

    // A folder in the way: the rename fails, the folder is untouched and no fresh file is left.
    fs::create_directory(root / "taken");
    write(root / "taken" / "inside", "kept");
    auto refused = io::write_file_replacing(root / "taken", "x", 0600);
    ASSERT_FALSE(refused.ok());
    EXPECT_STREQ(refused.failure().syscall, "rename");
    EXPECT_EQ(read(root / "taken" / "inside"), "kept");
    EXPECT_EQ(names_in(root), (std::vector<std::string> { "script", "taken" }));

    auto no_folder = io::write_file_replacing(root / "missing" / "file", "x", 0600);
    ASSERT_FALSE(no_folder.ok());
    EXPECT_EQ(no_folder.failure().code, ENOENT);
}

TEST_F(FileIo, CopyReplacingKeepsModeAndTimeAndLeavesNoStrayFile)
{
    // Long enough that a copy in pieces of 64 KiB takes four rounds (three make 196608 bytes), so
    // a lost last piece would show.
    write(root / "source", std::string(200'000, 'z'));
    // Leaves out the write right: the copy must end up with mode 0500 and still have been filled.
    fs::permissions(root / "source", fs::perms::owner_read | fs::perms::owner_exec);
    // Two days back, so a copy stamped with the present time cannot pass by chance.
    auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(root / "source", old_time);
    fs::create_directory(root / "to");
    write(root / "to" / "source", "an older copy");

    ASSERT_TRUE(io::copy_file_replacing(root / "source", root / "to" / "source").ok());
    EXPECT_EQ(read(root / "to" / "source"), std::string(200'000, 'z'));
    EXPECT_EQ(fs::status(root / "to" / "source").permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(fs::last_write_time(root / "to" / "source"), old_time);
    EXPECT_EQ(names_in(root / "to"), std::vector<std::string> { "source" });

    auto missing = io::copy_file_replacing(root / "nothing", root / "to" / "nothing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure().code, ENOENT);
    // A missing source must not leave an empty "nothing" in the target folder.
    EXPECT_EQ(names_in(root / "to"), std::vector<std::string> { "source" });
}

TEST_F(FileIo, RunnableMeansARegularFileWithTheExecuteRight)
{
    write(root / "program", "#!/bin/sh\n");
    fs::permissions(root / "program", fs::perms::owner_all);
    write(root / "text", "x");
    fs::permissions(root / "text", fs::perms::owner_read | fs::perms::owner_write);
    // A folder normally has execute bits too, where they mean the right to enter it, so the bits
    // alone do not make an entry runnable.
    fs::create_directory(root / "folder");
    const std::pair<const char*, bool> cases[] = {
        { "program", true },
        { "text", false },
        { "folder", false },
        { "missing", false },
    };
    for (const auto& [name, runnable] : cases)
        EXPECT_EQ(io::is_runnable(root / name), runnable) << name;
}

// A FIFO or a device opened to be read or written as a file would wait for its other end, and
// whoever waits on the call with it: only regular files open, and the open never waits.
TEST_F(FileIo, RegularOnlyNeverWaitsAndRefusesWhatIsNotAFile)
{
    const fs::path fifo = root / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    write(root / "plain.txt", "text");
    struct Case {
        const char* what;
        fs::path path;
        io::Access access;
    };
    // A device or a folder can be opened for reading without an error, so the refusal has to come
    // from the kind of file. A FIFO with no reader fails a non-blocking open for writing with
    // ENXIO, yet the caller must get the same text as for the others.
    const Case refused[] = {
        { "a FIFO read", fifo, io::Access::Read },
        { "a FIFO written", fifo, io::Access::Write },
        { "a device", "/dev/null", io::Access::Read },
        { "a folder", root, io::Access::Read },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        auto fd = io::open(c.path, { .access = c.access, .regular_only = true });
        ASSERT_FALSE(fd.ok());
        EXPECT_EQ(fd.error(), "not a regular file");
    }
    auto folder = io::open_folder(root);
    ASSERT_TRUE(folder.ok());
    // The same rule holds for a path relative to an open folder, also when truncation is asked
    // for.
    auto at = io::open_at(*folder, "fifo", { .access = io::Access::Write, .truncate = true, .regular_only = true });
    ASSERT_FALSE(at.ok());
    EXPECT_EQ(at.error(), "not a regular file");

    // A regular file reads and blocks as ever.
    auto fd = io::open(root / "plain.txt", { .regular_only = true });
    ASSERT_TRUE(fd.ok()) << fd.error();
    std::uint8_t buffer[8];
    auto n = io::read(*fd, buffer);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), *n), "text");
}

TEST_F(FileIo, PathsAsAWhole)
{
    write(root / "file", "x");
    fs::create_directory(root / "folder");
    fs::create_directory_symlink(root / "folder", root / "to_folder");
    fs::create_symlink(root / "missing", root / "dangling");

    // One "path exists": the status can be read, links followed; the empty path is none.
    const std::pair<fs::path, bool> exists[] = { { root / "file", true }, { root / "to_folder", true },
        { root / "dangling", false }, { root / "file" / "below", false }, { "", false } };
    for (const auto& [path, expected] : exists)
        EXPECT_EQ(io::path_exists(path), expected) << path;

    // Made twice is no error; what is missing above is made too.
    ASSERT_TRUE(io::create_folders(root / "a" / "b" / "c").ok());
    EXPECT_TRUE(io::create_folders(root / "a" / "b" / "c").ok());
    // An existing folder is accepted, whereas a file of that name is refused with EEXIST, as the
    // failure table shows.
    EXPECT_TRUE(io::create_folder(root / "a").ok());
    EXPECT_TRUE(io::status(root / "a" / "b" / "c")->is_directory());

    // Removal: a file, an empty folder, and nothing at all are no error; a full folder is.
    EXPECT_TRUE(io::remove_if_present(root / "a" / "b" / "c").ok());
    EXPECT_TRUE(io::remove_if_present(root / "a" / "b" / "c").ok());
    // "a" still holds "b": only "c" was removed, and removal does not go down into folders.
    EXPECT_FALSE(io::remove_if_present(root / "a").ok());

    auto listed = io::list_folder(root);
    ASSERT_TRUE(listed.ok()) << listed.error();
    // Keyed by name, so the order of the listing does not matter. The first kind is the entry's
    // own, the second that of what it leads to.
    std::map<std::string, std::pair<io::FileKind, io::FileKind>> kinds;
    for (const auto& e : *listed)
        kinds[e.name] = { e.link_kind, e.kind };
    using K = io::FileKind;
    // A dangling link stays in the listing: its own kind is known, and its missing target counts
    // as Other instead of failing the whole call.
    const std::map<std::string, std::pair<K, K>> expected = { { "a", { K::Directory, K::Directory } },
        { "dangling", { K::SymbolicLink, K::Other } }, { "file", { K::Regular, K::Regular } },
        { "folder", { K::Directory, K::Directory } }, { "to_folder", { K::SymbolicLink, K::Directory } } };
    EXPECT_EQ(kinds, expected);

    EXPECT_EQ(*io::absolute("rel"), fs::current_path() / "rel");
    // The part that exists is resolved, to_folder becoming folder, and the missing name is
    // appended. The expected side is made canonical too, since the temporary folder may itself lie
    // behind a link.
    EXPECT_EQ(*io::weakly_canonical(root / "to_folder" / "not_yet"), fs::canonical(root / "folder") / "not_yet");
}

TEST_F(FileIo, WholeFilesAndTheModificationTime)
{
    ASSERT_TRUE(io::write_file(root / "f", "a longer text").ok());
    // Without the emptying, the five new bytes would leave the old tail and the file would read
    // "shortger text".
    ASSERT_TRUE(io::write_file(root / "f", "short").ok()); // emptied first
    EXPECT_EQ(*io::read_file(root / "f"), "short");

    auto fd = io::open(root / "f");
    ASSERT_TRUE(fd.ok());
    // The limit stops the read after three bytes and the position stays there, so the next call
    // returns the remaining "rt".
    EXPECT_EQ(*io::read_all(*fd, 3), "sho");
    EXPECT_EQ(*io::read_all(*fd), "rt");

    // The same moment std::filesystem reports, so times kept by callers compare as before.
    EXPECT_EQ(io::status(root / "f")->modified, fs::last_write_time(root / "f"));
}
