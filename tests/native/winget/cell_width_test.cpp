/*
 * Checks the display width of strings, the decoding of UTF-8 and the trimming of Unicode white
 * space. The decoder moves the position it is given, so the loop below has no step of its own.
 */
#include "winget/cell_width.h"

#include <gtest/gtest.h>

namespace {

namespace cells = winget::cells;

TEST(CellWidth, CountsDisplayCells)
{
    const std::vector<std::pair<std::string, std::size_t>> cases {
        { "abc", 3 },
        { "腾讯QQ", 6 },
        { "ＦＵＬＬ", 8 },
        { "…", 1 },
        { "e\u0301", 1 },
        { "\xF0\x9F\x98\x80", 2 },
        { "한국어", 6 },
        { "\r", 1 },
        { "", 0 },
    };
    for (const auto& [text, width] : cases)
        EXPECT_EQ(cells::text_width(text), width) << text;
}

TEST(CellWidth, DecodesMalformedBytesOneAtATime)
{
    // Split because \x82a would be read as one escape. The length is 2 + 1 + 2 + 3 + 4 = 12 bytes.
    const std::string text("\xE2\x82"
                           "a\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80",
        12);
    std::vector<char32_t> seen;
    for (std::size_t pos = 0; pos < text.size();)
        seen.push_back(cells::decode(text, pos));
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_EQ(seen[2], U'a');
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (i != 2) {
            EXPECT_EQ(seen[i], U'\xFFFD') << i;
        }
    }
}

TEST(CellWidth, TrimsUnicodeWhiteSpace)
{
    EXPECT_EQ(cells::trim("\u3000\u00a0 a b\t\r\n"), "a b");
    EXPECT_EQ(cells::trim(" \u2003 "), "");
    EXPECT_EQ(cells::trim("腾讯"), "腾讯");
}

}
