// The zip reader on archives built byte by byte: every method, ZIP64, names, and hostile forms.
#include "formats/zip/archive.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

// Hands the archive a source it owns through the unique_ptr. A refused archive comes back as a
// failed Result, so the refusal tests can look at the error text.
base::Result<zip::Archive> open_memory(const Bytes& bytes)
{
    return zip::Archive::open(std::make_unique<zip::MemorySource>(bytes));
}

// Reads an entry to its end through pieces of `piece` bytes.
base::Result<Bytes> read_entry(const zip::Archive& archive, std::size_t index, std::size_t piece = 8192)
{
    // TRY passes an open failure on as this function's own error. A caller therefore can't tell a
    // failed open from a failed read, which is why RefusesBrokenEntries also calls open_entry
    // itself.
    auto reader = TRY(archive.open_entry(index));
    Bytes out;
    Bytes buffer(piece);
    for (;;) {
        std::size_t n = TRY(reader.read(buffer));
        // Zero bytes is the only sign of the end. A read may fill just part of the buffer, so the
        // loop goes on after a short one and appends n bytes, not the whole buffer.
        if (n == 0)
            return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

}

TEST(ZipReader, DecodesEveryMethodFromMemoryAndFile)
{
    Bytes text = words(300'000, 7);
    Bytes random = noise(70'000, 9);
    struct Case {
        std::uint16_t method;
        // A reference, so the large inputs aren't copied for each case. The empty Bytes {}
        // temporaries live as long as the array, because brace initialization of an aggregate
        // extends the life of what its reference members bind to.
        const Bytes& data;
    } cases[] = {
        { 0, text },
        { 8, text },
        { 8, random },
        { 12, text },
        { 93, text },
        { 93, random },
        { 95, text },
        { 0, Bytes {} },
        { 8, Bytes {} },
        { 12, Bytes {} },
        { 93, Bytes {} },
        { 95, Bytes {} },
    };
    // One directory serves all cases. a.zip is written again in each round, after the previous
    // round's from_file has gone out of scope.
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE("method " + std::to_string(c.method) + ", " + std::to_string(c.data.size()) + " bytes");
        Bytes zip = build_zip({ { .name = "f.bin", .data = c.data, .method = c.method } });
        auto memory = open_memory(zip);
        ASSERT_TRUE(memory.ok()) << memory.error();
        ASSERT_EQ(memory->entry_count(), 1u);
        EXPECT_EQ(memory->entry(0).method, c.method);
        EXPECT_EQ(memory->entry(0).uncompressed_size, c.data.size());
        // Pieces of 1 and 7 bytes make a decoder stop in the middle of its output and resume at
        // the next call; 8192 is the default of read_entry.
        for (std::size_t piece : { std::size_t { 1 }, std::size_t { 7 }, std::size_t { 8192 } }) {
            // The 300'000-byte text would need 300'000 calls in one-byte pieces, so it skips that
            // size. The 70'000 bytes of noise and the empty entries still go through it.
            if (piece == 1 && c.data.size() > 100'000)
                continue;
            auto got = read_entry(*memory, 0, piece);
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_TRUE(*got == c.data) << "piece " << piece;
        }
        write_file(dir.path() / "a.zip", zip);
        auto file = zip::FileSource::open(dir.path() / "a.zip");
        ASSERT_TRUE(file.ok()) << file.error();
        // Moves the file source out of its Result, so the archive owns it from here on and file
        // must not be used again.
        auto from_file = zip::Archive::open(std::move(file).value());
        ASSERT_TRUE(from_file.ok()) << from_file.error();
        auto got = read_entry(*from_file, 0);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_TRUE(*got == c.data);
    }
}

TEST(ZipReader, Zip64RecordsAndExtraFields)
{
    Bytes a = words(5000, 1), b = noise(3000, 2);
    // The sizes would fit the ordinary fields; the zip64 option makes the reader take the ZIP64
    // path on a small archive. The five-byte comment also moves the 22-byte end record away from
    // the last 22 bytes: it starts 27 bytes before the end, so the reader has to search for it.
    Bytes zip = build_zip({ { .name = "a.txt", .data = a, .method = 8 }, { .name = "dir/b.bin", .data = b } },
        { .zip64 = true, .comment = "hello" });
    auto archive = open_memory(zip);
    ASSERT_TRUE(archive.ok()) << archive.error();
    ASSERT_EQ(archive->entry_count(), 2u);
    EXPECT_EQ(archive->entry(1).name, "dir/b.bin");
    EXPECT_EQ(archive->entry(1).uncompressed_size, b.size());
    EXPECT_TRUE(*read_entry(*archive, 0) == a);
    EXPECT_TRUE(*read_entry(*archive, 1) == b);
}

TEST(ZipReader, EntryNames)
{
    struct Case {
        const char* what;
        std::string stored;
        std::uint16_t flags;
        Bytes extra;
        // Without bit 11 (0x0800) the stored bytes are CP437: 0x82, 0x9c and 0xe1 turn into the
        // UTF-8 for é, £ and ß. With the bit they are taken as UTF-8, and broken parts are
        // replaced by U+FFFD: in "a\xff\xe4\xb8.txt" the 0xff gives one, and the unfinished pair
        // 0xe4 0xb8 gives one more. A unicode path field replaces the name altogether.
        std::string expected;
    } cases[] = {
        { "ascii", "plain.txt", 0, {}, "plain.txt" },
        { "cp437 without the flag", "caf\x82\x9c\xe1.txt", 0, {}, "caf\xc3\xa9\xc2\xa3\xc3\x9f.txt" },
        { "cp437 box drawing", "\xb0\xdb\xfe", 0, {}, "\xe2\x96\x91\xe2\x96\x88\xe2\x96\xa0" },
        { "utf-8 with bit 11", "\xe4\xb8\xad\xe6\x96\x87.txt", 0x0800, {}, "\xe4\xb8\xad\xe6\x96\x87.txt" },
        { "bad utf-8 with bit 11", "a\xff\xe4\xb8.txt", 0x0800, {}, "a\xef\xbf\xbd\xef\xbf\xbd.txt" },
        { "unicode path field", "caf\x82.txt", 0, unicode_path_extra("caf\x82.txt", "\xe5\x92\x96.txt"),
            "\xe5\x92\x96.txt" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes zip = build_zip(
            { { .name = c.stored, .data = to_bytes("x"), .flags = c.flags, .central_extra = c.extra } });
        auto archive = open_memory(zip);
        ASSERT_TRUE(archive.ok()) << archive.error();
        EXPECT_EQ(archive->entry(0).name, c.expected);
        // Whatever name is decoded or taken from the extra field, raw_name keeps the stored bytes
        // unchanged.
        EXPECT_EQ(archive->entry(0).raw_name, c.stored);
    }
}

TEST(ZipReader, RefusesBrokenArchives)
{
    Bytes data = words(20'000, 3);
    Bytes good = build_zip({ { .name = "a", .data = data, .method = 8 } });
    // The end record takes 22 bytes when there is no comment, so cutting 30 removes it whole and 8
    // bytes of the central directory with it.
    Bytes truncated_tail(good.begin(), good.end() - 30);
    // The field carries a CRC-32 of the stored name, which ties it to that name. Here 1234 takes
    // the place of the right value, so the field belongs to some other name.
    Bytes bad_unicode_crc = build_zip(
        { { .name = "n.txt", .data = data, .central_extra = unicode_path_extra("n.txt", "m.txt", 1234) } });
    // No CRC is forced here, so the check of the name passes and the refusal comes from the text:
    // 0xff can't occur in UTF-8.
    Bytes bad_unicode_text = build_zip(
        { { .name = "n.txt", .data = data, .central_extra = unicode_path_extra("n.txt", "\xff") } });
    Bytes multi_disk = build_zip({ { .name = "a", .data = data } }, { .disk = 1 });
    Bytes multi_disk64 = build_zip({ { .name = "a", .data = data } }, { .zip64 = true, .disk = 2 });
    Bytes lying_count = good;
    // Claim 60000 entries in the end record: more than the directory can hold.
    lying_count[lying_count.size() - 14] = 0x60;
    // Little-endian, so 0x60 followed by 0xEA reads as 0xEA60, which is 60000. In the 22-byte end
    // record, size - 14 is offset 8, the number of entries on this disk.
    lying_count[lying_count.size() - 13] = 0xEA;
    // The total number of entries, at offset 10, gets the same value so that the two counts still
    // agree. The directory really holds one record of 46 + 1 bytes.
    lying_count[lying_count.size() - 12] = 0x60;
    lying_count[lying_count.size() - 11] = 0xEA;

    struct Case {
        const char* what;
        Bytes bytes;
        const char* error_part;
    } cases[] = {
        { "empty", {}, "not a zip archive" },
        { "text", to_bytes("this is not a zip archive at all, really not"), "not a zip archive" },
        { "end record cut off", truncated_tail, "not a zip archive" },
        { "unicode path crc mismatch", bad_unicode_crc, "does not match its stored name" },
        { "unicode path not utf-8", bad_unicode_text, "is not UTF-8" },
        { "several disks", multi_disk, "span several disks" },
        { "several disks, zip64", multi_disk64, "span several disks" },
        { "entry count beyond directory", lying_count, "damaged archive" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All of these are refused by open itself, before an entry is asked for.
        auto archive = open_memory(c.bytes);
        ASSERT_FALSE(archive.ok());
        EXPECT_NE(archive.error().find(c.error_part), std::string::npos) << archive.error();
    }
}

// Directory records that share one compressed entry: the form of a zip bomb that needs no
// compression ratio of its own, since every record unpacks the same data again.
Bytes shared_entry_bomb(std::size_t records)
{
    // Only this first record describes where the data really is: 1 MiB of zeros, which deflate
    // packs very small. The others are sent to its local header by offset 0, so 100 records would
    // unpack to 100 MiB.
    std::vector<BuildEntry> entries { { .name = "0", .data = Bytes(1 << 20, 0), .method = 8 } };
    for (std::size_t i = 1; i < records; ++i)
        entries.push_back({ .name = std::to_string(i), .data = Bytes(1 << 20, 0), .method = 8, .offset_override = 0 });
    return build_zip(entries);
}

TEST(ZipReader, RefusesOverlappingEntries)
{
    Bytes data = words(5000, 11);
    Bytes two_point_at_one = build_zip({ { .name = "a", .data = data, .method = 8 },
        { .name = "b", .data = data, .method = 8, .offset_override = 0 } });
    // "b" claims to start inside the data of "a", where its bytes happen to form a local header.
    Bytes inner = build_zip({ { .name = "b", .data = to_bytes("x") } });
    // A local header is 30 bytes, the name "b" is one and the stored "x" is one, which makes 32: a
    // complete entry without its directory record.
    Bytes outer_data(inner.begin(), inner.begin() + 32); // b's local header and its byte
    // "a" is stored, so outer_data stands in the archive unchanged. Its own header and name take
    // 30 + 1 bytes, so offset 31 is exactly where the inner header begins. The signature there is
    // genuine, and only comparing the ranges of the entries reveals the overlap.
    Bytes header_inside = build_zip(
        { { .name = "a", .data = outer_data }, { .name = "b", .data = to_bytes("x"), .offset_override = 31 } });
    // "a" says its compressed data runs on into the central directory.
    Bytes into_directory = build_zip({ { .name = "a", .data = data, .method = 8 } });
    // Start of the only central record: back over the 22-byte end record and a record of 46 bytes
    // plus a one-byte name. This holds only for a single entry with no extra field and no comment.
    std::size_t central = into_directory.size() - 22 - (46 + 1);
    // Ten more than the real packed size, so the claimed data ends ten bytes inside the central
    // directory.
    std::uint32_t packed = static_cast<std::uint32_t>(raw_deflate(data).size()) + 10;
    // Writes the compressed size at offset 20 of the record, lowest byte first. The local header
    // keeps the true size.
    for (int k = 0; k < 4; ++k)
        into_directory[central + 20 + k] = static_cast<std::uint8_t>(packed >> (8 * k));

    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        { "two records, one entry", two_point_at_one,
            "zip: refusing an archive whose entries \"a\" and \"b\" overlap" },
        { "a header inside another entry's data", header_inside,
            "zip: refusing an archive whose entries \"a\" and \"b\" overlap" },
        { "data into the directory", into_directory,
            "zip: refusing an archive whose entry \"a\" overlaps the central directory" },
        { "a hundred records, one entry", shared_entry_bomb(100), "zip: refusing an archive whose entries" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto archive = open_memory(c.bytes);
        ASSERT_FALSE(archive.ok());
        // Compares only the beginning of the message. For the hundred records the expected text
        // stops before the names, which leaves open which pair is reported.
        EXPECT_EQ(archive.error().substr(0, std::string(c.error).size()), c.error);
    }

    // Entries side by side, the last one ending where the directory begins, are fine.
    Bytes adjacent = build_zip(
        { { .name = "a", .data = data }, { .name = "b", .data = data, .method = 8 }, { .name = "c/", .data = {} } });
    // The directory entry "c/" has no data, so its range is only a header and a name. The range
    // check has to accept ranges that touch.
    auto fine = open_memory(adjacent);
    ASSERT_TRUE(fine.ok()) << fine.error();
    EXPECT_EQ(*read_entry(*fine, 1), data);
}

TEST(ZipReader, RefusesBrokenEntries)
{
    Bytes data = words(50'000, 5);
    Bytes deflated = raw_deflate(data);
    // Half of a valid stream: everything in it decodes, but the final block never arrives, which
    // must read as truncated and not as the end.
    Bytes cut(deflated.begin(), deflated.begin() + static_cast<std::ptrdiff_t>(deflated.size() / 2));
    Bytes garbage = noise(2000, 4);
    // ZIP puts a small header before LZMA data: two version bytes, the length of the properties
    // (5, little-endian), then the five property bytes. This one is well formed, so the failure
    // comes from the noise that follows it.
    Bytes lzma_garbage = { 9, 4, 5, 0, 0x5d, 0, 0, 0x80, 0 };
    lzma_garbage.insert(lzma_garbage.end(), garbage.begin(), garbage.end());
    // The same header with 0xFF as the first property byte. LZMA allows values up to 224 there, so
    // the decoder can't be set up.
    Bytes lzma_bad_properties = { 9, 4, 5, 0, 0xFF, 0, 0, 0x80, 0, 0, 0 };
    struct Case {
        const char* what;
        // A given packed goes into the archive as the compressed bytes, while crc, declared_size
        // and offset_override make the records disagree with the data. The data has 50'000 bytes,
        // so a declared 49'999 is too small by a single byte and 60'000 is more than the stream
        // delivers.
        BuildEntry entry;
        const char* error_part;
        // True where the headers already show the fault, so that open_entry must refuse. False
        // where it appears only as data is decoded. An LZMA header of two bytes fails at opening,
        // while bad property bytes fail at the first read.
        bool open_fails;
    } cases[] = {
        { "traditional encryption", { .name = "e", .data = data, .flags = 1 }, "is encrypted", true },
        { "AES", { .name = "e", .data = data, .method = 99, .packed = data, .flags = 1 }, "is encrypted", true },
        { "unknown method", { .name = "u", .data = data, .method = 7, .packed = data }, "method 7", true },
        { "header not where the directory says", { .name = "m", .data = data, .offset_override = 3 },
            "no local file header", true },
        { "offset past the end", { .name = "m", .data = data, .offset_override = 1u << 30 }, "no local file header",
            true },
        { "bad crc", { .name = "c", .data = data, .method = 8, .crc = 0xDEADBEEF }, "CRC-32 mismatch", false },
        { "bad crc stored", { .name = "c", .data = data, .crc = 1 }, "CRC-32 mismatch", false },
        { "truncated deflate", { .name = "t", .data = data, .method = 8, .packed = cut }, "truncated", false },
        { "garbage deflate", { .name = "g", .data = data, .method = 8, .packed = garbage }, "cannot decompress",
            false },
        { "garbage zstd", { .name = "g", .data = data, .method = 93, .packed = garbage }, "Zstandard", false },
        { "garbage xz", { .name = "g", .data = data, .method = 95, .packed = garbage }, "XZ", false },
        { "garbage lzma", { .name = "g", .data = data, .method = 14, .packed = lzma_garbage }, "LZMA", false },
        { "bad lzma properties", { .name = "g", .data = data, .method = 14, .packed = lzma_bad_properties }, "LZMA",
            false },
        { "short lzma header", { .name = "g", .data = data, .method = 14, .packed = Bytes { 9, 4 } }, "truncated",
            true },
        { "garbage bzip2", { .name = "g", .data = data, .method = 12, .packed = garbage }, "bzip2", false },
        { "bomb: deflate beyond declared size", { .name = "b", .data = data, .method = 8, .declared_size = 1000 },
            "more data than its declared size", false },
        { "bomb: zstd beyond declared size", { .name = "b", .data = data, .method = 93, .declared_size = 49'999 },
            "more data than its declared size", false },
        { "shorter than declared", { .name = "s", .data = data, .method = 8, .declared_size = 60'000 },
            "before its declared size", false },
        { "stored sizes differ", { .name = "s", .data = data, .declared_size = 10 },
            "different packed and unpacked sizes", true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes zip = build_zip({ c.entry });
        auto archive = open_memory(zip);
        // A fault in one entry must not keep the archive from opening.
        ASSERT_TRUE(archive.ok()) << archive.error();
        // Opened separately from read_entry to pin down the stage of the failure; read_entry below
        // starts again with a reader of its own and supplies the error text.
        auto opened = archive->open_entry(0);
        EXPECT_EQ(!opened.ok(), c.open_fails);
        auto read = read_entry(*archive, 0);
        ASSERT_FALSE(read.ok());
        EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
    }
}

TEST(ZipReader, CompressedDataCutByTheArchiveEnd)
{
    // The directory promises more compressed data than the file holds: opening the entry must
    // fail instead of reading beyond the archive.
    Bytes data = words(10'000, 8);
    Bytes zip = build_zip({ { .name = "a", .data = data, .method = 8 } });
    // Make the compressed size huge in the central record (offset 20 of the record).
    std::size_t central = zip.size() - 22 - (46 + 1);
    // Little-endian 0x7FFFFFFF, about 2 GiB. It stays clear of 0xFFFFFFFF, which would mean that
    // the real size is in a ZIP64 field.
    zip[central + 20] = 0xFF;
    zip[central + 21] = 0xFF;
    zip[central + 22] = 0xFF;
    zip[central + 23] = 0x7F;
    auto archive = open_memory(zip);
    // Opening succeeds even so: a size that runs past the end of the file is reported by
    // open_entry, unlike the ten-byte overrun in RefusesOverlappingEntries, which open refuses.
    ASSERT_TRUE(archive.ok()) << archive.error();
    auto opened = archive->open_entry(0);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().find("runs past the end"), std::string::npos) << opened.error();
}

TEST(ZipReader, CorruptedArchivesFailCleanly)
{
    // Random damage anywhere (directory, headers, compressed data) must end in an error text or
    // in data, never in a read outside the archive; the sanitizer build checks the "never".
    Bytes text = words(3000, 30);
    // One entry for each of five methods and one with a unicode path field, so the damage can land
    // in any of these decoders and in the extra field parser.
    Bytes original = build_zip({ { .name = "s", .data = text }, { .name = "d", .data = text, .method = 8 },
        { .name = "b", .data = text, .method = 12 }, { .name = "z", .data = text, .method = 93 },
        { .name = "x", .data = text, .method = 95 },
        { .name = "n", .data = text, .central_extra = unicode_path_extra("n", "N") } });
    // A fixed seed gives the same damage on every run, so a failing round can be repeated. It must
    // not be zero, because this xorshift would then return zero forever.
    std::uint32_t state = 12345;
    auto random = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int readable = 0;
    for (int round = 0; round < 1500; ++round) {
        Bytes damaged = original;
        // One to four changed bytes. Each is XORed with a value from 1 to 255, never 0, so a
        // single change always has an effect; two on the same position may cancel out.
        int flips = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
        // Every tenth round also cuts the archive, to anything from 0 bytes to one less than its
        // full size.
        if (round % 10 == 0)
            damaged.resize(random() % damaged.size());
        auto archive = zip::Archive::open(std::make_unique<zip::MemorySource>(damaged));
        if (!archive.ok())
            continue;
        for (std::size_t i = 0; i < archive->entry_count(); ++i) {
            // Pieces of 1000 bytes spread each 3000-byte entry over several reads, so damage can
            // also show up after a first read has succeeded.
            auto got = read_entry(*archive, i, 1000);
            if (got.ok()) {
                // Only the size is compared: a read that succeeds must deliver as many bytes as
                // the entry declares.
                EXPECT_EQ(got->size(), archive->entry(i).uncompressed_size);
                ++readable;
            } else {
                // rfind with position 0 looks only at the start, so this asks whether the message
                // begins with "zip: ".
                EXPECT_EQ(got.error().rfind("zip: ", 0), 0u) << got.error();
            }
        }
    }
    // Without this the test would also pass if every damaged archive were refused and no entry
    // were ever read.
    EXPECT_GT(readable, 0);
}
