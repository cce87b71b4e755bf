// A zip archive reader: reads the end-of-central-directory record (ZIP64 records included) and
// the central directory, describes each entry and opens a stream of its decompressed bytes.
//
// It is written for hostile input: every offset and size is checked against the archive before it
// is used, an entry may never produce more bytes than it declares, and each entry's data must
// start with a local file header where the directory says. Every failure is a text beginning
// with "zip: ".
//
// Thread-safety: an Archive and its EntryReaders are used from one thread at a time. An
// EntryReader refers to its Archive, which must outlive it.
#pragma once

#include "base/result.h"
#include "formats/zip/entry_reader.h"
#include "formats/zip/source.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zip {

// Compression methods of the zip standard that this reader decodes.
enum Method : std::uint16_t {
    Stored = 0,
    Deflate = 8,
    Deflate64 = 9,
    Bzip2 = 12,
    Lzma = 14,
    Zstandard = 93,
    Xz = 95,
};

bool is_supported_method(std::uint16_t method);

struct Entry {
    std::string name;     // decoded to UTF-8 (see names.h), or the Unicode Path extra field
    std::string raw_name; // the bytes stored in the central directory
    std::uint16_t version_made_by = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint32_t external_attributes = 0;

    // Traditional (bit 0) or strong (bit 6) encryption.
    bool is_encrypted() const { return (flags & 0x0041) != 0; }
    // Only a trailing "/" marks a folder entry.
    bool is_directory() const { return !name.empty() && name.back() == '/'; }
    // Unix permission and type bits, when a Unix-like host wrote the entry.
    std::optional<std::uint32_t> unix_mode() const;
};

class Archive {
public:
    // Reads the directory of the archive in `source`. Errors: not a zip archive, archives that span
    // several disks, a damaged or truncated directory, a Unicode Path field that does not match its
    // entry's stored name or is not UTF-8, entries whose local headers and data overlap each other
    // or the central directory (the form of a zip bomb that unpacks one entry many times).
    [[nodiscard]] static base::Result<Archive> open(std::unique_ptr<ByteSource> source);

    std::size_t entry_count() const { return m_entries.size(); }
    // `index` must be below entry_count(); entries are in central-directory order.
    const Entry& entry(std::size_t index) const { return m_entries[index]; }

    // Opens entry `index` for reading its decompressed bytes. Errors: encrypted entries,
    // unsupported methods, no local header signature where the directory points, data beyond the
    // archive's end, a decoder that cannot be set up.
    [[nodiscard]] base::Result<EntryReader> open_entry(std::size_t index) const;

private:
    explicit Archive(std::unique_ptr<ByteSource> source)
        : m_source(std::move(source))
    {
    }
    base::Result<void> read_directory();

    std::unique_ptr<ByteSource> m_source;
    std::vector<Entry> m_entries;
};

}
