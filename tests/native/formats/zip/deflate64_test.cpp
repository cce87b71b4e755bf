// The hand-written Deflate64 decoder, on streams built bit by bit (no Deflate64 encoder is at hand)
// and on ordinary deflate streams, whose codes it shares.
#include "formats/zip/archive.h"
#include "support/zip_builder.h"

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

class BitWriter {
public:
    void bits(std::uint32_t value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    // Huffman codes go most significant bit first.
    void code(std::uint32_t value, unsigned length)
    {
        for (unsigned i = length; i-- > 0;)
            bit((value >> i) & 1);
    }
    void align()
    {
        while (m_count != 0)
            bit(0);
    }
    void byte(std::uint8_t b) { bits(b, 8); }
    Bytes take()
    {
        align();
        return std::move(m_out);
    }

private:
    void bit(unsigned b)
    {
        if (m_count == 0)
            m_out.push_back(0);
        m_out.back() |= static_cast<std::uint8_t>(b << m_count);
        m_count = (m_count + 1) % 8;
    }
    Bytes m_out;
    unsigned m_count = 0;
};

void fixed_literal(BitWriter& w, unsigned symbol)
{
    if (symbol < 144)
        w.code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.code(symbol - 256, 7);
    else
        w.code(0xC0 + symbol - 280, 8);
}

// A match in a fixed block: length symbol and extra bits, distance symbol and extra bits.
void fixed_match(BitWriter& w, unsigned length_symbol, std::uint32_t length_extra, unsigned length_bits,
    unsigned distance_symbol, std::uint32_t distance_extra, unsigned distance_bits)
{
    fixed_literal(w, length_symbol);
    w.bits(length_extra, length_bits);
    w.code(distance_symbol, 5);
    w.bits(distance_extra, distance_bits);
}

void copy_match(Bytes& out, std::size_t length, std::size_t distance)
{
    for (std::size_t i = 0; i < length; ++i)
        out.push_back(out[out.size() - distance]);
}

// A stored block of 60000 bytes, then a fixed block whose matches need the 64 KiB window, the
// two new distance codes and the new meaning of length code 285.
std::pair<Bytes, Bytes> window_stream()
{
    Bytes stored = noise(60'000, 21);
    BitWriter w;
    w.bits(0, 1);
    w.bits(0, 2);
    w.align();
    w.bits(60'000, 16);
    w.bits(~60'000u & 0xFFFF, 16);
    for (auto b : stored)
        w.byte(b);
    w.bits(1, 1);
    w.bits(1, 2);
    fixed_literal(w, 'X');
    fixed_literal(w, 'Y');
    fixed_match(w, 285, 300 - 3, 16, 31, 60'002 - 49'153, 14);  // length 300, distance 60002
    fixed_match(w, 285, 1000 - 3, 16, 30, 40'000 - 32'769, 14); // length 1000, distance 40000
    fixed_match(w, 284, 31, 5, 0, 0, 0);                        // length 258 through code 284
    fixed_literal(w, 256);

    Bytes expected = stored;
    expected.push_back('X');
    expected.push_back('Y');
    copy_match(expected, 300, 60'002);
    copy_match(expected, 1000, 40'000);
    copy_match(expected, 258, 1);
    return { w.take(), expected };
}

base::Result<Bytes> inflate64(const Bytes& packed, std::uint64_t size, std::size_t piece = 8192)
{
    Bytes zip = build_zip({ { .name = "d64", .data = Bytes(size), .method = 9, .packed = packed, .crc = 0 } });
    auto archive = TRY(zip::Archive::open(std::make_unique<zip::MemorySource>(zip)));
    auto reader = TRY(archive.open_entry(0));
    Bytes out, buffer(piece);
    for (;;) {
        auto n = reader.read(buffer);
        if (!n.ok()) {
            // The CRC was left 0 on purpose: hand back what was decoded when only the CRC differs.
            if (n.error().find("CRC-32") != std::string::npos)
                return out;
            return n.release_error();
        }
        if (*n == 0)
            return out;
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

}

TEST(Deflate64, LargeWindowAndNewCodes)
{
    auto [packed, expected] = window_stream();
    for (std::size_t piece : { std::size_t { 1 }, std::size_t { 1000 }, std::size_t { 8192 } }) {
        auto got = inflate64(packed, expected.size(), piece);
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_TRUE(*got == expected) << "piece " << piece;
    }
    // Through the whole reader, with the right CRC, from a file-sized archive in memory.
    Bytes zip = build_zip({ { .name = "w", .data = expected, .method = 9, .packed = packed } });
    auto archive = zip::Archive::open(std::make_unique<zip::MemorySource>(zip));
    ASSERT_TRUE(archive.ok());
    auto reader = archive->open_entry(0);
    ASSERT_TRUE(reader.ok()) << reader.error();
    Bytes buffer(expected.size() + 10);
    std::size_t total = 0;
    for (;;) {
        auto n = reader->read(std::span(buffer).subspan(total, std::min<std::size_t>(8192, buffer.size() - total)));
        ASSERT_TRUE(n.ok()) << n.error();
        if (*n == 0)
            break;
        total += *n;
    }
    EXPECT_EQ(total, expected.size());
}

TEST(Deflate64, DecodesDeflateStreamsWithoutLength258)
{
    // Dynamic and fixed Huffman blocks made by zlib; the word filler never repeats 258 bytes, so
    // length code 285 (whose meaning differs) does not occur.
    for (std::size_t size : { std::size_t { 10 }, std::size_t { 5'000 }, std::size_t { 400'000 } }) {
        Bytes data = words(size, static_cast<std::uint32_t>(size));
        auto got = inflate64(raw_deflate(data), data.size());
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_TRUE(*got == data) << size;
    }
}

TEST(Deflate64, RefusesBrokenStreams)
{
    BitWriter far;
    far.bits(1, 1);
    far.bits(1, 2);
    fixed_literal(far, 'a');
    fixed_match(far, 257, 0, 0, 4, 0, 1); // distance 5 with one byte written
    fixed_literal(far, 256);

    BitWriter type3;
    type3.bits(1, 1);
    type3.bits(3, 2);

    BitWriter bad_stored;
    bad_stored.bits(1, 1);
    bad_stored.bits(0, 2);
    bad_stored.align();
    bad_stored.bits(10, 16);
    bad_stored.bits(10, 16);

    auto [packed, expected] = window_stream();
    Bytes cut(packed.begin(), packed.begin() + 60'010);

    struct Case {
        const char* what;
        Bytes packed;
        const char* error_part;
    } cases[] = {
        { "distance beyond the output", far.take(), "too far back" },
        { "block type 3", type3.take(), "block type 3" },
        { "stored length complement", bad_stored.take(), "stored block length" },
        { "cut in the middle", cut, "truncated" },
        { "empty", {}, "truncated" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = inflate64(c.packed, 100'000);
        ASSERT_FALSE(got.ok());
        EXPECT_NE(got.error().find(c.error_part), std::string::npos) << got.error();
    }
}
