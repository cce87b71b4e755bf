// Written by hand because no packaged library decodes GBK and Big5 exactly as the Encoding Standard
// does; each decoder follows the standard's algorithm step for step, with "prepend to the stream"
// done by stepping the read position back over bytes that were just read.
#include "formats/text/decode.h"

#include "base/utf8.h"

#include "formats/text/indexes.h"

#include <algorithm>
#include <iterator>

namespace formats::text {

namespace {

// Stands in for input that can't be decoded.
constexpr std::uint32_t replacement = 0xFFFD;

bool is_ascii(std::uint8_t b) { return b < 0x80; }

// Each maximal ill-formed subpart, and a sequence cut off by the end, becomes one U+FFFD, as the
// WHATWG decoder does.
void decode_utf8(std::span<const std::uint8_t> in, std::string& out)
{
    out += base::utf8::decode_lossy(std::string_view(reinterpret_cast<const char*>(in.data()), in.size()));
}

void decode_utf16(std::span<const std::uint8_t> in, bool big_endian, std::string& out)
{
    // -1 means none pending; 0 can't serve, because it is a valid byte.
    int lead_byte = -1;
    int lead_surrogate = -1;
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::uint8_t b = in[i];
        if (lead_byte < 0) {
            lead_byte = b;
            continue;
        }
        std::uint32_t unit = big_endian ? (static_cast<std::uint32_t>(lead_byte) << 8) | b
                                        : (static_cast<std::uint32_t>(b) << 8) | static_cast<std::uint32_t>(lead_byte);
        lead_byte = -1;
        if (lead_surrogate >= 0) {
            std::uint32_t lead = static_cast<std::uint32_t>(lead_surrogate);
            lead_surrogate = -1;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // Each surrogate supplies 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
                // U+1F600.
                append_utf8(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            // With the loop's own increment, reading resumes at the first byte of this unit. The
            // pending surrogate is already cleared, so the unit is now judged by itself: D83D 0041
            // gives U+FFFD and then "A".
            i -= 2; // the two bytes of this unit are read again
            append_utf8(out, replacement);
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            lead_surrogate = static_cast<int>(unit);
            continue;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            append_utf8(out, replacement);
            continue;
        }
        append_utf8(out, unit);
    }
    // A cut-off end gives one U+FFFD, even when both a surrogate and a single byte are pending.
    if (lead_byte >= 0 || lead_surrogate >= 0)
        append_utf8(out, replacement);
}

// The standard's "index gb18030 ranges code point"; 0 for null.
std::uint32_t gb18030_ranges_code_point(std::uint32_t pointer)
{
    // Pointers between the two blocks of ranges, and those past the last, have no code point.
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575)
        return 0;
    // This pointer is an exception to the ranges and has to be answered before the search.
    if (pointer == 7457)
        return 0xE7C7;
    const auto* begin = std::begin(index::gb18030_ranges);
    const auto* end = std::end(index::gb18030_ranges);
    // The last range whose pointer is not greater than `pointer`; the first range starts at 0.
    const auto* it = std::upper_bound(begin, end, pointer,
        [](std::uint32_t p, const index::GbRange& r) { return p < r.pointer; });
    // The search stops one past the wanted range. Inside a range, code points run in step with
    // pointers, so the distance from its start is simply added.
    --it;
    return it->code_point + pointer - it->pointer;
}

void decode_gb18030(std::span<const std::uint8_t> in, std::string& out)
{
    // 0 means not yet read. That is unambiguous, because a stored first or third byte is at least
    // 0x81 and a second byte at least 0x30.
    std::uint8_t first = 0, second = 0, third = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::uint8_t b = in[i];
        if (third != 0) {
            if (b < 0x30 || b > 0x39) {
                first = second = third = 0;
                // Only the first byte is given up. For 81 30 81 41 the output is U+FFFD, then "0",
                // and 81 41 is tried as a two-byte character.
                i -= 3; // second, third and this byte are read again
                append_utf8(out, replacement);
                continue;
            }
            // The four bytes act as digits with 126, 10, 126 and 10 possible values. 90 30 81 30
            // gives (15 * 10 * 126) * 10 = 189000, the first pointer after the gap.
            std::uint32_t pointer = ((static_cast<std::uint32_t>(first - 0x81) * 10 + (second - 0x30)) * 126
                                        + (third - 0x81))
                    * 10
                + (b - 0x30);
            first = second = third = 0;
            std::uint32_t cp = gb18030_ranges_code_point(pointer);
            append_utf8(out, cp == 0 ? replacement : cp);
            continue;
        }
        if (second != 0) {
            if (b >= 0x81 && b <= 0xFE) {
                third = b;
                continue;
            }
            first = second = 0;
            // The second byte is an ASCII digit, so on the second reading it comes out as itself.
            i -= 2; // second and this byte are read again
            append_utf8(out, replacement);
            continue;
        }
        if (first != 0) {
            if (b >= 0x30 && b <= 0x39) {
                second = b;
                continue;
            }
            // Cleared before the lookup, so that both outcomes below start the next character
            // afresh.
            std::uint8_t lead = first;
            first = 0;
            std::uint32_t cp = 0;
            if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE)) {
                // Trail bytes skip 0x7F, so those above it shift down by one more, which leaves 63
                // + 127 = 190 per lead. B0 A1 gives 47 * 190 + 96 = 9026.
                std::uint32_t offset = b < 0x7F ? 0x40 : 0x41;
                std::uint32_t pointer = static_cast<std::uint32_t>(lead - 0x81) * 190 + (b - offset);
                if (pointer < std::size(index::gb18030))
                    cp = index::gb18030[pointer];
            }
            if (cp != 0) {
                append_utf8(out, cp);
                continue;
            }
            // An ASCII byte is read again, so that a stray lead byte doesn't swallow a quote or a
            // line break. Other bytes are consumed together with the lead.
            if (is_ascii(b))
                --i;
            append_utf8(out, replacement);
            continue;
        }
        if (is_ascii(b))
            out.push_back(static_cast<char>(b));
        else if (b == 0x80)
            append_utf8(out, 0x20AC);
        else if (b >= 0x81 && b <= 0xFE)
            first = b;
        else
            append_utf8(out, replacement);
    }
    if (first != 0 || second != 0 || third != 0)
        append_utf8(out, replacement);
}

