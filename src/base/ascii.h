// Case folding of ASCII letters only. Texts here are UTF-8 or bytes from outside: every byte
// other than A-Z / a-z is kept as it is, whatever the process's locale says, so a multi-byte
// character is never broken and a comparison never depends on the user's language settings.
//
// Thread-safety: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace base::ascii {

constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char to_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string to_lower(std::string_view);
std::string to_upper(std::string_view);

// Same length and the same bytes once ASCII letters are folded.
bool equal_ignoring_case(std::string_view, std::string_view);

}
