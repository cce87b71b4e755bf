// Text decoders of the WHATWG Encoding Standard for the legacy code pages that shortcut files use.
//
// Windows writes a shortcut's local path in the system's ANSI code page. We decode those bytes the
// way the Encoding Standard does (its "decode" algorithm: a byte-order mark overrides the chosen
// encoding, malformed sequences become U+FFFD). iconv and ICU map a number of GBK and Big5 bytes
// differently from the standard, so the decoders are written here over the standard's own indexes.
//
// Thread-safety: pure functions over constant tables; callable from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace formats::text {

enum class Encoding {
    Utf8,
    Utf16Le,
    Utf16Be,
    Gbk, // the standard's "GBK" label, decoded by its gb18030 decoder
    Big5,
    Windows1252,
};

// The standard's decode(): sniffs a byte-order mark (EF BB BF, FF FE, FE FF), which then decides
// the encoding and is dropped; otherwise decodes with `fallback`. Never fails: malformed input
// gives U+FFFD. The answer is UTF-8.
[[nodiscard]] std::string decode(std::span<const std::uint8_t> bytes, Encoding fallback);

// Decodes with exactly `encoding`, without looking for a byte-order mark.
[[nodiscard]] std::string decode_without_bom(std::span<const std::uint8_t> bytes, Encoding encoding);

// The encoding Windows uses for an ANSI code page: 936 is GBK, 950 Big5, every other value
// windows-1252.
[[nodiscard]] Encoding encoding_for_code_page(unsigned code_page);

// Appends the UTF-8 form of a scalar value; surrogates and values above U+10FFFF become U+FFFD.
void append_utf8(std::string& out, std::uint32_t code_point);

}
