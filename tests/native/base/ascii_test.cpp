#include "base/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(Ascii, FoldsOnlyAsciiLetters)
{
    // UTF-8 letters with case ("Ä", "Σ", the Turkish dotted "İ") and the Latin-1 byte 0xC4 on its
    // own pass unchanged: folding them byte by byte would break the character.
    const struct {
        const char* in;
        const char* lower;
        const char* upper;
    } cases[] = {
        { "", "", "" },
        { "MSI", "msi", "MSI" },
        { "Exe,0", "exe,0", "EXE,0" },
        { "@[`{", "@[`{", "@[`{" }, // the neighbours of A-Z and a-z
        { "\xC3\x84rger", "\xC3\x84rger", "\xC3\x84RGER" },
        { "\xCE\xA3\xCF\x83", "\xCE\xA3\xCF\x83", "\xCE\xA3\xCF\x83" },
        { "\xC4\xB0stanbul", "\xC4\xB0stanbul", "\xC4\xB0STANBUL" },
        { "A\xC4"
          "B",
            "a\xC4"
            "b",
            "A\xC4"
            "B" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::ascii::to_lower(c.in), c.lower) << c.in;
        EXPECT_EQ(base::ascii::to_upper(c.in), c.upper) << c.in;
    }
}

TEST(Ascii, EqualIgnoringCase)
{
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        { "", "", true }, { "lnk", "LNK", true }, { "AbC123", "aBc123", true }, { "abc", "abcd", false },
        { "abc", "abd", false }, { "\xC3\x84", "\xC3\xA4", false }, // "Ä" and "ä" differ outside ASCII
        { "[", "{", false }, // 0x5B and 0x7B differ by the case bit but are no letters
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::ascii::equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}
