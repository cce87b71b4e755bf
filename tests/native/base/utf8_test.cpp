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

}
