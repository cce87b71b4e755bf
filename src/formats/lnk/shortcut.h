// Reader of the local target path recorded in a Windows shortcut file ([MS-SHLLINK] Shell Link
// Binary File Format), portable and without the shell's own shortcut objects.
//
// Only the header's LinkFlags, the LinkTargetIDList's sizes and the LinkInfo's LocalBasePath are
// read; every offset is checked against the bytes at hand before it is used.
//
// Thread-safety: pure function; callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace formats::lnk {

// The raw LocalBasePath bytes of a shortcut held whole in `file` (up to the first NUL, or to the
// end of the file when there is none), in the ANSI code page of the machine that wrote it.
// std::nullopt when the shortcut has no ID list, no LinkInfo or no local base path, or when it is
// malformed (sizes or offsets that point outside the file or do not add up).
[[nodiscard]] std::optional<std::span<const std::uint8_t>> local_base_path(std::span<const std::uint8_t> file);

}
