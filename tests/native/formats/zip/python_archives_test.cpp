// Archives written by Python's zipfile (stored, deflate, bzip2, LZMA) extract to the exact bytes.
#include "formats/zip/archive.h"
#include "service/common/unzip.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace ziptest;
namespace fs = std::filesystem;

TEST(PythonArchives, ExtractExactBytes)
{
    if (std::system("python3 -c 'import zipfile, lzma, bz2' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with lzma and bz2 is not available";
    TempDir dir;
    std::map<std::string, Bytes> contents = {
        { "stored.bin", noise(70'000, 1) },
        { "deflate.bin", words(500'000, 2) },
        { "bzip2.bin", words(1'200'000, 3) }, // more than one bzip2 block
        { "lzma.bin", words(300'000, 4) },
    };
    fs::create_directories(dir.path() / "src");
    for (const auto& [name, bytes] : contents)
        write_file(dir.path() / "src" / name, bytes);
    std::string command = "python3 '" HALVORN_FIXTURES "/zip/make_archives.py' '" + (dir.path() / "src").string()
        + "' '" + (dir.path() / "py.zip").string() + "' '" + (dir.path() / "py-no-eos.zip").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (const char* archive : { "py.zip", "py-no-eos.zip" }) {
        SCOPED_TRACE(archive);
        fs::path dest = dir.path() / "out";
        std::string folder = service::common::unzip_file((dir.path() / archive).string(), dest.string());
        ASSERT_EQ(folder, (dest / fs::path(archive).stem()).string());
        for (const auto& [name, bytes] : contents)
            EXPECT_TRUE(read_file(fs::path(folder) / "dir" / name) == bytes) << name;
        EXPECT_TRUE(fs::is_directory(fs::path(folder) / "dir" / "empty"));
    }
}
