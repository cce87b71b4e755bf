#include "formats/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The digests published with the standard's examples, so the hash is checked against an outside
// oracle rather than against itself.
struct Vector {
    std::string message;
    const char* digest;
};

std::vector<Vector> standard_vectors()
{
    return {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };
}

TEST(Sha256, PiecesOfAnySizeGiveTheDigestOfTheWhole)
{
    // 1 byte at a time crosses every block boundary; 63 and 65 straddle the 64-byte block.
    for (const Vector& v : standard_vectors()) {
        for (std::size_t piece : { std::size_t(1), std::size_t(63), std::size_t(64), std::size_t(65), std::size_t(4096),
                 v.message.size() + 1 }) {
            if (piece == 1 && v.message.size() > 1000)
                piece = 7; // a million single-byte calls say nothing more than seven-byte ones
            formats::Sha256 hash;
            for (std::size_t at = 0; at < v.message.size(); at += piece)
                hash.update(v.message.data() + at, std::min(piece, v.message.size() - at));
            EXPECT_EQ(formats::digest_to_hex(hash.finish().value()), v.digest)
                << "message of " << v.message.size() << " bytes in pieces of " << piece;
        }
        auto whole = formats::sha256({ reinterpret_cast<const std::uint8_t*>(v.message.data()), v.message.size() });
        EXPECT_EQ(formats::digest_to_hex(whole.value()), v.digest);
    }
}

TEST(Sha256, HexOfAnyLengthIsLowerCaseHighNibbleFirst)
{
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* hex;
    } cases[] = {
        { {}, "" },
        { { 0x00 }, "00" },
        { { 0x0f, 0xf0 }, "0ff0" },
        { { 0xab, 0xcd, 0xef, 0x01, 0x23 }, "abcdef0123" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formats::digest_to_hex(c.bytes), c.hex);
}

}
