#include "utils/cmd/utf8.h"

#include <cstdint>

namespace utils::cmd::utf8 {

namespace {

bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Bytes a sequence announces by its first byte; 0 for a byte that cannot start one.
int sequence_width(std::uint8_t b)
{
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

// Whether `second` may follow `first`: the ranges that rule out overlong forms, surrogates and
// values above U+10FFFF are all decided by the second byte.
bool second_byte_ok(std::uint8_t first, std::uint8_t second)
{
    switch (first) {
    case 0xE0:
        return second >= 0xA0 && second <= 0xBF;
    case 0xED:
        return second >= 0x80 && second <= 0x9F;
    case 0xF0:
        return second >= 0x90 && second <= 0xBF;
    case 0xF4:
        return second >= 0x80 && second <= 0x8F;
    default:
        return is_continuation(second);
    }
}

// Checks one sequence starting at `i`. Answers its width when valid, else the invalid length
// (1..3) as a negative number, or 0 when the text ends inside it.
int check_at(std::string_view s, std::size_t i)
{
    auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t first = at(i);
    const int width = sequence_width(first);
    if (width == 1)
        return 1;
    if (width == 0)
        return -1;
    if (i + 1 >= s.size())
        return 0;
    if (!second_byte_ok(first, at(i + 1)))
        return -1;
    for (int k = 2; k < width; ++k) {
        if (i + static_cast<std::size_t>(k) >= s.size())
            return 0;
        if (!is_continuation(at(i + static_cast<std::size_t>(k))))
            return -k;
    }
    return width;
}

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
        // ASCII runs dominate command output; skip them a byte at a time without the full check.
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        int r = check_at(bytes, i);
        if (r > 0) {
            i += static_cast<std::size_t>(r);
            continue;
        }
        if (r == 0)
            return Invalid { i, std::nullopt };
        return Invalid { i, static_cast<std::size_t>(-r) };
    }
    return std::nullopt;
}

std::string decode_lossy(std::string_view bytes)
{
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        auto bad = first_invalid(bytes);
        if (!bad) {
            out.append(bytes);
            break;
        }
        out.append(bytes.substr(0, bad->valid_up_to));
        out.append(REPLACEMENT);
        if (!bad->length)
            break;
        bytes.remove_prefix(bad->valid_up_to + *bad->length);
    }
    return out;
}

}
