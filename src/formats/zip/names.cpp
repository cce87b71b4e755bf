/*
 * Converts archive name bytes to UTF-8 and judges whether bytes already are UTF-8. The code page
 * path maps each byte by itself through a constant table and cannot fail. The other two functions
 * step through the text one sequence at a time with the same length helper: the validity test
 * stops at the first 0 it returns, while the lossy conversion puts a replacement character there
 * and goes on.
 */
#include "formats/zip/names.h"

#include "base/utf8.h"

#include <array>

namespace zip {

// Code page 437 from 0x80 to 0xFF; the lower half is ASCII.
static constexpr std::array<char16_t, 128> k_cp437_high = {
    0x00C7,
    0x00FC,
    0x00E9,
    0x00E2,
    0x00E4,
    0x00E0,
    0x00E5,
    0x00E7,
    0x00EA,
    0x00EB,
    0x00E8,
    0x00EF,
    0x00EE,
    0x00EC,
    0x00C4,
    0x00C5,
    0x00C9,
    0x00E6,
    0x00C6,
    0x00F4,
    0x00F6,
    0x00F2,
    0x00FB,
    0x00F9,
    0x00FF,
    0x00D6,
    0x00DC,
    0x00A2,
    0x00A3,
    0x00A5,
    0x20A7,
    0x0192,
    0x00E1,
    0x00ED,
    0x00F3,
    0x00FA,
    0x00F1,
    0x00D1,
    0x00AA,
    0x00BA,
    0x00BF,
    0x2310,
    0x00AC,
    0x00BD,
    0x00BC,
    0x00A1,
    0x00AB,
    0x00BB,
    0x2591,
    0x2592,
    0x2593,
    0x2502,
    0x2524,
    0x2561,
    0x2562,
    0x2556,
    0x2555,
    0x2563,
    0x2551,
    0x2557,
    0x255D,
    0x255C,
    0x255B,
    0x2510,
    0x2514,
    0x2534,
    0x252C,
    0x251C,
    0x2500,
    0x253C,
    0x255E,
    0x255F,
    0x255A,
    0x2554,
    0x2569,
    0x2566,
    0x2560,
    0x2550,
    0x256C,
    0x2567,
    0x2568,
    0x2564,
    0x2565,
    0x2559,
    0x2558,
    0x2552,
    0x2553,
    0x256B,
    0x256A,
    0x2518,
    0x250C,
    0x2588,
    0x2584,
    0x258C,
    0x2590,
    0x2580,
    0x03B1,
    0x00DF,
    0x0393,
    0x03C0,
    0x03A3,
    0x03C3,
    0x00B5,
    0x03C4,
    0x03A6,
    0x0398,
    0x03A9,
    0x03B4,
    0x221E,
    0x03C6,
    0x03B5,
    0x2229,
    0x2261,
    0x00B1,
    0x2265,
    0x2264,
    0x2320,
    0x2321,
    0x00F7,
    0x2248,
    0x00B0,
    0x2219,
    0x00B7,
    0x221A,
    0x207F,
    0x00B2,
    0x25A0,
    0x00A0,
};

using base::append_utf8;

// Bytes from 0x80 up index the table at b - 0x80: 0xE1 reads entry 97, U+00DF.
std::string cp437_to_utf8(std::string_view bytes)
{
    std::string out;
    // A lower bound only, since upper-half characters take two or three bytes in UTF-8.
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for ASCII without
        // this cast.
        auto b = static_cast<unsigned char>(c);
        append_utf8(out, b < 0x80 ? char32_t(b) : char32_t(k_cp437_high[b - 0x80]));
    }
    return out;
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is ill-formed
// (overlong forms, surrogates and values above U+10FFFF included), as the Unicode standard defines.
static std::size_t valid_sequence_length(std::string_view s)
{
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    // The lead byte is read before any size check, so `s` must not be empty; both callers loop
    // only while text remains.
    unsigned char b0 = at(0);
    if (b0 < 0x80)
        return 1;
    std::size_t len;
    // Bounds of the second byte, narrowed below for four lead bytes. E0 80 80 is overlong and
    // fails as 0x80 < 0xA0; ED A0 80 would be the surrogate U+D800 and fails as 0xA0 > 0x9F; F4 90
    // would begin a value above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        // Stray continuation bytes, C0 and C1 (which could only begin overlong forms) and F5 to
        // FF.
        return 0;
    }
    if (s.size() < len)
        return 0;
    if (at(1) < lo || at(1) > hi)
        return 0;
    for (std::size_t i = 2; i < len; ++i)
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
    return len;
}

bool is_valid_utf8(std::string_view s)
{
    while (!s.empty()) {
        std::size_t n = valid_sequence_length(s);
        if (n == 0)
            return false;
        s.remove_prefix(n);
    }
    return true;
}

// Well-formed sequences are copied unchanged, so valid input comes back as it was.
std::string utf8_lossy(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        std::size_t n = valid_sequence_length(s);
        if (n > 0) {
            out.append(s.substr(0, n));
            s.remove_prefix(n);
            continue;
        }
        // One U+FFFD per maximal ill-formed subpart: the lead byte and the continuation bytes
        // that could still have begun a well-formed sequence with it.
        append_utf8(out, 0xFFFD);
        auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
        unsigned char b0 = at(0);
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF)
            len = 2;
        else if (b0 >= 0xE0 && b0 <= 0xEF)
            len = 3, lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        else if (b0 >= 0xF0 && b0 <= 0xF4)
            len = 4, lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        // At least the lead byte is dropped, which guarantees progress. E2 82 41 skips two bytes
        // for one U+FFFD and keeps the "A"; ED A0 80 skips one byte each time and gives three.
        std::size_t skip = 1;
        if (len > 0 && s.size() > 1 && at(1) >= lo && at(1) <= hi) {
            skip = 2;
            while (skip < len && skip < s.size() && at(skip) >= 0x80 && at(skip) <= 0xBF)
                ++skip;
        }
        s.remove_prefix(skip);
    }
    return out;
}

}
