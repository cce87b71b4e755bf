/*
 * Encodes code points as UTF-8 and reads them back, with check_sequence as the one judge of what
 * is well-formed. first_invalid runs it along a whole text, and is_valid and decode_lossy build on
 * that, while decode asks it about one character at a time. Nothing is kept between calls: the
 * caller's position or a shrinking view carries the progress.
 */
#include "base/utf8.h"

#include <cstdint>

namespace base {

void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace utf8 {

Sequence check_sequence(std::string_view s)
{
    auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = at(0);
    if (lead < 0x80)
        return { Sequence::Kind::Valid, 1 };
    // The ranges that rule out overlong forms, surrogates and values above U+10FFFF are all
    // decided by the second byte.
    std::size_t width;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        width = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        width = 3;
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // be a surrogate.
        lo = lead == 0xE0 ? 0xA0 : 0x80;
        hi = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        width = 4;
        lo = lead == 0xF0 ? 0x90 : 0x80;
        hi = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Stray continuation bytes (80 to BF) end up here, as do C0, C1 and F5 to FF, which can
        // start no well-formed sequence.
        return { Sequence::Kind::Invalid, 1 };
    }
    for (std::size_t k = 1; k < width; ++k) {
        // The end is tested before the byte is read. E2 82 at the end of the text gives Incomplete
        // with length 2; E2 82 41 gives Invalid with length 2, leaving 41 to be read as a
        // character of its own.
        if (k >= s.size())
            return { Sequence::Kind::Incomplete, k };
        const std::uint8_t b = at(k);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
            return { Sequence::Kind::Invalid, k };
    }
    return { Sequence::Kind::Valid, width };
}

std::string Invalid::describe() const
{
    if (length)
        return "invalid utf-8 sequence of " + std::to_string(*length) + " bytes from index "
            + std::to_string(valid_up_to);
    return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Invalid> first_invalid(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs dominate the texts checked; skip them without the full check.
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        auto seq = check_sequence(bytes.substr(i));
        switch (seq.kind) {
        case Sequence::Kind::Valid:
            i += seq.length;
            break;
        case Sequence::Kind::Invalid:
            return Invalid { i, seq.length };
        case Sequence::Kind::Incomplete:
            return Invalid { i, std::nullopt };
        }
    }
    return std::nullopt;
}

bool is_valid(std::string_view bytes) { return !first_invalid(bytes); }

char32_t decode(std::string_view text, std::size_t& pos, Malformed malformed)
{
    const auto lead = static_cast<std::uint8_t>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    const auto seq = check_sequence(text.substr(pos));
    if (seq.kind != Sequence::Kind::Valid) {
        // Either step is at least 1, so a loop over decode always advances. In E2 82 41,
        // ReplaceSubpart skips two bytes at once; ReplaceEachByte skips one, and the next call
        // gives a second U+FFFD for the lone 82.
        pos += malformed == Malformed::ReplaceEachByte ? 1 : seq.length;
        return 0xFFFD;
    }
    // The lead byte keeps 7 - width bits of the value, each continuation byte 6.
    auto cp = static_cast<char32_t>(lead & (0x7Fu >> seq.length));
    // For E2 82 AC the lead leaves 0x2, then the value grows to 0x82 and to 0x20AC.
    for (std::size_t k = 1; k < seq.length; ++k)
        cp = (cp << 6) | (static_cast<std::uint8_t>(text[pos + k]) & 0x3Fu);
    pos += seq.length;
    return cp;
}

std::string decode_lossy(std::string_view bytes)
{
    static constexpr std::string_view k_replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    while (auto bad = first_invalid(bytes)) {
        out.append(bytes.substr(0, bad->valid_up_to));
        out.append(k_replacement);
        if (!bad->length)
            return out; // the rest is one sequence cut off by the end
        // valid_up_to counts from the start of the current view, so the good prefix and the bad
        // bytes are both cut off before the next search.
        bytes.remove_prefix(bad->valid_up_to + *bad->length);
    }
    out.append(bytes);
    return out;
}

}

}
