// Portable reader of the version resource (VS_VERSIONINFO) of a PE file (.exe, .dll), in place of
// the Windows version API: finds the RT_VERSION resource through the resource directory and looks
// values up by sub-block path as VerQueryValueW does.
//
// Every size, offset and count in the file is checked before use; the resource tree is walked to a
// fixed depth, so a directory that points back at itself cannot loop. A version resource is at most
// 65535 bytes (its length field is 16 bits), so no more is ever read, whatever the file claims.
//
// Thread-safety: pure functions; callable from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace formats::pe {

// Reads exactly out.size() bytes at `offset` into `out`; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// The bytes of the file's version resource, or std::nullopt when the file is not a PE image, has
// no resource directory, no RT_VERSION resource, or any structure on the way is out of bounds.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> find_version_resource(const ReadAt& read);

// The same over a file held in memory.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> find_version_resource(std::span<const std::uint8_t> image);

// The same over a file on disk; only regular files are opened.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> find_version_resource(const std::filesystem::path& file);

struct Value {
    std::span<const std::uint8_t> bytes; // text values: UTF-16LE units; binary values: raw bytes
    bool is_text = false;
};

// The value at `sub_block` (for example "\VarFileInfo\Translation"), block keys compared without
// regard to ASCII letter case; std::nullopt when a block on the path is missing or malformed.
[[nodiscard]] std::optional<Value> query_value(std::span<const std::uint8_t> resource, std::string_view sub_block);

// The ProductVersion string of the first translation's string table: the sub-block
// \StringFileInfo\<language><code page>\ProductVersion, both as four lower-case hexadecimal
// digits. The text is cut at its first NUL and converted to UTF-8 (an unpaired surrogate becomes
// U+FFFD). std::nullopt when there is no translation entry or that table has no ProductVersion.
[[nodiscard]] std::optional<std::string> product_version(std::span<const std::uint8_t> resource);

}
