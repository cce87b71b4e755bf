// Deflate64 archives written by 7-Zip, an encoder that is not ours, extract to exactly the bytes
// that went into them. The archives and the digests of their content are fixtures made by
// fixtures/zip/make_7zip_archives.sh; far_matches.zip reaches back beyond 32 and 48 KiB.
#include "formats/sha256.h"
#include "formats/zip/archive.h"
#include "service/common/unzip.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace ziptest;
namespace fs = std::filesystem;

namespace {

const fs::path k_fixtures = fs::path(HALVORN_FIXTURES) / "zip" / "7zip";

// contents.sha256 in sha256sum's format: "<digest>  <archive stem>/<entry name>", one per file.
// Answers archive stem -> entry name -> digest.
std::map<std::string, std::map<std::string, std::string>> expected_contents()
{
    std::map<std::string, std::map<std::string, std::string>> out;
    std::ifstream in(k_fixtures / "contents.sha256");
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 67 || line.compare(64, 2, "  ") != 0) {
            ADD_FAILURE() << "malformed line in contents.sha256: " << line;
            continue;
        }
        std::string path = line.substr(66);
        auto slash = path.find('/');
        out[path.substr(0, slash)][path.substr(slash + 1)] = line.substr(0, 64);
    }
    return out;
}

std::string digest_of(const Bytes& bytes) { return formats::digest_to_hex(formats::sha256(bytes).value()); }

}

// The program's own extraction of a downloaded archive: every file 7-Zip packed, with its bytes,
// and nothing else.
TEST(SevenZipArchives, ExtractToTheBytesThatWentIn)
{
    auto expected = expected_contents();
    ASSERT_EQ(expected.size(), 3u) << "the fixtures were not all found in " << k_fixtures;
    for (const auto& [stem, files] : expected) {
        SCOPED_TRACE(stem);
        TempDir dir;
        // Extraction deletes the archive it unpacked; it gets a copy.
        fs::copy_file(k_fixtures / (stem + ".zip"), dir.path() / (stem + ".zip"));
        auto folder = service::common::extract_zip((dir.path() / (stem + ".zip")).string(),
            (dir.path() / "out").string());
        ASSERT_TRUE(folder.ok()) << folder.error();

        std::map<std::string, std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(*folder)) {
            if (!item.is_regular_file())
                continue;
            auto digest = formats::sha256_file(item.path());
            ASSERT_TRUE(digest.ok()) << digest.error();
            found[fs::relative(item.path(), *folder).string()] = formats::digest_to_hex(*digest);
        }
        EXPECT_EQ(found, files);
    }
}

// The same archives read from memory in pieces of every awkward size: a piece of one byte stops
// the decoder inside every match, including those that reach back across most of the window.
TEST(SevenZipArchives, ReadInAnyPieceSize)
{
    auto expected = expected_contents();
    ASSERT_EQ(expected.size(), 3u);
    for (const auto& [stem, files] : expected) {
        Bytes bytes = read_file(k_fixtures / (stem + ".zip"));
        auto archive = zip::Archive::open(std::make_unique<zip::MemorySource>(bytes));
        ASSERT_TRUE(archive.ok()) << stem << ": " << archive.error();
        for (std::size_t piece : { 1u, 3u, 257u, 8192u, 200'000u }) {
            std::map<std::string, std::string> found;
            for (std::size_t i = 0; i < archive->entry_count(); ++i) {
                const zip::Entry& entry = archive->entry(i);
                SCOPED_TRACE(stem + "/" + entry.name + " in pieces of " + std::to_string(piece));
                auto reader = archive->open_entry(i);
                ASSERT_TRUE(reader.ok()) << reader.error();
                Bytes content;
                Bytes buffer(piece);
                for (;;) {
                    auto n = reader->read(buffer);
                    ASSERT_TRUE(n.ok()) << n.error();
                    if (*n == 0)
                        break;
                    content.insert(content.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
                }
                if (entry.name == "far.bin" || entry.name == "mixed.bin") {
                    EXPECT_EQ(entry.method, zip::Deflate64);
                }
                if (!entry.is_directory())
                    found[entry.name] = digest_of(content);
                else
                    EXPECT_TRUE(content.empty());
            }
            EXPECT_EQ(found, files) << stem << " in pieces of " << piece;
        }
    }
}
