// Unicode White_Space: the blanks that winget's tables, its show reports, the version reader and
// the page's file commands trim.
#include "base/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEndsOnly)
{
    const std::pair<std::string, std::string> cases[] = {
        { "", "" },
        { "plain", "plain" },
        { " \t\r\n\v\f", "" },
        { "  a b  ", "a b" },
        { "\u3000\u00A0 5.0\t\u2003", "5.0" },
        { "\u0085\u1680x\u2028\u2029\u202F\u205F", "x" },
        { "\u2000\u200Ax y\u2000\u200A", "x y" },
        { "腾讯 QQ\u3000", "腾讯 QQ" },
        { "a\u00A0", "a" },
        { "\u00A0\u3000", "" },
        // Not White_Space, though they draw nothing: zero width space, byte order mark, NUL.
        { "\u200Bx\uFEFF", "\u200Bx\uFEFF" },
        { std::string(" \0 ", 3), std::string("\0", 1) },
        // Bytes that are no character are no blank: a lone continuation byte of U+00A0, the
        // overlong form of a space, a no-break space cut short.
        { " \xA0 ", "\xA0" },
        { "\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0" },
        { "x \xC2", "x \xC2" },
        { "\xE3\x80 x", "\xE3\x80 x" },
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(base::trim_white_space(text), trimmed) << testing::PrintToString(text);
}

}
