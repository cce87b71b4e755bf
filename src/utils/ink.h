// Readers of the two facts the installed-software lookup takes from files: the local path a
// shortcut (.lnk) points at, and the product version in a program file's version resource.
//
// Neither fails: whatever cannot be opened, read or parsed gives the empty text. Neither logs.
// Thread-safety: no state; callable from several threads at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace utils::ink {

// The shortcut's LinkInfo LocalBasePath, decoded by the ANSI code page (platform::code_page,
// asked anew on every call: 936 GBK, 950 Big5, else windows-1252; a byte-order mark in the path
// bytes overrides it). The empty text for an unreadable, malformed or non-local shortcut, and for
// files over 16 MiB (no shortcut is that large).
[[nodiscard]] std::string read_shortcut_target(const std::filesystem::path& path);

// The ProductVersion of the file's version resource, normalised by normalise_product_version; the
// empty text for the empty path, a missing file, a file that is not a PE image or has no version
// resource, or a first translation whose string table has no ProductVersion.
[[nodiscard]] std::string read_product_version(const std::filesystem::path& path);

// Splits at every ",", trims Unicode White_Space from both ends of each part and joins the parts
// with "."; empty parts stay ("1, 2, 3, 4" gives "1.2.3.4", "1,2,,3" gives "1.2..3").
[[nodiscard]] std::string normalise_product_version(std::string_view version);

}
