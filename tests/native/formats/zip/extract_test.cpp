// Extraction into folders: the start-up unpacking of the carried archive and the unzip command.
#include "formats/zip/extract.h"
#include "lib/extract_embedded_zip.h"
#include "service/common/unzip.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ziptest;
namespace fs = std::filesystem;

namespace {

mode_t mode_of(const fs::path& p)
{
    struct stat st { };
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

BuildEntry file(std::string name, std::string content, std::uint16_t method = 8)
{
    return { .name = std::move(name), .data = to_bytes(content), .method = method };
}

std::string text_of(const fs::path& p)
{
    Bytes b = read_file(p);
    return std::string(b.begin(), b.end());
}

}

TEST(ZipNames, TargetComponents)
{
    using V = std::vector<std::string>;
    struct Case {
        std::string name;
        std::optional<V> expected; // nullopt: refused
    } cases[] = {
        { "a/b/c.txt", V { "a", "b", "c.txt" } },
        { "a\\b.txt", V { "a", "b.txt" } },
        { "a/../b", V { "b" } },
        { "./x//y/.", V { "x", "y" } },
        { "dir/", V { "dir" } },
        { "top/sub/../f", V { "top", "f" } },
        { "../x", std::nullopt },
        { "..\\x", std::nullopt },
        { "/x", std::nullopt },
        { "\\x", std::nullopt },
        { "C:/x", std::nullopt },
        { "c:x", std::nullopt },
        { "a/../../x", std::nullopt },
        { "a/b/../../..", std::nullopt },
        { std::string("a\0b", 3), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = zip::target_components(c.name);
        if (!c.expected) {
            ASSERT_FALSE(got.ok());
            EXPECT_NE(got.error().find("refusing entry"), std::string::npos) << got.error();
        } else {
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(*got, *c.expected);
        }
    }
}

TEST(EmbeddedZip, FirstStartCreatesFoldersFilesAndModes)
{
    TempDir dir;
    fs::path target = dir.path() / "HALVORN.KAV" / "winget";
    Bytes big = words(300'000, 3);
    Bytes zip = build_zip({
        { .name = "winget.exe", .data = big, .method = 8 },
        file("WindowsPackageManager.dll", "dll"),
        { .name = "a/", .data = {} },
        file("a/b.dll", "b"),
        file("c/d/e.dll", "e"),
        { .name = "tool",
            .data = to_bytes("#!/bin/sh\n"),
            .version_made_by = 3 << 8 | 20,
            .external_attributes = 0100750u << 16 },
        { .name = "link",
            .data = to_bytes("tool"),
            .version_made_by = 3 << 8 | 20,
            .external_attributes = 0120777u << 16 },
    });
    ::umask(077); // the carried programs must stay runnable whatever the umask
    auto result = lib::extract_embedded_zip(target, zip);
    ::umask(022);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(tree(target),
        (std::set<std::string> { "winget.exe", "WindowsPackageManager.dll", "a/", "a/b.dll", "c/", "c/d/", "c/d/e.dll",
            "tool", "link" }));
    EXPECT_TRUE(read_file(target / "winget.exe") == big);
    EXPECT_EQ(text_of(target / "c/d/e.dll"), "e");
    EXPECT_EQ(mode_of(target / "winget.exe"), 0755u);
    EXPECT_EQ(mode_of(target / "tool"), 0755u);
    EXPECT_EQ(mode_of(target / "WindowsPackageManager.dll"), 0644u);
    EXPECT_FALSE(fs::is_symlink(target / "link"));
    EXPECT_EQ(mode_of(target / "link"), 0644u);
}

TEST(EmbeddedZip, LaterStartRepairsFilesAndKeepsOthers)
{
    TempDir dir;
    Bytes zip = build_zip({ file("winget.exe", "fresh program"), file("x.dll", "fresh library") });
    ASSERT_TRUE(lib::extract_embedded_zip(dir.path(), zip).ok());
    write_file(dir.path() / "winget.exe", to_bytes("dam"));
    write_file(dir.path() / "extra.txt", to_bytes("mine"));
    // A read-only old copy is replaced as a whole, not opened for writing.
    ::chmod((dir.path() / "x.dll").c_str(), 0444);
    auto result = lib::extract_embedded_zip(dir.path(), zip);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(text_of(dir.path() / "winget.exe"), "fresh program");
    EXPECT_EQ(text_of(dir.path() / "x.dll"), "fresh library");
    EXPECT_EQ(text_of(dir.path() / "extra.txt"), "mine");
    EXPECT_EQ(tree(dir.path()), (std::set<std::string> { "winget.exe", "x.dll", "extra.txt" }));
}

TEST(EmbeddedZip, ReplacesAProgramThatIsRunning)
{
    // A winget.exe started by an earlier process must not stop the next start (writing into a
    // running executable fails with ETXTBSY; replacing it does not).
    if (!fs::exists("/bin/sleep"))
        GTEST_SKIP() << "no /bin/sleep";
    TempDir dir;
    fs::copy_file("/bin/sleep", dir.path() / "winget.exe");
    ::chmod((dir.path() / "winget.exe").c_str(), 0755);
    pid_t pid = 0;
    std::string program = (dir.path() / "winget.exe").string();
    char arg0[] = "winget.exe", arg1[] = "30";
    char* argv[] = { arg0, arg1, nullptr };
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    auto result = lib::extract_embedded_zip(dir.path(), build_zip({ file("winget.exe", "new program") }));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(text_of(dir.path() / "winget.exe"), "new program");
}

TEST(EmbeddedZip, FailuresNameTheCauseAndLeaveNoHalfFile)
{
    TempDir dir;
    // A file where the winget folder should be.
    write_file(dir.path() / "winget", to_bytes("file"));
    auto blocked = lib::extract_embedded_zip(dir.path() / "winget", build_zip({ file("winget.exe", "x") }));
    ASSERT_FALSE(blocked.ok());
    EXPECT_NE(blocked.error().find("os error"), std::string::npos) << blocked.error();

    fs::path target = dir.path() / "t";
    ASSERT_TRUE(lib::extract_embedded_zip(target, build_zip({ file("b.dll", "old b") })).ok());
    Bytes good = words(40'000, 2);
    Bytes zip = build_zip({
        file("a.dll", "a"),
        { .name = "b.dll", .data = good, .method = 8, .crc = 12345 },
        file("c.dll", "c"),
    });
    auto result = lib::extract_embedded_zip(target, zip);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("CRC-32 mismatch in entry \"b.dll\""), std::string::npos) << result.error();
    EXPECT_EQ(text_of(target / "a.dll"), "a");
    EXPECT_EQ(text_of(target / "b.dll"), "old b"); // the earlier copy stays whole
    EXPECT_EQ(tree(target), (std::set<std::string> { "a.dll", "b.dll" }));

    auto climbing = lib::extract_embedded_zip(target, build_zip({ file("../escape.dll", "x") }));
    ASSERT_FALSE(climbing.ok());
    EXPECT_NE(climbing.error().find("leads outside the folder"), std::string::npos) << climbing.error();
    EXPECT_FALSE(fs::exists(dir.path() / "escape.dll"));

    auto garbage = lib::extract_embedded_zip(target, to_bytes("not an archive, not at all, not at all"));
    ASSERT_FALSE(garbage.ok());
    EXPECT_NE(garbage.error().find("not a zip archive"), std::string::npos);
}

TEST(Unzip, OutputFolderIsNamedAfterTheArchive)
{
    struct Case {
        std::string archive_name;
        std::string dest; // relative to the temporary folder; "/" suffix kept
        std::string expected_folder;
    } cases[] = {
        { "Foo.Bar.zip", "apps", "apps/Foo.Bar" },
        { "app.tar.gz", "apps/", "apps/app.tar" },
        { ".zip", "apps", "apps/.zip" },
        { "setup", "new/deeper", "new/deeper/setup" },
        { "trailing.", "apps", "apps/trailing" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive_name);
        TempDir dir;
        fs::path source = dir.path() / "dl" / c.archive_name;
        fs::create_directories(source.parent_path());
        write_file(source, build_zip({ file("readme.txt", "hello"), file("bin/tool", "tool", 0) }));
        std::string dest = dir.path().string() + "/" + c.dest;
        std::string answer = service::common::unzip_file(source.string(), dest);
        EXPECT_EQ(answer, dir.path().string() + "/" + c.expected_folder);
        EXPECT_EQ(text_of(fs::path(answer) / "readme.txt"), "hello");
        EXPECT_EQ(text_of(fs::path(answer) / "bin/tool"), "tool");
        EXPECT_FALSE(fs::exists(source)) << "the archive is removed after a complete extraction";
        EXPECT_EQ(tree(answer), (std::set<std::string> { "readme.txt", "bin/", "bin/tool" }));
    }
}

TEST(Unzip, SourceChecksAndEmptyArchive)
{
    TempDir dir;
    std::string dest = (dir.path() / "out").string();
    EXPECT_EQ(service::common::unzip_file((dir.path() / "missing.zip").string(), dest), "");
    EXPECT_FALSE(fs::exists(dest)) << "nothing is created for a missing source";
    auto missing = service::common::extract_zip((dir.path() / "missing.zip").string(), dest);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Source file does not exist");

    fs::create_directories(dir.path() / "sub");
    auto no_name = service::common::extract_zip((dir.path() / "sub/..").string(), dest);
    ASSERT_FALSE(no_name.ok());
    EXPECT_EQ(no_name.error(), "Invalid file name");
    EXPECT_EQ(service::common::extract_zip("/", dest).error(), "Invalid file name");

    // A folder passes the existence test, gets its output folder, and fails at opening.
    fs::create_directories(dir.path() / "pkg.zip");
    EXPECT_EQ(service::common::unzip_file((dir.path() / "pkg.zip").string(), dest), "");
    EXPECT_TRUE(fs::is_directory(fs::path(dest) / "pkg"));
    EXPECT_TRUE(fs::is_empty(fs::path(dest) / "pkg"));

    fs::path empty = dir.path() / "empty.zip";
    write_file(empty, build_zip({}));
    EXPECT_EQ(service::common::unzip_file(empty.string(), dest), dest + "/empty");
    EXPECT_TRUE(fs::is_empty(fs::path(dest) / "empty"));
    EXPECT_FALSE(fs::exists(empty));

    fs::path garbage = dir.path() / "garbage.zip";
    write_file(garbage, to_bytes("garbage garbage garbage garbage"));
    EXPECT_EQ(service::common::unzip_file(garbage.string(), dest), "");
    EXPECT_TRUE(fs::exists(garbage)) << "an archive that failed stays";
    EXPECT_TRUE(fs::is_empty(fs::path(dest) / "garbage"));
}

TEST(Unzip, ReusesTheOutputFolderAndKeepsTheTree)
{
    TempDir dir;
    fs::path out = dir.path() / "apps" / "pkg";
    fs::create_directories(out / "top");
    write_file(out / "top" / "a.txt", to_bytes("old a"));
    write_file(out / "keep.txt", to_bytes("keep"));
    fs::path source = dir.path() / "pkg.zip";
    write_file(source,
        build_zip({ { .name = "top/", .data = {} }, file("top/a.txt", "new a"), file("top/x/y/z.txt", "z"),
            { .name = "top/empty/", .data = {} }, file("top/sub/../b.txt", "b") }));
    EXPECT_EQ(service::common::unzip_file(source.string(), (dir.path() / "apps").string()), out.string());
    EXPECT_EQ(text_of(out / "top/a.txt"), "new a");
    EXPECT_EQ(text_of(out / "top/b.txt"), "b");
    EXPECT_EQ(tree(out),
        (std::set<std::string> { "keep.txt", "top/", "top/a.txt", "top/b.txt", "top/x/", "top/x/y/", "top/x/y/z.txt",
            "top/empty/" }));
}

TEST(Unzip, RefusesNamesLeavingTheFolder)
{
    for (std::string name : { "../x", "/x", "C:/x", "a/../../x", "..\\x" }) {
        SCOPED_TRACE(name);
        TempDir dir;
        fs::path source = dir.path() / "bad.zip";
        write_file(source, build_zip({ file("first.txt", "1"), file(name, "evil") }));
        EXPECT_EQ(service::common::unzip_file(source.string(), (dir.path() / "out").string()), "");
        // What the extraction made before the refusal is taken back.
        EXPECT_EQ(tree(dir.path()), (std::set<std::string> { "bad.zip", "out/", "out/bad/" }));
    }
}

TEST(Unzip, NeverWritesThroughSymbolicLinks)
{
    TempDir dir;
    fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    write_file(outside / "secret.txt", to_bytes("secret"));
    fs::path out = dir.path() / "out" / "pkg";
    fs::create_directories(out);
    fs::create_directory_symlink(outside, out / "linkdir");
    fs::create_symlink(outside / "secret.txt", out / "linkfile");

    // A folder link in the way stops the extraction.
    fs::path source = dir.path() / "pkg.zip";
    write_file(source, build_zip({ file("linkdir/planted.txt", "x") }));
    EXPECT_EQ(service::common::unzip_file(source.string(), (dir.path() / "out").string()), "");
    auto error = service::common::extract_zip(source.string(), (dir.path() / "out").string());
    ASSERT_FALSE(error.ok());
    EXPECT_NE(error.error().find("symbolic link"), std::string::npos) << error.error();
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));

    // A file link is replaced by the extracted file; its target is untouched. A link entry
    // becomes a plain file that holds the link's text.
    write_file(source,
        build_zip({ file("linkfile", "replaced"),
            { .name = "link-entry",
                .data = to_bytes("/etc/passwd"),
                .version_made_by = 3 << 8 | 20,
                .external_attributes = 0120777u << 16 } }));
    EXPECT_EQ(service::common::unzip_file(source.string(), (dir.path() / "out").string()), out.string());
    EXPECT_EQ(text_of(outside / "secret.txt"), "secret");
    EXPECT_FALSE(fs::is_symlink(out / "linkfile"));
    EXPECT_EQ(text_of(out / "linkfile"), "replaced");
    EXPECT_FALSE(fs::is_symlink(out / "link-entry"));
    EXPECT_EQ(text_of(out / "link-entry"), "/etc/passwd");
}

TEST(Unzip, DamagedEntriesStopTheExtractionWithoutAFileThatLooksComplete)
{
    Bytes data = words(100'000, 4);
    struct Case {
        const char* what;
        BuildEntry bad;
    } cases[] = {
        { "crc mismatch", { .name = "bad.bin", .data = data, .method = 8, .crc = 7 } },
        { "beyond the declared size", { .name = "bad.bin", .data = data, .method = 8, .declared_size = 4096 } },
        { "encrypted", { .name = "bad.bin", .data = data, .flags = 1 } },
        { "unsupported method", { .name = "bad.bin", .data = data, .method = 98, .packed = data } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::path source = dir.path() / "pkg.zip";
        write_file(source, build_zip({ file("good.txt", "good"), c.bad, file("after.txt", "after") }));
        EXPECT_EQ(service::common::unzip_file(source.string(), dir.path().string()), "");
        EXPECT_TRUE(fs::exists(source));
        EXPECT_EQ(tree(dir.path() / "pkg"), std::set<std::string> {});
    }
}

TEST(Unzip, OverlappingEntriesWriteNothing)
{
    // Fifty records that all point at one deflated mebibyte: 50 MiB from a small archive.
    std::vector<BuildEntry> entries;
    for (int i = 0; i < 50; ++i)
        entries.push_back({ .name = "copy" + std::to_string(i) + ".bin",
            .data = Bytes(1 << 20, 0),
            .method = 8,
            .offset_override = i == 0 ? std::optional<std::uint64_t>() : std::optional<std::uint64_t>(0) });
    TempDir dir;
    fs::path source = dir.path() / "bomb.zip";
    write_file(source, build_zip(entries));
    EXPECT_EQ(service::common::unzip_file(source.string(), dir.path().string()), "");
    EXPECT_TRUE(fs::exists(source));
    EXPECT_EQ(tree(dir.path() / "bomb"), std::set<std::string> {});

    TempDir target;
    auto carried = lib::extract_embedded_zip(target.path(), read_file(source));
    ASSERT_FALSE(carried.ok());
    EXPECT_NE(carried.error().find("overlap"), std::string::npos) << carried.error();
    EXPECT_EQ(tree(target.path()), std::set<std::string> {});
}

// An archive whose entries are honest and apart but together larger than the free space of the
// target: refused before anything is written, with a text that names both sizes.
TEST(Unzip, ArchivesLargerThanTheFreeSpaceWriteNothing)
{
    TempDir dir;
    const std::uint64_t huge = std::uint64_t { 1 } << 50;
    fs::path source = dir.path() / "huge.zip";
    write_file(source,
        build_zip({ file("first.txt", "small and whole"),
                      { .name = "claims.bin", .data = Bytes(4096, 0), .method = 8, .declared_size = huge } },
            { .zip64 = true }));
    auto refused = service::common::extract_zip(source.string(), dir.path().string());
    ASSERT_FALSE(refused.ok());
    const std::string head = "zip: the archive's entries hold " + std::to_string(huge + 15)
        + " bytes in all, more than the ";
    EXPECT_EQ(refused.error().rfind(head, 0), 0u) << refused.error();
    EXPECT_NE(refused.error().find(" bytes free in " + (dir.path() / "huge").string()), std::string::npos);
    EXPECT_EQ(tree(dir.path() / "huge"), std::set<std::string> {});
    EXPECT_TRUE(fs::exists(source));
}

// The reported bomb, scaled down: bzip2 entries that truly hold what they declare, a few kilobytes
// for 16 MiB, onto a disk of 8 MiB of its own. Nothing is written, and the disk is not filled.
TEST(Unzip, AnHonestBombOnASmallDiskWritesNothing)
{
    TempDir dir;
    fs::path disk = dir.path() / "disk";
    fs::create_directories(disk);
    if (::geteuid() != 0
        || std::system(("mount -t tmpfs -o size=8m tmpfs " + disk.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "a small disk of its own needs root";
    struct Unmount {
        fs::path disk;
        ~Unmount() { (void)std::system(("umount -l " + disk.string()).c_str()); }
    } unmount { disk };
    std::vector<BuildEntry> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back({ .name = "zeros" + std::to_string(i) + ".bin", .data = Bytes(4 << 20, 0), .method = 12 });
    Bytes bomb = build_zip(entries);
    EXPECT_LT(bomb.size(), 4096u);
    fs::path source = disk / "bomb.zip";
    write_file(source, bomb);
    EXPECT_EQ(service::common::unzip_file(source.string(), disk.string()), "");
    EXPECT_EQ(tree(disk / "bomb"), std::set<std::string> {});
    EXPECT_TRUE(fs::exists(source));

    // What fits is extracted as ever.
    entries.resize(1);
    write_file(source, build_zip(entries));
    EXPECT_EQ(service::common::unzip_file(source.string(), disk.string()), (disk / "bomb").string());
    EXPECT_EQ(fs::file_size(disk / "bomb" / "zeros0.bin"), 4u << 20);
}

TEST(Unzip, ArchiveThatCannotBeDeleted)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may delete from a read-only folder";
    TempDir dir;
    fs::create_directories(dir.path() / "ro");
    fs::path source = dir.path() / "ro" / "pkg.zip";
    write_file(source, build_zip({ file("a.txt", "a") }));
    ::chmod((dir.path() / "ro").c_str(), 0555);
    EXPECT_EQ(service::common::unzip_file(source.string(), dir.path().string()), "");
    ::chmod((dir.path() / "ro").c_str(), 0755);
    EXPECT_EQ(text_of(dir.path() / "pkg" / "a.txt"), "a");
    EXPECT_TRUE(fs::exists(source));
}

TEST(Unzip, EveryMethodExtractsExactBytes)
{
    Bytes text = words(200'000, 12);
    Bytes random = noise(30'000, 13);
    TempDir dir;
    fs::path source = dir.path() / "all.zip";
    write_file(source,
        build_zip({ { .name = "zstd.txt", .data = text, .method = 93 },
            { .name = "xz.txt", .data = text, .method = 95 }, { .name = "bz.bin", .data = random, .method = 12 },
            { .name = "d64.txt", .data = Bytes(), .method = 9, .packed = Bytes { 0x03, 0x00 } } }));
    std::string out = service::common::unzip_file(source.string(), dir.path().string());
    ASSERT_EQ(out, (dir.path() / "all").string());
    EXPECT_TRUE(read_file(fs::path(out) / "zstd.txt") == text);
    EXPECT_TRUE(read_file(fs::path(out) / "xz.txt") == text);
    EXPECT_TRUE(read_file(fs::path(out) / "bz.bin") == random);
    EXPECT_TRUE(read_file(fs::path(out) / "d64.txt").empty());
}