// Needs just one byte of state, as characters here take at most two bytes; 0 means no lead is
// pending.
void decode_big5(std::span<const std::uint8_t> in, std::string& out)
{
    std::uint8_t lead = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::uint8_t b = in[i];
        if (lead != 0) {
            std::uint8_t l = lead;
            lead = 0;
            std::uint32_t cp = 0;
            if ((b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE)) {
                // Trail bytes come in two runs, of 63 and 94 values, hence 157 per lead.
                // Subtracting 0x62 makes 0xA1 follow 0x7E directly: 63 after 62.
                std::uint32_t offset = b < 0x7F ? 0x40 : 0x62;
                std::uint32_t pointer = static_cast<std::uint32_t>(l - 0x81) * 157 + (b - offset);
                // Four pointers stand for a letter and a combining mark.
                switch (pointer) {
                // Bytes 88 62 lead here: 7 * 157 + 34 = 1133. A table entry holds one code point,
                // so these pairs are written out by hand.
                case 1133:
                    append_utf8(out, 0x00CA);
                    append_utf8(out, 0x0304);
                    // Continues the byte loop, not the switch, and so skips the table lookup
                    // below.
                    continue;
                case 1135:
                    append_utf8(out, 0x00CA);
                    append_utf8(out, 0x030C);
                    continue;
                case 1164:
                    append_utf8(out, 0x00EA);
                    append_utf8(out, 0x0304);
                    continue;
                case 1166:
                    append_utf8(out, 0x00EA);
                    append_utf8(out, 0x030C);
                    continue;
                default:
                    break;
                }
                if (pointer < std::size(index::big5))
                    cp = index::big5[pointer];
            }
            if (cp != 0) {
                append_utf8(out, cp);
                continue;
            }
            // As in the GB18030 decoder, an ASCII byte after a bad lead is kept.
            if (is_ascii(b))
                --i;
            append_utf8(out, replacement);
            continue;
        }
        if (is_ascii(b))
            out.push_back(static_cast<char>(b));
        else if (b >= 0x81 && b <= 0xFE)
            lead = b;
        else
            append_utf8(out, replacement);
    }
    if (lead != 0)
        append_utf8(out, replacement);
}

void decode_windows1252(std::span<const std::uint8_t> in, std::string& out)
{
    for (std::uint8_t b : in) {
        if (is_ascii(b)) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        // The table covers the upper half only, so byte 0x80 is entry 0; a zero entry means the
        // byte has no character.
        std::uint32_t cp = index::windows1252[b - 0x80];
        append_utf8(out, cp == 0 ? replacement : cp);
    }
}

}

void append_utf8(std::string& out, std::uint32_t cp)
{
    // Surrogates and values above U+10FFFF have no valid UTF-8 form, so they are replaced before
    // encoding.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = replacement;
    base::append_utf8(out, cp);
}

// A byte order mark is not looked for here; if the input has one, it is decoded like other text.
std::string decode_without_bom(std::span<const std::uint8_t> bytes, Encoding encoding)
{
    std::string out;
    // Just a first estimate: a two-byte Chinese character usually takes three bytes in UTF-8, so
    // the string may still grow.
    out.reserve(bytes.size());
    switch (encoding) {
    case Encoding::Utf8:
        decode_utf8(bytes, out);
        break;
    case Encoding::Utf16Le:
        decode_utf16(bytes, false, out);
        break;
    case Encoding::Utf16Be:
        decode_utf16(bytes, true, out);
        break;
    case Encoding::Gbk:
        // GB18030 extends GBK, so one decoder serves, and four-byte sequences are accepted under
        // this name too.
        decode_gb18030(bytes, out);
        break;
    case Encoding::Big5:
        decode_big5(bytes, out);
        break;
    case Encoding::Windows1252:
        decode_windows1252(bytes, out);
        break;
    }
    return out;
}

std::string decode(std::span<const std::uint8_t> bytes, Encoding fallback)
{
    // A byte order mark outweighs the fallback and is left out of the text. None of the three
    // marks begins another, so the order of the tests doesn't matter.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return decode_without_bom(bytes.subspan(3), Encoding::Utf8);
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return decode_without_bom(bytes.subspan(2), Encoding::Utf16Le);
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return decode_without_bom(bytes.subspan(2), Encoding::Utf16Be);
    return decode_without_bom(bytes, fallback);
}

Encoding encoding_for_code_page(unsigned code_page)
{
    switch (code_page) {
    case 936:
        return Encoding::Gbk;
    case 950:
        return Encoding::Big5;
    // Every number other than the two above ends up here, so the caller gets a usable encoding and
    // no error.
    default:
        return Encoding::Windows1252;
    }
}

}
