/*
 * Turns the central directory of a zip source into a list of entries and opens decompressing
 * readers for them. Archive::open makes one pass: find the end record, view the directory, build
 * the entries, apply their extra fields, then look for overlaps. The order matters, because ZIP64
 * values must replace saturated sizes and offsets before an entry is placed by them. open_entry
 * later combines a listed entry with its local header and hands the reader its input and decoder.
 * Bounds are tested by subtracting from a known larger value, since a sum of 64-bit values from
 * the archive could wrap.
 */
#include "formats/zip/archive.h"

#include "base/utf8.h"
#include "formats/zip/names.h"

#include <algorithm>
#include <zlib.h>

namespace zip {

namespace {

// Signatures are written as le32 reads them, so 0x04034b50 stands for the bytes 50 4B 03 04 in the
// archive.
constexpr std::uint32_t k_local_header_signature = 0x04034b50;
constexpr std::uint32_t k_central_header_signature = 0x02014b50;
constexpr std::uint32_t k_eocd_signature = 0x06054b50;
constexpr std::uint32_t k_zip64_eocd_signature = 0x06064b50;
constexpr std::uint32_t k_zip64_locator_signature = 0x07064b50;
// These sizes cover the fixed part of a record. Names, extra data and comments come on top, with
// lengths stored inside the fixed part.
constexpr std::size_t k_eocd_size = 22;
constexpr std::size_t k_zip64_locator_size = 20;
constexpr std::size_t k_zip64_eocd_size = 56;
constexpr std::size_t k_central_header_size = 46;
constexpr std::size_t k_local_header_size = 30;
constexpr std::uint16_t k_extra_zip64 = 0x0001;
constexpr std::uint16_t k_extra_unicode_path = 0x7075;

// The le helpers do no bounds check; the caller must have made sure that 2, 4 or 8 bytes are
// there. They build the value byte by byte, so neither alignment nor the host's byte order
// matters.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p)
{
    // The bytes are widened before shifting, because a byte of 0x80 or more shifted by 24 as a
    // signed int would not fit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32); }

base::Error damaged(const std::string& what) { return base::err("zip: damaged archive: " + what); }
base::Error multi_disk() { return base::err("zip: archives that span several disks are not supported"); }

std::string in_quotes(const std::string& name) { return "\"" + name + "\""; }

// Reads `length` bytes at `offset`, viewing them in place for archives held in memory.
base::Result<std::span<const std::uint8_t>> view(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
    std::vector<std::uint8_t>& storage)
{
    // The offset is tested first, so the subtraction in the second test cannot wrap.
    if (offset > source.size() || length > source.size() - offset)
        return base::err("zip: unexpected end of archive");
    // For a source in memory `storage` stays untouched. Otherwise the returned span points into
    // it, so the caller must keep `storage` alive and unchanged while using the span.
    if (auto memory = source.memory())
        return memory->subspan(offset, length);
    storage.resize(length);
    TRY(source.read_exact(offset, storage));
    return std::span<const std::uint8_t>(storage);
}

// Starts out with the values of the ordinary end record; a ZIP64 record, when there is one,
// replaces all of them.
struct DirectoryLocation {
    std::uint64_t entries = 0;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::uint64_t end = 0; // where the directory must end at the latest (the first end record)
};

base::Result<DirectoryLocation> locate_directory(const ByteSource& source)
{
    std::uint64_t size = source.size();
    if (size < k_eocd_size)
        return base::err("zip: not a zip archive (no end of central directory record)");
    // 0xFFFF is the longest comment a 16-bit length can state, so the tail is at most 22 + 65535 =
    // 65557 bytes.
    std::uint64_t tail_length = std::min<std::uint64_t>(size, k_eocd_size + 0xFFFF);
    std::vector<std::uint8_t> storage;
    auto tail = TRY(view(source, size - tail_length, tail_length, storage));

    // The record sits before a comment of at most 64 KiB. Prefer a record whose comment ends
    // exactly at the end of the file, so a signature inside a comment does not mislead us.
    std::optional<std::size_t> found;
    // Scans backwards from the last place where a whole record fits. The extra 1 is undone by the
    // decrement in the condition, which also lets position 0 be tried: a 22-byte file starts with
    // pos = 1 and tests 0.
    for (std::size_t pos = tail.size() - k_eocd_size + 1; pos-- > 0;) {
        if (le32(&tail[pos]) != k_eocd_signature)
            continue;
        std::size_t comment = le16(&tail[pos + 20]);
        if (pos + k_eocd_size + comment == tail.size()) {
            found = pos;
            break;
        }
        // Fallback for files with extra bytes after the comment: the candidate nearest the end
        // whose comment still fits. The scan goes on, as an exact match further forward takes
        // precedence.
        if (!found && pos + k_eocd_size + comment <= tail.size())
            found = pos;
    }
    if (!found)
        return base::err("zip: not a zip archive (no end of central directory record)");
    const std::uint8_t* eocd = &tail[*found];
    // Converts the position in the tail to one in the file. With a size of 100000 the tail starts
    // at 34443, so a record found at 65535 lies at 99978, exactly 22 bytes before the end.
    std::uint64_t eocd_offset = size - tail_length + *found;

    std::uint32_t disk = le16(eocd + 4);
    std::uint32_t directory_disk = le16(eocd + 6);
    std::uint64_t entries_here = le16(eocd + 8);
    DirectoryLocation location;
    location.entries = le16(eocd + 10);
    location.size = le32(eocd + 12);
    location.offset = le32(eocd + 16);
    location.end = eocd_offset;

    // A ZIP64 locator, if present, takes up the 20 bytes directly before the end record. Without
    // its signature those bytes are something else and the ordinary values stand.
    if (eocd_offset >= k_zip64_locator_size) {
        std::uint8_t locator[k_zip64_locator_size];
        TRY(source.read_exact(eocd_offset - k_zip64_locator_size, locator));
        if (le32(locator) == k_zip64_locator_signature) {
            // Offset 4 holds the disk of the ZIP64 record and offset 16 the number of disks; a
            // count of 0 is accepted like 1.
            if (le32(locator + 4) != 0 || le32(locator + 16) > 1)
                return multi_disk();
            std::uint64_t record_offset = le64(locator + 8);
            // The 56-byte record must end at or before the locator. With the end record at 1000
            // the locator is at 980, so the record may start at 924 at the latest. The first
            // comparison keeps the subtraction in the second from wrapping.
            if (record_offset > eocd_offset - k_zip64_locator_size
                || eocd_offset - k_zip64_locator_size - record_offset < k_zip64_eocd_size)
                return damaged("ZIP64 end of central directory record out of place");
            std::uint8_t record[k_zip64_eocd_size];
            TRY(source.read_exact(record_offset, record));
            if (le32(record) != k_zip64_eocd_signature)
                return damaged("no ZIP64 end of central directory record where its locator points");
            disk = le32(record + 16);
            directory_disk = le32(record + 20);
            entries_here = le64(record + 24);
            location.entries = le64(record + 32);
            location.size = le64(record + 40);
            location.offset = le64(record + 48);
            // The directory now has to end before the ZIP64 record, which precedes both the
            // locator and the ordinary end record.
            location.end = record_offset;
        }
    }
    // A count for this disk that differs from the total means that part of the directory lies on
    // another disk.
    if (disk != 0 || directory_disk != 0 || entries_here != location.entries)
        return multi_disk();
    // A gap between the directory and the end record is accepted; running into the record is not.
    if (location.offset > location.end || location.size > location.end - location.offset)
        return damaged("central directory out of bounds");
    // Every record takes at least 46 bytes; this bounds the memory a hostile count can claim.
    if (location.entries > location.size / k_central_header_size)
        return damaged("more entries than the central directory can hold");
    return location;
}

// Applies the ZIP64 extended information field: it holds, in this order, exactly those of the
// four values whose ordinary field is saturated.
base::Result<void> apply_zip64_extra(Entry& entry, std::span<const std::uint8_t> data, bool& disk_saturated,
    std::uint32_t& disk)
{
    // `at` grows only after a check that enough bytes remain, so it never passes data.size() and
    // the subtractions below cannot wrap.
    std::size_t at = 0;
    auto take = [&](std::uint64_t& field) -> bool {
        if (data.size() - at < 8)
            return false;
        field = le64(&data[at]);
        at += 8;
        return true;
    };
    // `take` runs only for a saturated field, so the position of a value depends on those before
    // it. If the uncompressed size and the offset are saturated but the compressed size is 500,
    // bytes 0-7 hold the uncompressed size and bytes 8-15 the offset.
    if (entry.uncompressed_size == 0xFFFFFFFF && !take(entry.uncompressed_size))
        return damaged("short ZIP64 extra field in entry " + in_quotes(entry.name));
    if (entry.compressed_size == 0xFFFFFFFF && !take(entry.compressed_size))
        return damaged("short ZIP64 extra field in entry " + in_quotes(entry.name));
    if (entry.local_header_offset == 0xFFFFFFFF && !take(entry.local_header_offset))
        return damaged("short ZIP64 extra field in entry " + in_quotes(entry.name));
    if (disk_saturated) {
        if (data.size() - at < 4)
            return damaged("short ZIP64 extra field in entry " + in_quotes(entry.name));
        // The disk number takes 4 bytes here, unlike the three 8-byte values before it.
        disk = le32(&data[at]);
        disk_saturated = false;
    }
    return {};
}

// Walks the extra data as a chain of 2-byte tag, 2-byte length and payload. It may replace the
// entry's sizes, offset and name as well as `disk`. Fields with other tags are skipped.
base::Result<void> apply_extra_fields(Entry& entry, std::span<const std::uint8_t> extra, std::uint32_t& disk)
{
    // Must be worked out before the loop, because applying the ZIP64 field overwrites the very
    // marker values tested here.
    bool needs_zip64 = entry.uncompressed_size == 0xFFFFFFFF || entry.compressed_size == 0xFFFFFFFF
        || entry.local_header_offset == 0xFFFFFFFF || disk == 0xFFFF;
    bool disk_saturated = disk == 0xFFFF;
    bool zip64_seen = false;
    while (extra.size() >= 4) {
        std::uint16_t tag = le16(&extra[0]);
        std::size_t length = le16(&extra[2]);
        if (length > extra.size() - 4)
            break; // a damaged tail of extra data: the fields before it were complete
        auto data = extra.subspan(4, length);
        // The first ZIP64 field counts; later ones are ignored, since the saturated fields have
        // already been replaced.
        if (tag == k_extra_zip64 && !zip64_seen) {
            zip64_seen = true;
            TRY(apply_zip64_extra(entry, data, disk_saturated, disk));
        } else if (tag == k_extra_unicode_path && length >= 5 && data[0] == 1) {
            // The payload is a version byte, the CRC-32 of the stored name, then the UTF-8 path.
            // The CRC ties the path to the name it was made for: a tool that renames the entry but
            // keeps the extra field leaves a mismatch.
            std::uint32_t name_crc = le32(&data[1]);
            auto stored = reinterpret_cast<const Bytef*>(entry.raw_name.data());
            if (name_crc != ::crc32(0, stored, static_cast<uInt>(entry.raw_name.size())))
                return base::err("zip: the Unicode path field of entry " + in_quotes(entry.name)
                    + " does not match its stored name");
            std::string_view text(reinterpret_cast<const char*>(data.data() + 5), length - 5);
            if (!base::utf8::is_valid(text))
                return base::err("zip: the Unicode path field of entry " + in_quotes(entry.name) + " is not UTF-8");
            entry.name = std::string(text);
        }
        extra = extra.subspan(4 + length);
    }
    // This is also reached when the walk stopped at a damaged field, so a saturated value is never
    // taken for a real size or offset.
    if (needs_zip64 && !zip64_seen)
        return damaged("missing ZIP64 extra field in entry " + in_quotes(entry.name));
    return {};
}

// Where an entry's local header and data lie: [start, end).
struct Span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // Index into the entry list, kept because sorting the spans loses the directory order and the
    // error text needs the names.
    std::size_t entry = 0;
};

// Refuses an archive in which two entries share bytes, or an entry reaches into the central
// directory. A few kilobytes of directory records that all point at one compressed entry would
// otherwise unpack it again and again, thousands of times the archive's size. Entries whose local
// header or data cannot be placed are left to open_entry, which names their fault.
base::Result<void> refuse_overlaps(const ByteSource& source, const std::vector<Entry>& entries,
    const DirectoryLocation& directory)
{
    std::vector<Span> spans;
    spans.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        std::uint8_t header[k_local_header_size];
        if (entry.local_header_offset > source.size() || source.size() - entry.local_header_offset < k_local_header_size
            || !source.read_exact(entry.local_header_offset, header).ok() || le32(header) != k_local_header_signature)
            continue;
        // The name and extra lengths come from the local header, as they may differ from those in
        // the central directory.
        std::uint64_t data_start = entry.local_header_offset + k_local_header_size + le16(header + 26)
            + le16(header + 28);
        if (data_start > source.size() || entry.compressed_size > source.size() - data_start)
            continue;
        Span span { entry.local_header_offset, data_start + entry.compressed_size, i };
        // Half-open ranges: with a directory at 1000, an entry ending at 1000 passes and one
        // ending at 1001 is refused. The range tested runs up to directory.end, so it includes any
        // gap after the directory.
        if (span.end > directory.offset && span.start < directory.end)
            return base::err(
                "zip: refusing an archive whose entry " + in_quotes(entry.name) + " overlaps the central directory");
        spans.push_back(span);
    }
    // Once sorted by start, comparing neighbours is enough: as long as no pair has failed, the
    // previous span has the greatest end so far. [0, 80) and [80, 150) pass. Two entries with the
    // same header offset are refused even without data, since a span covers at least the 30 header
    // bytes.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].start < spans[i - 1].end)
            return base::err("zip: refusing an archive whose entries " + in_quotes(entries[spans[i - 1].entry].name)
                + " and " + in_quotes(entries[spans[i].entry].name) + " overlap");
    return {};
}

}

