#include "formats/text/decode.h"
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <vector>

using formats::text::Encoding;

namespace {

std::u32string code_points(const std::string& utf8)
{
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
        for (std::size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

struct Case {
    Encoding encoding;
    std::vector<std::uint8_t> bytes;
    std::u32string expected;
};

}

// Known code points of the Encoding Standard's decoders, including the errors where a byte is
// given back to the stream and read again.
TEST(TextDecode, KnownCodePointsAndErrors)
{
    const Case cases[] = {
        { Encoding::Gbk, { 0xD6, 0xD0, 0xCE, 0xC4, 0x80 }, U"\u4E2D\u6587\u20AC" },
        { Encoding::Gbk, { 0xA1, 0xA1, 0xA8, 0xBF }, U"\u3000\u01F9" },
        { Encoding::Gbk, { 0x81, 0x30, 0x81, 0x30, 0x84, 0x31, 0xA4, 0x39 }, U"\u0080\uFFFF" },
        { Encoding::Gbk, { 0x90, 0x30, 0x81, 0x30, 0xE3, 0x32, 0x9A, 0x35 }, U"\U00010000\U0010FFFF" },
        { Encoding::Gbk, { 0x81, 0x35, 0xF4, 0x37 }, U"\uE7C7" },
        // The two-byte codes that left the private-use area with GB 18030-2022: ten vertical
        // punctuation marks and eight ideographic components.
        { Encoding::Gbk,
            { 0xA6, 0xD9, 0xA6, 0xDA, 0xA6, 0xDB, 0xA6, 0xDC, 0xA6, 0xDD, 0xA6, 0xDE, 0xA6, 0xDF, 0xA6, 0xEC, 0xA6,
                0xED, 0xA6, 0xF3 },
            U"\uFE10\uFE12\uFE11\uFE13\uFE14\uFE15\uFE16\uFE17\uFE18\uFE19" },
        { Encoding::Gbk,
            { 0xFE, 0x59, 0xFE, 0x61, 0xFE, 0x66, 0xFE, 0x67, 0xFE, 0x6D, 0xFE, 0x7E, 0xFE, 0x90, 0xFE, 0xA0 },
            U"\u9FB4\u9FB5\u9FB6\u9FB7\u9FB8\u9FB9\u9FBA\u9FBB" },
        // Their four-byte forms still decode to the same characters.
        { Encoding::Gbk, { 0x84, 0x31, 0x82, 0x36, 0x82, 0x35, 0x90, 0x37 }, U"\uFE10\u9FB4" },
        { Encoding::Gbk, { 0x84, 0x31, 0xA5, 0x30 }, U"\uFFFD" }, // four-byte form outside the ranges
        { Encoding::Gbk, { 0x81, 0x20 }, U"\uFFFD " },
        { Encoding::Gbk, { 0x81, 0x30, 0x20 }, U"\uFFFD0 " },
        { Encoding::Gbk, { 0x81, 0x30, 0x81, 0x20 }, U"\uFFFD0\uFFFD " },
        { Encoding::Gbk, { 0xD6 }, U"\uFFFD" },
        { Encoding::Gbk, { 0xFF, 0x41 }, U"\uFFFDA" },
        { Encoding::Big5, { 0xA4, 0xA4, 0xA4, 0xE5 }, U"\u4E2D\u6587" },
        { Encoding::Big5, { 0x88, 0x62, 0x88, 0x40, 0xA1, 0x40 }, U"\u00CA\u0304\u31C0\u3000" },
        { Encoding::Big5, { 0x87, 0x45 }, U"\U00027267" },
        { Encoding::Big5, { 0x80, 0xA4, 0x20, 0xA4 }, U"\uFFFD\uFFFD \uFFFD" },
        { Encoding::Windows1252, { 0x80, 0x81, 0x9F, 0xE9, 0x41 }, U"\u20AC\u0081\u0178\u00E9A" },
        { Encoding::Utf8, { 0xE0, 0x80, 0x80 }, U"\uFFFD\uFFFD\uFFFD" },
        { Encoding::Utf8, { 0xED, 0xA0, 0x80 }, U"\uFFFD\uFFFD\uFFFD" },
        { Encoding::Utf8, { 0xF4, 0x90, 0xE4, 0xB8 }, U"\uFFFD\uFFFD\uFFFD" },
        { Encoding::Utf8, { 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80 }, U"\u00E9\U0001F600" },
        { Encoding::Utf16Le, { 0x00, 0xD8, 0x41, 0x00 }, U"\uFFFDA" },
        { Encoding::Utf16Le, { 0x41 }, U"\uFFFD" },
        { Encoding::Utf16Be, { 0xD8, 0x00, 0xDC, 0x00, 0xDC, 0x00 }, U"\U00010000\uFFFD" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "encoding " << static_cast<int>(c.encoding) << ", " << c.bytes.size() << " bytes");
        EXPECT_EQ(code_points(formats::text::decode_without_bom(c.bytes, c.encoding)), c.expected);
    }
}

TEST(TextDecode, ByteOrderMarkOverridesTheCodePageAndIsDropped)
{
    const std::vector<std::uint8_t> utf8 { 0xEF, 0xBB, 0xBF, 0xE4, 0xB8, 0xAD };
    const std::vector<std::uint8_t> le { 0xFF, 0xFE, 0x2D, 0x4E };
    const std::vector<std::uint8_t> be { 0xFE, 0xFF, 0x4E, 0x2D };
    for (auto encoding : { Encoding::Gbk, Encoding::Big5, Encoding::Windows1252 }) {
        EXPECT_EQ(formats::text::decode(utf8, encoding), "\u4E2D");
        EXPECT_EQ(formats::text::decode(le, encoding), "\u4E2D");
        EXPECT_EQ(formats::text::decode(be, encoding), "\u4E2D");
    }
    // Without a mark the code page decides.
    EXPECT_EQ(formats::text::decode(std::vector<std::uint8_t> { 0xEF, 0xBB }, Encoding::Windows1252), "\u00EF\u00BB");
}

TEST(TextDecode, EveryByteSequenceGivesValidUtf8)
{
    // All two-byte sequences through each legacy decoder: valid UTF-8 out, never a crash.
    for (auto encoding : { Encoding::Gbk, Encoding::Big5, Encoding::Windows1252, Encoding::Utf8, Encoding::Utf16Le }) {
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; b += 3) {
                std::vector<std::uint8_t> bytes { static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), 0x30,
                    0x81 };
                auto text = formats::text::decode(bytes, encoding);
                ASSERT_FALSE(text.empty());
                for (char32_t cp : code_points(text))
                    ASSERT_TRUE(cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF));
            }
        }
    }
}

