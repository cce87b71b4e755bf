/*
 * Checks how a request path finds its asset, how a packed asset is unpacked and which content type
 * a path gets. FakeTable compresses plain bodies with the real Brotli encoder and offers them as
 * an AssetTable, so the lookup and decompression tests run without the generated table. Its
 * entries point into strings that FakeTable owns, so it has to outlive every Asset taken from it.
 * The content type test needs no table.
 */
#include "framework/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// A table built like the generated one: Brotli-compressed entries under their keys.
class FakeTable {
public:
    explicit FakeTable(std::map<std::string, std::string> files)
    {
        for (auto& [key, body] : files) {
            m_keys.push_back(key);
            // One call has to be enough, so the buffer starts at Brotli's upper bound for this
            // length. size goes in as the capacity and comes back as the number of bytes written,
            // to which the string is then cut.
            std::string packed(BrotliEncoderMaxCompressedSize(body.size()) + 16, '\0');
            std::size_t size = packed.size();
            BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                reinterpret_cast<const uint8_t*>(body.data()), &size, reinterpret_cast<uint8_t*>(packed.data()));
            packed.resize(size);
            m_packed.push_back(std::move(packed));
            m_plain_sizes.push_back(body.size());
        }
        // A second pass, because entries point into m_packed: growing that vector in the first
        // loop could move its strings and leave earlier pointers dangling.
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            m_entries.push_back(framework::Asset { m_keys[i],
                reinterpret_cast<const unsigned char*>(m_packed[i].data()), m_packed[i].size(), m_plain_sizes[i] });
        table.entries = m_entries;
    }
    // Valid only while this object lives. The entries of a copy would still point at the
    // original's strings.
    framework::AssetTable table;

private:
    std::vector<std::string> m_keys;
    std::vector<std::string> m_packed;
    std::vector<std::size_t> m_plain_sizes;
    std::vector<framework::Asset> m_entries;
};

TEST(Assets, LookupFollowsTheFallbackOrder)
{
    FakeTable t({
        { "/index.html", "<page>" },
        { "/assets/Main-D31Grs9p.js", "main()" },
        { "/about.html", "<about>" },
        { "/docs/index.html", "<docs>" },
        { "/a b.css", "spaced" },
    });
    struct Case {
        const char* path;
        const char* key;
    };
    // "/about" is found by adding ".html", "/docs" by adding "/index.html". Queries are cut off
    // and %20 is decoded first. Whatever matches nothing, even a missing script or the malformed
    // "%zz", gets the root page.
    const Case cases[] = {
        { "/", "/index.html" },
        { "", "/index.html" },
        { "/index.html", "/index.html" },
        { "/assets/Main-D31Grs9p.js", "/assets/Main-D31Grs9p.js" },
        { "/assets/Main-D31Grs9p.js?v=1", "/assets/Main-D31Grs9p.js" },
        { "/about", "/about.html" },
        { "/docs", "/docs/index.html" },
        { "/a%20b.css", "/a b.css" },
        { "/no/such/file", "/index.html" },
        { "/assets/missing.js", "/index.html" },
        { "/%zz", "/index.html" },
    };
    for (const Case& c : cases) {
        const framework::Asset* a = framework::lookup_asset(t.table, c.path);
        ASSERT_NE(a, nullptr) << c.path;
        EXPECT_EQ(a->key, c.key) << c.path;
    }
}

TEST(Assets, DecompressesToThePlainBytes)
{
    std::string big(300000, '\0');
    // Varied bytes, zeros among them: i = 1 gives 7919 >> 3 = 989, of which the low byte 0xDD is
    // kept.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 3);
    FakeTable t({ { "/index.html", big } });
    auto plain = framework::decompress_asset(t.table.entries[0]);
    EXPECT_TRUE(plain.error.empty());
    EXPECT_EQ(plain.bytes, big);

    // The copy shares the packed bytes with t; halving its size shows the decoder only the first
    // half of the stream, which must give an error.
    framework::Asset damaged = t.table.entries[0];
    damaged.size /= 2;
    EXPECT_FALSE(framework::decompress_asset(damaged).error.empty());
}

TEST(Assets, ContentTypesByExtension)
{
    EXPECT_EQ(framework::mime_type_for("/index.html"), "text/html");
    EXPECT_EQ(framework::mime_type_for("/assets/x.js"), "text/javascript");
    EXPECT_EQ(framework::mime_type_for("/assets/x.css"), "text/css");
    EXPECT_EQ(framework::mime_type_for("/assets/x.png"), "image/png");
    EXPECT_EQ(framework::mime_type_for("/assets/x.jpg"), "image/jpeg");
    EXPECT_EQ(framework::mime_type_for("/assets/x.unknown"), "application/octet-stream");
}

}
