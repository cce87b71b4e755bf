// The one UTF-8 check: the command runners, the update check, zip names, text decoders, SQL rows
// and log records all measure ill-formed text with it.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, DescribesTheFirstInvalidSequence)
{
    struct Case {
        std::string bytes;
        std::string description; // empty: valid
    };
    const Case cases[] = {
        { "", "" }, { "plain", "" }, { "\xC2\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "" },
        { "ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2" },
        { "\x80", "invalid utf-8 sequence of 1 bytes from index 0" },
        { "\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0" },         // overlong start byte
        { "\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0" },     // overlong 3-byte
        { "\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0" },     // surrogate
        { "\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0" }, // above U+10FFFF
        { "\xF5\x80", "invalid utf-8 sequence of 1 bytes from index 0" },
        { "x\xE4\xB8z", "invalid utf-8 sequence of 2 bytes from index 1" },
        { "\xF0\x9F\x98z", "invalid utf-8 sequence of 3 bytes from index 0" },
        { "\xC3", "incomplete utf-8 byte sequence from index 0" },
        { "ok\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 2" },
        { "\xE0", "incomplete utf-8 byte sequence from index 0" },
        { "\xE0\x80", "invalid utf-8 sequence of 1 bytes from index 0" }, // bad before the end
    };
    for (const auto& c : cases) {
        auto bad = base::utf8::first_invalid(c.bytes);
        EXPECT_EQ(bad ? bad->describe() : "", c.description) << testing::PrintToString(c.bytes);
        EXPECT_EQ(base::utf8::is_valid(c.bytes), c.description.empty()) << testing::PrintToString(c.bytes);
    }
}

TEST(Utf8, LossyDecodingReplacesEachInvalidSequenceOnce)
{
    using base::utf8::decode_lossy;
    EXPECT_EQ(decode_lossy("ab\xFF"
                           "c"),
        "ab\uFFFDc");
    EXPECT_EQ(decode_lossy("\xE4\xB8z"), "\uFFFDz");
    EXPECT_EQ(decode_lossy("\xFF\xFF"), "\uFFFD\uFFFD");
    EXPECT_EQ(decode_lossy("x\xF0\x9F\x98"), "x\uFFFD");
    EXPECT_EQ(decode_lossy("\xD6\xD0\xCE\xC4"), "\uFFFD\uFFFD\uFFFD\uFFFD"); // GBK text
    EXPECT_EQ(decode_lossy("中文"), "中文");
    // One U+FFFD per maximal subpart: an overlong or surrogate start is one byte, so its
    // continuation bytes are replaced one by one, as the WHATWG decoder does.
    EXPECT_EQ(decode_lossy("\xE0\x80\xAF"), "\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(decode_lossy("\xED\xA0\x80!"), "\uFFFD\uFFFD\uFFFD!");
    EXPECT_EQ(decode_lossy("\xF0\x9F\x98z\xC3"), "\uFFFDz\uFFFD");
}

TEST(Utf8, DecodesEveryScalarValueItEncodes)
{
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp == 0xD800)
            cp = 0xE000;
        std::string bytes;
        base::append_utf8(bytes, cp);
        for (auto malformed : { base::utf8::Malformed::ReplaceSubpart, base::utf8::Malformed::ReplaceEachByte }) {
            std::size_t pos = 0;
            ASSERT_EQ(base::utf8::decode(bytes, pos, malformed), cp);
            ASSERT_EQ(pos, bytes.size());
        }
    }
}

TEST(Utf8, DecodingStepsOverIllFormedBytesAsAsked)
{
    using base::utf8::Malformed;
    struct Case {
        std::string bytes;
        std::u32string by_subpart;
        std::u32string by_byte;
    };
    const Case cases[] = {
        { "a\xC3\xA9z", U"a\u00E9z", U"a\u00E9z" },
        { "\x80\xBF", U"\uFFFD\uFFFD", U"\uFFFD\uFFFD" },
        { "\xE4\xB8z", U"\uFFFDz", U"\uFFFD\uFFFDz" },                                    // a character cut short
        { "\xF0\x9F\x98", U"\uFFFD", U"\uFFFD\uFFFD\uFFFD" },                             // cut off by the end
        { "\xC0\xAF", U"\uFFFD\uFFFD", U"\uFFFD\uFFFD" },                                 // overlong "/"
        { "\xC0\xA0", U"\uFFFD\uFFFD", U"\uFFFD\uFFFD" },                                 // overlong space
        { "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", U"\uFFFD\uFFFD\uFFFD" },                 // surrogate
        { "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", U"\uFFFD\uFFFD\uFFFD\uFFFD" }, // above U+10FFFF
        { "\xF8\x88\x80\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD" },
        { "\xE2\x82\xE2\x82\xAC", U"\uFFFD\u20AC", U"\uFFFD\uFFFD\u20AC" },
        { std::string("\0\xC2", 2), std::u32string(U"\0\uFFFD", 2), std::u32string(U"\0\uFFFD", 2) },
    };
    for (const auto& c : cases) {
        for (const auto& [malformed, expected] : { std::pair { Malformed::ReplaceSubpart, c.by_subpart },
                 std::pair { Malformed::ReplaceEachByte, c.by_byte } }) {
            std::u32string seen;
            for (std::size_t pos = 0; pos < c.bytes.size();)
                seen += base::utf8::decode(c.bytes, pos, malformed);
            EXPECT_EQ(seen, expected) << testing::PrintToString(c.bytes) << " by "
                                      << (malformed == Malformed::ReplaceSubpart ? "subpart" : "byte");
        }
        // Replacing subparts decodes to the same text as the lossy decoder.
        std::string again;
        for (char32_t cp : c.by_subpart)
            base::append_utf8(again, cp);
        EXPECT_EQ(again, base::utf8::decode_lossy(c.bytes)) << testing::PrintToString(c.bytes);
    }
}

}
