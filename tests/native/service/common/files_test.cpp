// The file and path commands on a real temporary tree.
#include "service/common/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace service::common;

namespace {

// Gives each test a new folder holding tools.d/a.exe and helpers that take paths relative to it.
// at() turns such a path into the absolute text the commands are called with, so the tests do not
// depend on the current folder.
class Files : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("system-files-" + std::to_string(getpid()));
        // Process ids are reused, so a run that died may have left a folder of this name; its
        // files would upset the entry counts.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "tools.d");
        write("tools.d/a.exe", "binary");
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::string at(const std::string& rel) const { return (m_root / rel).string(); }
    void write(const std::string& rel, const std::string& content) const { std::ofstream(m_root / rel) << content; }
    std::string read(const std::string& rel) const
    {
        // A file that cannot be opened reads as empty text, so comparing with the content also
        // shows that the file exists.
        std::ifstream in(m_root / rel);
        return { std::istreambuf_iterator<char>(in), {} };
    }
    std::size_t entries(const std::string& rel) const
    {
        // Counts direct children only, and throws when the folder is missing.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(m_root / rel), {}));
    }

    fs::path m_root;
};

}

TEST_F(Files, DirectoryOfFollowsTheTextUnlessTheFolderExists)
{
    const std::string r = m_root.string();
    // Only an existing folder is kept as written; the rest is worked out from the text. For
    // <root>/missing/b/ the trailing separator goes first, then the last name b, which leaves
    // <root>/missing, although nothing there exists.
    const std::pair<std::string, std::string> cases[] = {
        { r + "/tools.d/", r + "/tools.d/" }, // an existing folder stays as written
        { r + "/tools.d", r + "/tools.d" },
        { r + "/tools.d/a.exe", r + "/tools.d" },  // an existing file
        { r + "/missing/b/", r + "/missing" },     // trailing separator ignored
        { r + "/missing//b.exe", r + "/missing" }, // doubled separator
        { r + "/missing/./b.exe", r + "/missing" },
        { "b.exe", "" }, // bare name
        { "rel/b.exe", "rel" },
        { "/", "/" }, // root alone: no parent
        { "//", "//" },
        { "", "" },
        { "/top-level-file", "/" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(to_directory_path(in), out) << in;
}

TEST_F(Files, PathExistsFollowsLinks)
{
    fs::create_symlink(m_root / "tools.d/a.exe", m_root / "link");
    // The link itself exists but its target does not, which tells following a link apart from
    // merely finding it.
    fs::create_symlink(m_root / "gone", m_root / "dangling");
    const std::pair<std::string, bool> cases[] = {
        { at("tools.d/a.exe"), true },
        { at("tools.d"), true },
        { at("link"), true },
        { at("dangling"), false },
        { at("missing"), false },
        { at("tools.d/a.exe/x"), false },
        { "", false },
    };
    // The command and the plain function behind it (which the file icon asks too) agree.
    for (const auto& [path, exists] : cases) {
        EXPECT_EQ(path_exists(path), exists) << path;
        EXPECT_EQ(check_path_exists(path), exists) << path;
    }
}

TEST_F(Files, DeleteFileDeletesOnlyFiles)
{
    // Nothing to delete counts as success, for blank text as for a missing file. The last text
    // holds an ideographic and a no-break space, so blank means more than ASCII white space.
    for (const std::string blank : { "", "   ", " \t\r\n", "\u3000\u00A0" })
        EXPECT_TRUE(delete_file(blank)) << testing::PrintToString(blank);
    EXPECT_TRUE(delete_file(at("missing.exe")));

    EXPECT_TRUE(delete_file(at("tools.d/a.exe")));
    EXPECT_FALSE(fs::exists(m_root / "tools.d/a.exe"));

    // A folder is the one target here that gives false, and its content has to survive the
    // attempt.
    EXPECT_FALSE(delete_file(at("tools.d")));
    EXPECT_TRUE(fs::is_directory(m_root / "tools.d"));

    // Only the blank test trims: a name with a blank around it is another name.
    write("keep.txt", "x");
    // With the blank in front the text is a relative path that names nothing, so the answer is
    // true as for a missing file, and keep.txt stays.
    EXPECT_TRUE(delete_file(" " + at("keep.txt")));
    EXPECT_TRUE(fs::exists(m_root / "keep.txt"));

    // A link to a file is removed as a link; the file it names stays.
    fs::create_symlink(m_root / "keep.txt", m_root / "link");
    EXPECT_TRUE(delete_file(at("link")));
    EXPECT_FALSE(fs::is_symlink(m_root / "link"));
    EXPECT_TRUE(fs::exists(m_root / "keep.txt"));
}

TEST_F(Files, CreateDirMakesParentsAndAnswersWhetherTheFolderIsThere)
{
    EXPECT_TRUE(create_dir(at("tools.d")));
    EXPECT_TRUE(create_dir(at("new/deep/er")));
    EXPECT_TRUE(fs::is_directory(m_root / "new/deep/er"));
    EXPECT_TRUE(create_dir(at("new/deep/er/")));
    // Empty text asks for no folder and counts as success.
    EXPECT_TRUE(create_dir(""));
    EXPECT_FALSE(create_dir(at("tools.d/a.exe/sub")));
    // Something exists at this path, but it is a file, so the answer has to be false.
    EXPECT_FALSE(create_dir(at("tools.d/a.exe")));
}

TEST_F(Files, CopyFileMovesIntoTheFolder)
{
    fs::create_directories(m_root / "dest");
    write("setup.msi", "installer");
    // A mode other than the usual one for new files, so that the check below shows it was carried
    // over.
    fs::permissions(m_root / "setup.msi", fs::perms(0750));
    EXPECT_EQ(copy_file(at("setup.msi"), at("dest")), at("dest/setup.msi"));
    EXPECT_EQ(read("dest/setup.msi"), "installer");
    // Despite its name, copy_file takes the source away once the file is in place.
    EXPECT_FALSE(fs::exists(m_root / "setup.msi"));
    EXPECT_EQ(fs::status(m_root / "dest/setup.msi").permissions(), fs::perms(0750));

    // A file of the same name is replaced; a trailing separator adds none.
    write("setup.msi", "newer");
    EXPECT_EQ(copy_file(at("setup.msi"), at("dest") + "/"), at("dest/setup.msi"));
    EXPECT_EQ(read("dest/setup.msi"), "newer");
    // One entry means that replacing the file left no temporary or backup file beside it.
    EXPECT_EQ(entries("dest"), 1u);
}

TEST_F(Files, CopyFileRefusesWithoutChangingAnything)
{
    fs::create_directories(m_root / "dest");
    write("file.txt", "keep");
    const std::pair<std::string, std::string> refused[] = {
        { at("missing.txt"), at("dest") },
        { at("tools.d"), at("dest") },           // source is a folder
        { at("file.txt"), at("missing") },       // dest missing
        { at("file.txt"), at("tools.d/a.exe") }, // dest is a file
        { "", at("dest") },
        { at("file.txt"), "" },
    };
    for (const auto& [source, dest] : refused) {
        // The empty answer stands for failure, since success returns the new path. The source and
        // dest are checked after every pair, so a change is pinned to the pair that made it.
        EXPECT_EQ(copy_file(source, dest), "") << source << " -> " << dest;
        EXPECT_EQ(read("file.txt"), "keep");
        EXPECT_EQ(entries("dest"), 0u);
    }
}

TEST_F(Files, CopyFileOntoItselfKeepsTheFile)
{
    write("tools.d/self.txt", "precious");
    // Source and target are one file here; copying and then removing the source would lose it, so
    // the command has to refuse.
    EXPECT_EQ(copy_file(at("tools.d/self.txt"), at("tools.d")), "");
    EXPECT_EQ(read("tools.d/self.txt"), "precious");
    // The same folder reached through a link is still the same file.
    fs::create_directory_symlink(m_root / "tools.d", m_root / "alias");
    EXPECT_EQ(copy_file(at("tools.d/self.txt"), at("alias")), "");
    EXPECT_EQ(read("tools.d/self.txt"), "precious");
}

TEST_F(Files, AFailedCopyLeavesNoPartialFile)
{
    // A folder of the file's name in the destination cannot be replaced by the copy.
    fs::create_directories(m_root / "dest/pkg.zip/inside");
    write("pkg.zip", "data");
    EXPECT_EQ(copy_file(at("pkg.zip"), at("dest")), "");
    EXPECT_EQ(read("pkg.zip"), "data");
    // The one entry is the folder pkg.zip itself; a copy left half done under another name would
    // make it two.
    EXPECT_EQ(entries("dest"), 1u);
    EXPECT_TRUE(fs::is_directory(m_root / "dest/pkg.zip/inside"));
}

TEST_F(Files, GetExtensionByKind)
{
    fs::create_directories(m_root / "v1.2.folder");
    // The extension is what follows the last dot, in lower case beyond ASCII too. A dot at the
    // start, as in .profile, or at the end gives none.
    const std::pair<std::string, std::string> files[] = {
        { "archive.tar.gz", "gz" },
        { "Setup.EXE", "exe" },
        { "tools.d/a.exe", "exe" },
        { ".profile", "" },
        { "README", "" },
        { "trailing.", "" },
        { "Übung.ÄÖÜ", "äöü" },
    };
    for (const auto& [name, ext] : files) {
        // SetUp has already written tools.d/a.exe, which is left as it is.
        if (!fs::exists(m_root / name))
            write(name, "x");
        EXPECT_EQ(get_extension(at(name)), ext) << name;
    }
    // A folder answers "folder" whatever dots its name has.
    EXPECT_EQ(get_extension(at("v1.2.folder")), "folder");
    EXPECT_EQ(get_extension(at("tools.d/")), "folder");
    EXPECT_EQ(get_extension(at("missing.txt")), "");
    EXPECT_EQ(get_extension(""), "");
    // The name ends in .fifo but a pipe is neither file nor folder, so the extension is not taken
    // from the text alone.
    ASSERT_EQ(mkfifo(at("pipe.fifo").c_str(), 0600), 0);
    EXPECT_EQ(get_extension(at("pipe.fifo")), "");
}

TEST(LocalPath, IsTheFolderOfTheRunningExecutable)
{
    // canonical resolves links in the build path, so the comparison is with the real location of
    // the test program's folder.
    EXPECT_EQ(fs::path(get_local_path()), fs::canonical(fs::path(HALVORN_BINARY_DIR) / "tests"));
}
