// Builds zip archives byte by byte for the reader's tests, including forms that no archiver writes
// (lying sizes, misplaced headers, several disks), and compresses payloads with the real libraries.
#pragma once

#include "support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ziptest {

using Bytes = std::vector<std::uint8_t>;

Bytes to_bytes(std::string_view);
// Deterministic filler: words from a small vocabulary (compresses well, no long exact repeats).
Bytes words(std::size_t size, std::uint32_t seed);
// Deterministic incompressible bytes.
Bytes noise(std::size_t size, std::uint32_t seed);
std::uint32_t crc32_of(const Bytes&);

Bytes raw_deflate(const Bytes&);
Bytes zstd_compress(const Bytes&);
Bytes xz_compress(const Bytes&);
Bytes bzip2_compress(const Bytes&);

struct BuildEntry {
    std::string name; // stored bytes of the name
    Bytes data;       // uncompressed content (used for CRC and sizes)
    std::uint16_t method = 0;
    std::optional<Bytes> packed; // compressed bytes; by default derived from method
    std::uint16_t flags = 0;
    std::uint16_t version_made_by = 20;
    std::uint32_t external_attributes = 0;
    Bytes central_extra;
    std::optional<std::uint32_t> crc;             // override the CRC in both headers
    std::optional<std::uint64_t> declared_size;   // override the uncompressed size
    std::optional<std::uint64_t> offset_override; // where the central record points
};

struct BuildOptions {
    bool zip64 = false;     // ZIP64 extra fields, end record and locator
    std::uint16_t disk = 0; // the end record's disk number
    std::string comment;
};

Bytes build_zip(const std::vector<BuildEntry>&, const BuildOptions& = {});

// Info-ZIP Unicode Path extra field (0x7075) for a stored name.
Bytes unicode_path_extra(const std::string& stored_name, const std::string& utf8_name,
    std::optional<std::uint32_t> crc = {});

void write_file(const std::filesystem::path&, const Bytes&);
Bytes read_file(const std::filesystem::path&);

using test_support::TempDir;

// Every path below `root`, relative, folders with a trailing "/": what an extraction left.
inline std::set<std::string> tree(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), root).string();
        out.insert(it->is_directory() && !it->is_symlink() ? rel + "/" : rel);
    }
    return out;
}

}