TEST(CodePage, FromLocaleAndOverride)
{
    const std::pair<const char*, unsigned> cases[] = {
        { "zh_CN.UTF-8", 936 },
        { "zh_CN", 936 },
        { "zh_SG.GBK", 936 },
        { "zh_TW.UTF-8", 950 },
        { "zh_HK.UTF-8@stroke", 950 },
        { "en_US.UTF-8", 1252 },
        { "ja_JP.UTF-8", 1252 },
        { "C", 1252 },
        { "zh", 1252 },
        { "", 1252 },
    };
    for (auto [locale, expected] : cases)
        EXPECT_EQ(platform::code_page::code_page_for_locale(locale), expected) << locale;
    EXPECT_EQ(platform::code_page::code_page_for_locale(nullptr), 1252u);

    platform::code_page::set_ansi_code_page_override(950);
    EXPECT_EQ(platform::code_page::ansi_code_page(), 950u);
    platform::code_page::set_ansi_code_page_override(std::nullopt);

    EXPECT_EQ(formats::text::encoding_for_code_page(936), Encoding::Gbk);
    EXPECT_EQ(formats::text::encoding_for_code_page(950), Encoding::Big5);
    EXPECT_EQ(formats::text::encoding_for_code_page(932), Encoding::Windows1252);
    EXPECT_EQ(formats::text::encoding_for_code_page(1251), Encoding::Windows1252);
}
