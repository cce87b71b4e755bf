// Strict UTF-8 checking of a child's output, with the error wording the command runners answer.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace utils::cmd::utf8 {

// The first invalid spot of a byte text. `length` is the length of the invalid sequence (1 to 3:
// the bytes of a well-started sequence up to the byte that breaks it), or empty when the text ends
// inside a sequence that was valid so far.
struct Invalid {
    std::size_t valid_up_to = 0;
    std::optional<std::size_t> length;

    // "invalid utf-8 sequence of {length} bytes from index {valid_up_to}" or
    // "incomplete utf-8 byte sequence from index {valid_up_to}".
    std::string describe() const;
};

// Empty when `bytes` is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
std::optional<Invalid> first_invalid(std::string_view bytes);

// Every invalid sequence (and an incomplete one at the end) replaced by one U+FFFD.
std::string decode_lossy(std::string_view bytes);

}