// Lists the same methods as the switch in make_decoder; a new method has to be added to both,
// because open_entry asks here first.
bool is_supported_method(std::uint16_t method)
{
    switch (method) {
    case Stored:
    case Deflate:
    case Deflate64:
    case Bzip2:
    case Lzma:
    case Zstandard:
    case Xz:
        return true;
    default:
        return false;
    }
}

std::optional<std::uint32_t> Entry::unix_mode() const
{
    // The high byte of version_made_by names the host system: 0x031E gives 3. External attributes
    // of 0x81A40000 then give the mode 0x81A4, a regular file with permissions 0644.
    unsigned host = version_made_by >> 8;
    std::uint32_t mode = external_attributes >> 16;
    // 3 is Unix, 19 is OS X; both store st_mode in the high half of the external attributes.
    if ((host == 3 || host == 19) && mode != 0)
        return mode;
    // A mode of 0 counts as not recorded, so the caller can tell it from real permission bits.
    return std::nullopt;
}

// An Archive is handed out only after its directory has been read and checked. The source must not
// be null. It stays at its own heap address, so references to it remain valid when the Archive is
// moved.
base::Result<Archive> Archive::open(std::unique_ptr<ByteSource> source)
{
    Archive archive(std::move(source));
    TRY(archive.read_directory());
    return archive;
}

