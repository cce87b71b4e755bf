// UTF-8: appending and decoding code points, and the one well-formedness check every reader of
// outside text uses (zip names, a child's output, the version file, text decoders, SQL text, log
// records).
//
// Well-formed is the Unicode standard's definition (its table 3-7): no overlong forms, no surrogates,
// nothing above U+10FFFF. An ill-formed spot is measured as a "maximal subpart": the lead byte and
// the continuation bytes that could still have begun a well-formed sequence with it, so a lossy
// decoder that puts one U+FFFD per subpart agrees with browsers and with the WHATWG decoder.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// Appends `cp` (a Unicode scalar value; callers replace surrogates first) in UTF-8.
void append_utf8(std::string& out, char32_t cp);

namespace utf8 {

// What the bytes at the start of a text hold.
struct Sequence {
    enum class Kind {
        Valid,      // `length` bytes of one well-formed character (1 for ASCII)
        Invalid,    // `length` (1 to 3) bytes of a maximal ill-formed subpart
        Incomplete, // the text ends inside a sequence that was well-formed so far; `length` is the rest
    };
    Kind kind;
    std::size_t length;
};

// Checks the sequence at the start of `s`, which must not be empty.
Sequence check_sequence(std::string_view s);

// The first ill-formed spot of a byte text, in the wording the command runners and the update
// check answer.
struct Invalid {
    std::size_t valid_up_to = 0;
    std::optional<std::size_t> length; // empty when the text ends inside a sequence

    // "invalid utf-8 sequence of {length} bytes from index {valid_up_to}" or
    // "incomplete utf-8 byte sequence from index {valid_up_to}".
    std::string describe() const;
};

// Empty when `bytes` is well-formed.
std::optional<Invalid> first_invalid(std::string_view bytes);

bool is_valid(std::string_view bytes);

// `bytes` with every maximal ill-formed subpart (and a sequence cut off by the end) replaced by one
// U+FFFD.
std::string decode_lossy(std::string_view bytes);

// How `decode` steps over bytes that are not well-formed; either way they give U+FFFD.
enum class Malformed {
    // One U+FFFD per maximal ill-formed subpart, and one for a sequence cut off by the end, as
    // `decode_lossy` and browsers replace them.
    ReplaceSubpart,
    // One U+FFFD per byte, so that each byte of an ill-formed spot takes a display cell of its
    // own, as winget's tables are measured.
    ReplaceEachByte,
};

// The code point that starts at byte `pos` of `text` (which must lie inside it); moves `pos` past
// it. Decoding never stops early and never reads past the end.
char32_t decode(std::string_view text, std::size_t& pos, Malformed);

}

}
