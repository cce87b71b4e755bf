/*
 * Makes zip archives in memory from a list of entries, along with the payloads and files that go
 * with them. build_zip has each entry's data packed by the library for its method, then appends a
 * local header, name and payload to the archive while collecting the matching central record in a
 * second buffer. That buffer goes in after the last entry, followed by the end records, whose
 * offsets are known by then. Overrides in an entry replace computed values without any check for
 * consistency, which is how malformed archives are made. Failures to compress, or to open a file
 * for reading, are thrown as runtime_error.
 */
#include "support/zip_builder.h"

#include <bzlib.h>
#include <cstdlib>
#include <fstream>
#include <lzma.h>
#include <stdexcept>
#include <zlib.h>
#include <zstd.h>

namespace ziptest {

Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// One xorshift step. A zero state would stay zero for good, so callers start from `seed | 1`;
// seeds 2 and 3 therefore give the same sequence.
static std::uint32_t next(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

Bytes words(std::size_t size, std::uint32_t seed)
{
    static const char* vocabulary[] = { "alpha", "beta", "gamma", "delta", "zip", "entry", "folder", "window", "stream",
        "block", "huffman", "code", "length", "distance", "literal", "data", "the", "of", "and", "a" };
    std::uint32_t state = seed | 1;
    Bytes out;
    while (out.size() < size) {
        // The modulus must match the number of words in `vocabulary`.
        const char* w = vocabulary[next(state) % 20];
        // The last word is cut short if need be, so the result has exactly `size` bytes.
        for (const char* p = w; *p && out.size() < size; ++p)
            out.push_back(static_cast<std::uint8_t>(*p));
        if (out.size() < size)
            out.push_back(next(state) % 7 == 0 ? '\n' : ' ');
    }
    return out;
}

Bytes noise(std::size_t size, std::uint32_t seed)
{
    std::uint32_t state = seed | 1;
    Bytes out(size);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(next(state) >> 11);
    return out;
}

std::uint32_t crc32_of(const Bytes& b) { return static_cast<std::uint32_t>(::crc32_z(0, b.data(), b.size())); }

Bytes raw_deflate(const Bytes& in)
{
    z_stream s {};
    // Negative window bits give a bare deflate stream without zlib's header and checksum, the form
    // that zip method 8 stores.
    if (deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // Room for the worst case lets a single Z_FINISH call complete the stream; any result other
    // than Z_STREAM_END is an error.
    Bytes out(deflateBound(&s, in.size()));
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = static_cast<uInt>(in.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes zstd_compress(const Bytes& in)
{
    Bytes out(ZSTD_compressBound(in.size()));
    std::size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3);
    if (ZSTD_isError(n))
        throw std::runtime_error("zstd");
    out.resize(n);
    return out;
}

Bytes xz_compress(const Bytes& in)
{
    Bytes out(lzma_stream_buffer_bound(in.size()));
    // The encoder starts writing at `pos` and moves it past the last byte written, so it ends up
    // as the stream's length.
    std::size_t pos = 0;
    if (lzma_easy_buffer_encode(1, LZMA_CHECK_CRC64, nullptr, in.data(), in.size(), out.data(), &pos, out.size())
        != LZMA_OK)
        throw std::runtime_error("xz");
    out.resize(pos);
    return out;
}

Bytes bzip2_compress(const Bytes& in)
{
    // libbz2's documented worst case is 1% more plus 600 bytes: 1000 bytes of input get 1610. The
    // call below replaces `size` with the length actually used.
    unsigned size = static_cast<unsigned>(in.size() + in.size() / 100 + 600);
    Bytes out(size);
    char none = 0; // libbz2 refuses a null source even for no bytes
    if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
            in.empty() ? &none : const_cast<char*>(reinterpret_cast<const char*>(in.data())),
            static_cast<unsigned>(in.size()), 9, 0, 0)
        != BZ_OK)
        throw std::runtime_error("bzip2 " + std::to_string(in.size()));
    out.resize(size);
    return out;
}

namespace {

// Appends at the end and keeps the low 16 bits, so a length that is too large wraps: 70000 is
// stored as 4464.
void put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void put64(Bytes& b, std::uint64_t v)
{
    put32(b, static_cast<std::uint32_t>(v));
    put32(b, static_cast<std::uint32_t>(v >> 32));
}
void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
void append(Bytes& b, const std::string& more) { b.insert(b.end(), more.begin(), more.end()); }

Bytes pack(const BuildEntry& e)
{
    // Given bytes win over the method, even when empty, so an entry can carry a corrupt payload or
    // a method number that has no packer here.
    if (e.packed)
        return *e.packed;
    switch (e.method) {
    case 0:
        return e.data;
    case 8:
        return raw_deflate(e.data);
    case 12:
        return bzip2_compress(e.data);
    case 93:
        return zstd_compress(e.data);
    case 95:
        return xz_compress(e.data);
    default:
        throw std::runtime_error("no packer for method " + std::to_string(e.method));
    }
}

}

Bytes build_zip(const std::vector<BuildEntry>& entries, const BuildOptions& options)
{
    Bytes archive;
    Bytes directory;
    for (const auto& e : entries) {
        Bytes packed = pack(e);
        // The CRC covers the uncompressed data, whatever the method.
        std::uint32_t crc = e.crc.value_or(crc32_of(e.data));
        std::uint64_t size = e.declared_size.value_or(e.data.size());
        // Taken before the local header is appended, since the central record must point to that
        // header's first byte.
        std::uint64_t offset = archive.size();

        Bytes local_extra;
        if (options.zip64) {
            put16(local_extra, 1);
            // Two 64-bit values, uncompressed size first. The header itself stores the two sizes
            // in the opposite order.
            put16(local_extra, 16);
            put64(local_extra, size);
            put64(local_extra, packed.size());
        }
        put32(archive, 0x04034b50);
        // Version needed to extract: 4.5 for ZIP64, otherwise 2.0.
        put16(archive, options.zip64 ? 45 : 20);
        put16(archive, e.flags);
        put16(archive, e.method);
        // Time and date together, kept at zero so the same input gives the same bytes.
        put32(archive, 0);
        put32(archive, crc);
        // All ones sends the reader to the ZIP64 extra field for the real value.
        put32(archive, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(packed.size()));
        put32(archive, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
        put16(archive, static_cast<std::uint32_t>(e.name.size()));
        put16(archive, static_cast<std::uint32_t>(local_extra.size()));
        append(archive, e.name);
        append(archive, local_extra);
        append(archive, packed);

        Bytes extra;
        if (options.zip64) {
            put16(extra, 1);
            // Three values here: the central record also carries the local header's offset, which
            // the local extra field lacks.
            put16(extra, 24);
            put64(extra, size);
            put64(extra, packed.size());
            put64(extra, e.offset_override.value_or(offset));
        }
        // The test's own fields follow the ZIP64 one, and both count towards the extra length.
        append(extra, e.central_extra);
        put32(directory, 0x02014b50);
        put16(directory, e.version_made_by);
        put16(directory, options.zip64 ? 45 : 20);
        put16(directory, e.flags);
        put16(directory, e.method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(packed.size()));
        put32(directory, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(size));
        put16(directory, static_cast<std::uint32_t>(e.name.size()));
        put16(directory, static_cast<std::uint32_t>(extra.size()));
        // Three zero fields: comment length, starting disk and internal attributes.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, e.external_attributes);
        put32(directory, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.offset_override.value_or(offset)));
        append(directory, e.name);
        append(directory, extra);
    }
    // The directory starts where the last entry ends. With no entries it is empty, and a plain
    // archive without a comment is just the 22-byte end record.
    std::uint64_t directory_offset = archive.size();
    append(archive, directory);
    if (options.zip64) {
        std::uint64_t record_offset = archive.size();
        put32(archive, 0x06064b50);
        // Size of the rest of the record, without the signature and this field: 2 + 2 + 4 + 4 + 4
        // * 8 = 44.
        put64(archive, 44);
        put16(archive, 45);
        put16(archive, 45);
        put32(archive, options.disk);
        put32(archive, 0);
        put64(archive, entries.size());
        put64(archive, entries.size());
        put64(archive, directory.size());
        put64(archive, directory_offset);
        // The locator lets a reader that found the end record step back to the ZIP64 record: its
        // disk, its offset and the number of disks.
        put32(archive, 0x07064b50);
        put32(archive, 0);
        put64(archive, record_offset);
        put32(archive, 1);
    }
    put32(archive, 0x06054b50);
    // With ZIP64 the counts, sizes and disk numbers here are all ones, and the record above holds
    // the real ones, including `options.disk`.
    put16(archive, options.zip64 ? 0xFFFF : options.disk);
    put16(archive, options.zip64 ? 0xFFFF : 0);
    put16(archive, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
    put16(archive, options.zip64 ? 0xFFFF : static_cast<std::uint32_t>(entries.size()));
    put32(archive, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory.size()));
    put32(archive, options.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(directory_offset));
    put16(archive, static_cast<std::uint32_t>(options.comment.size()));
    append(archive, options.comment);
    return archive;
}

Bytes unicode_path_extra(const std::string& stored_name, const std::string& utf8_name, std::optional<std::uint32_t> crc)
{
    Bytes data;
    put16(data, 0x7075);
    // The version byte and the CRC take 5 bytes: a 3-byte name gives 8.
    put16(data, static_cast<std::uint32_t>(5 + utf8_name.size()));
    data.push_back(1);
    // The CRC ties the field to the stored name, and readers are meant to ignore the field when it
    // does not match. Passing `crc` makes such a mismatch.
    put32(data, crc.value_or(crc32_of(to_bytes(stored_name))));
    append(data, utf8_name);
    return data;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

Bytes read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // Stream buffer iterators copy raw bytes, so whitespace is kept; an empty file gives an empty
    // result.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}