base::Result<void> Archive::read_directory()
{
    auto location = TRY(locate_directory(*m_source));
    std::vector<std::uint8_t> storage;
    auto directory = TRY(view(*m_source, location.offset, location.size, storage));
    // The count was checked against the directory size (one entry per 46 bytes at most), so this
    // reservation stays in proportion to the archive.
    m_entries.reserve(location.entries);

    std::size_t at = 0;
    for (std::uint64_t i = 0; i < location.entries; ++i) {
        if (directory.size() - at < k_central_header_size || le32(&directory[at]) != k_central_header_signature)
            return damaged("bad central directory record " + std::to_string(i));
        const std::uint8_t* h = &directory[at];
        std::size_t name_length = le16(h + 28);
        std::size_t extra_length = le16(h + 30);
        std::size_t comment_length = le16(h + 32);
        // The three lengths are 16-bit values, so their sum cannot overflow. After this check the
        // name and extra data can be read without further tests.
        if (directory.size() - at - k_central_header_size < name_length + extra_length + comment_length)
            return damaged("central directory record " + std::to_string(i) + " runs past the directory");

        Entry entry;
        entry.version_made_by = le16(h + 4);
        entry.flags = le16(h + 8);
        entry.method = le16(h + 10);
        entry.crc32 = le32(h + 16);
        entry.compressed_size = le32(h + 20);
        entry.uncompressed_size = le32(h + 24);
        std::uint32_t disk = le16(h + 34);
        entry.external_attributes = le32(h + 38);
        entry.local_header_offset = le32(h + 42);
        entry.raw_name.assign(reinterpret_cast<const char*>(h + k_central_header_size), name_length);
        // Flag bit 11 marks the name as UTF-8; otherwise it is taken as code page 437. The name
        // has to be set before the extra fields are applied, as they quote it in errors and may
        // replace it.
        entry.name = (entry.flags & 0x0800) ? base::utf8::decode_lossy(entry.raw_name) : cp437_to_utf8(entry.raw_name);
        TRY(apply_extra_fields(entry, directory.subspan(at + k_central_header_size + name_length, extra_length), disk));
        // Tested after the extra fields, because 0xFFFF merely says that the real disk number is
        // in the ZIP64 field.
        if (disk != 0)
            return multi_disk();
        m_entries.push_back(std::move(entry));
        at += k_central_header_size + name_length + extra_length + comment_length;
    }
    // Comes last because it needs the final offsets and sizes of all entries.
    return refuse_overlaps(*m_source, m_entries, location);
}

base::Result<EntryReader> Archive::open_entry(std::size_t index) const
{
    // at() throws std::out_of_range for a bad index; it does not give an error result.
    const Entry& entry = m_entries.at(index);
    if (entry.is_encrypted())
        return base::err("zip: entry " + in_quotes(entry.name) + " is encrypted; encrypted entries are not supported");
    if (!is_supported_method(entry.method))
        return base::err("zip: entry " + in_quotes(entry.name) + " uses compression method "
            + std::to_string(entry.method) + ", which is not supported");

    // The header is checked again here, since refuse_overlaps passes over entries it cannot place
    // instead of reporting them.
    std::uint8_t header[k_local_header_size];
    if (!m_source->read_exact(entry.local_header_offset, header).ok() || le32(header) != k_local_header_signature)
        return base::err("zip: no local file header where the central directory places entry " + in_quotes(entry.name));
    std::uint64_t data_start = entry.local_header_offset + k_local_header_size + le16(header + 26) + le16(header + 28);
    if (data_start > m_source->size() || entry.compressed_size > m_source->size() - data_start)
        return base::err("zip: the data of entry " + in_quotes(entry.name) + " runs past the end of the archive");
    // Stored data is copied unchanged, so two different sizes cannot both be right.
    if (entry.method == Stored && entry.compressed_size != entry.uncompressed_size)
        return damaged("stored entry " + in_quotes(entry.name) + " has different packed and unpacked sizes");

    // The decoder keeps a reference to the input, so the input lives on the heap: its address
    // stays the same when both are moved into the EntryReader.
    auto input = std::make_unique<CompressedInput>(*m_source, data_start, entry.compressed_size);
    // For LZMA this already reads the start of the entry's data, so truncated data can be reported
    // here, before the first read.
    auto decoder = make_decoder(entry.method, *input, entry.uncompressed_size, entry.flags);
    if (!decoder.ok())
        return base::err("zip: cannot decompress entry " + in_quotes(entry.name) + ": " + decoder.error());
    return EntryReader(entry.name, entry.uncompressed_size, entry.crc32, std::move(input), std::move(decoder).value());
}

}
