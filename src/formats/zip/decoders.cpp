// Adapters from the compression libraries to Decoder: zlib (raw deflate), libbz2, liblzma (LZMA
// with the zip properties header, and XZ) and libzstd.
#include "formats/zip/archive.h"
#include "formats/zip/decoder.h"

#include <bzlib.h>
#include <cstring>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace zip {

namespace {

// Block size for sources that are not in memory. CompressedInput allocates a buffer of this size
// on the first fetch and reuses it.
constexpr std::size_t k_read_ahead = 64 * 1024;
// liblzma's own decoders allocate what the stream's header asks for; a hostile header may not
// make us reserve more than this. Real LZMA and XZ archives stay far below it.
constexpr std::uint64_t k_lzma_memory_limit = 1ull << 30;
// The library interfaces count in 32-bit units.
constexpr std::size_t k_max_chunk = 1u << 30;

// Has neither the "zip: " prefix nor the entry's name, as the Decoder contract asks; open_entry
// puts both in front when setting up a decoder fails.
base::Error truncated() { return base::err("compressed data is truncated"); }

// Passes the bytes through unchanged. It needs no end marker: the end of the input is the end of
// the data.
class StoredDecoder final : public Decoder {
public:
    explicit StoredDecoder(CompressedInput& input)
        : m_input(input)
    {
    }
    base::Result<std::size_t> read(std::span<std::uint8_t> out) override
    {
        auto in = TRY(m_input.available());
        std::size_t n = std::min(in.size(), out.size());
        // An empty span may have a null pointer, which memcpy does not allow even for a length of
        // 0. In that case n is 0, which tells the caller that the entry has ended.
        if (n > 0)
            std::memcpy(out.data(), in.data(), n);
        m_input.consume(n);
        return n;
    }

private:
    CompressedInput& m_input;
};

// Raw deflate through zlib. zlib's internal state points back to m_stream, so the object must stay
// at one address after init(); make_decoder therefore creates it on the heap first.
class InflateDecoder final : public Decoder {
public:
    explicit InflateDecoder(CompressedInput& input)
        : m_input(input)
    {
    }
    ~InflateDecoder() override
    {
        // inflateEnd is meant for a stream that was set up, so a failed init() must not lead to
        // it.
        if (m_initialised)
            inflateEnd(&m_stream);
    }
    base::Result<void> init()
    {
        // Negative window bits select raw deflate without a zlib header or checksum, which is the
        // form zip stores. MAX_WBITS is 15, for a 32 KiB window.
        if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
            return base::err("cannot set up the deflate decoder");
        m_initialised = true;
        return {};
    }
    base::Result<std::size_t> read(std::span<std::uint8_t> out) override
    {
        // avail_out is a 32-bit count, so a larger buffer is filled in part and the caller reads
        // again.
        std::size_t want = std::min(out.size(), k_max_chunk);
        m_stream.next_out = out.data();
        m_stream.avail_out = static_cast<uInt>(want);
        // Repeats until there is at least one byte of output, because returning 0 would mean the
        // end of the stream. A call may take in data, such as a block header, without producing
        // any.
        while (!m_ended && m_stream.avail_out == want) {
            auto in = TRY(m_input.available());
            // A source in memory offers the whole rest of the entry at once, which may exceed 32
            // bits. What is not given now stays pending for the next round.
            std::size_t given = std::min(in.size(), k_max_chunk);
            m_stream.next_in = const_cast<Bytef*>(in.data());
            m_stream.avail_in = static_cast<uInt>(given);
            int rc = inflate(&m_stream, Z_NO_FLUSH);
            // avail_in is what zlib left unused: of 65536 bytes given with 100 left, 65436 are
            // consumed. This happens before the result is examined, so the input position is right
            // on every path.
            m_input.consume(given - m_stream.avail_in);
            if (rc == Z_STREAM_END) {
                // Output from this last call is still returned; the next read skips the loop and
                // returns 0. Input after the end of the stream is not looked at.
                m_ended = true;
            } else if (rc == Z_BUF_ERROR) {
                // Z_BUF_ERROR only says that no progress was possible. It means truncation when
                // there was no input to give, as available() is empty only at the end of the
                // entry's data.
                if (given == 0)
                    return truncated();
            } else if (rc != Z_OK) {
                return base::err(
                    std::string("invalid deflate data") + (m_stream.msg ? std::string(" (") + m_stream.msg + ")" : ""));
            }
        }
        return want - m_stream.avail_out;
    }

private:
    CompressedInput& m_input;
    // Zero-initialised, so that zlib uses its default allocators and sees no input during setup.
    z_stream m_stream {};
    bool m_initialised = false;
    bool m_ended = false;
};

// Follows the same pattern as InflateDecoder, including the fixed address: libbz2's state also
// points back to m_stream.
class Bzip2Decoder final : public Decoder {
public:
    explicit Bzip2Decoder(CompressedInput& input)
        : m_input(input)
    {
    }
    ~Bzip2Decoder() override
    {
        if (m_initialised)
            BZ2_bzDecompressEnd(&m_stream);
    }
    base::Result<void> init()
    {
        // The two zeros turn off diagnostic output and choose the normal algorithm over the slower
        // one that saves memory.
        if (BZ2_bzDecompressInit(&m_stream, 0, 0) != BZ_OK)
            return base::err("cannot set up the bzip2 decoder");
        m_initialised = true;
        return {};
    }
    base::Result<std::size_t> read(std::span<std::uint8_t> out) override
    {
        std::size_t want = std::min(out.size(), k_max_chunk);
        m_stream.next_out = reinterpret_cast<char*>(out.data());
        m_stream.avail_out = static_cast<unsigned>(want);
        // Goes on until a byte has been produced or the stream has ended, so that 0 keeps its
        // meaning as the end.
        while (!m_ended && m_stream.avail_out == want) {
            auto in = TRY(m_input.available());
            std::size_t given = std::min(in.size(), k_max_chunk);
            m_stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
            m_stream.avail_in = static_cast<unsigned>(given);
            int rc = BZ2_bzDecompress(&m_stream);
            std::size_t used = given - m_stream.avail_in;
            m_input.consume(used);
            // Unlike zlib, libbz2 returns BZ_OK even when it could do nothing. Truncation is
            // therefore recognised by a call that had no input and gave no output.
            if (rc == BZ_STREAM_END)
                m_ended = true;
            else if (rc != BZ_OK)
                return base::err("invalid bzip2 data (" + std::to_string(rc) + ")");
            else if (given == 0 && m_stream.avail_out == want)
                return truncated();
        }
        return want - m_stream.avail_out;
    }

private:
    CompressedInput& m_input;
    bz_stream m_stream {};
    bool m_initialised = false;
    bool m_ended = false;
};

// LZMA in zip: a 4-byte header (version, properties size) and the 5 properties bytes, then the raw
// stream. liblzma's .lzma ("alone") decoder takes the same properties in a 13-byte header that also
// holds the unpacked size, so we hand it such a header built from the zip entry; the size is
// "unknown" when flag bit 1 says the stream ends with an end marker.
// XZ entries are complete .xz streams.
class LzmaDecoder final : public Decoder {
public:
    LzmaDecoder(CompressedInput& input, bool xz)
        : m_input(input)
        , m_xz(xz)
    {
    }
    // Needs no flag for a finished setup: lzma_end accepts a stream that still has its
    // LZMA_STREAM_INIT value.
    ~LzmaDecoder() override { lzma_end(&m_stream); }

    base::Result<void> init(std::uint64_t uncompressed_size, std::uint16_t flags)
    {
        // An .xz stream describes itself, so size and flags are not used. m_header_left stays 0,
        // and read() goes straight to the entry's data.
        if (m_xz) {
            if (lzma_stream_decoder(&m_stream, k_lzma_memory_limit, 0) != LZMA_OK)
                return base::err("cannot set up the XZ decoder");
            return {};
        }
        std::uint8_t zip_header[9];
        TRY(take(zip_header));
        // Bytes 0 and 1 are the version and are not examined; the little-endian properties size
        // follows at 2, and the properties themselves start at 4.
        std::uint16_t properties_size = static_cast<std::uint16_t>(zip_header[2] | (zip_header[3] << 8));
        if (properties_size != 5)
            return base::err("unexpected LZMA properties size " + std::to_string(properties_size));
        std::memcpy(m_alone_header, zip_header + 4, 5);
        // All ones is how the .lzma header says that the size is unknown; the decoder then relies
        // on the end marker.
        std::uint64_t size = (flags & 0x0002) ? ~std::uint64_t { 0 } : uncompressed_size;
        // The size goes into bytes 5 to 12, lowest byte first: 1000 (0x3E8) becomes E8 03 and six
        // zero bytes.
        for (int i = 0; i < 8; ++i)
            m_alone_header[5 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        m_header_left = sizeof m_alone_header;
        if (lzma_alone_decoder(&m_stream, k_lzma_memory_limit) != LZMA_OK)
            return base::err("cannot set up the LZMA decoder");
        return {};
    }

    base::Result<std::size_t> read(std::span<std::uint8_t> out) override
    {
        m_stream.next_out = out.data();
        m_stream.avail_out = out.size();
        while (!m_ended && m_stream.avail_out == out.size()) {
            // The built header goes first; liblzma takes it in along with the first output.
            bool header = m_header_left > 0;
            // Takes the part of the built header that liblzma has not used yet, so a partial
            // uptake continues at the right byte. The entry's own data is not touched until
            // m_header_left is 0.
            std::span<const std::uint8_t> in = header
                ? std::span<const std::uint8_t>(m_alone_header).last(m_header_left)
                : TRY(m_input.available());
            m_stream.next_in = in.data();
            m_stream.avail_in = in.size();
            // LZMA_FINISH tells liblzma that no more input will come. Once chosen it stays chosen,
            // as liblzma requires, because an exhausted input remains empty.
            lzma_ret rc = lzma_code(&m_stream, in.empty() ? LZMA_FINISH : LZMA_RUN);
            // The bytes used are charged to where they came from; charging header bytes to m_input
            // would skip compressed data.
            std::size_t used = in.size() - m_stream.avail_in;
            if (header)
                m_header_left -= used;
            else
                m_input.consume(used);
            // liblzma lets one call without progress pass as LZMA_OK and reports LZMA_BUF_ERROR on
            // the next, so a truncated stream may take another round. With input at hand,
            // LZMA_BUF_ERROR is not fatal and the loop goes on.
            if (rc == LZMA_STREAM_END)
                m_ended = true;
            else if (rc == LZMA_BUF_ERROR && in.empty())
                return truncated();
            else if (rc == LZMA_MEMLIMIT_ERROR)
                return base::err("the stream asks for more memory than allowed");
            else if (rc != LZMA_OK && rc != LZMA_BUF_ERROR)
                return base::err(
                    std::string(m_xz ? "invalid XZ data" : "invalid LZMA data") + " (" + std::to_string(rc) + ")");
        }
        return out.size() - m_stream.avail_out;
    }

private:
    // Reads the zip LZMA header, which may straddle read-ahead blocks.
    base::Result<void> take(std::span<std::uint8_t> dst)
    {
        // Copies piece by piece: if a block offers 4 of the 9 bytes, they are consumed and the
        // next available() supplies the other 5.
        std::size_t done = 0;
        while (done < dst.size()) {
            auto in = TRY(m_input.available());
            if (in.empty())
                return truncated();
            std::size_t n = std::min(in.size(), dst.size() - done);
            std::memcpy(dst.data() + done, in.data(), n);
            m_input.consume(n);
            done += n;
        }
        return {};
    }

    CompressedInput& m_input;
    bool m_xz;
    // A member and not a local of init(), because read() feeds it to liblzma later.
    std::uint8_t m_alone_header[13] {};
    std::size_t m_header_left = 0;
    lzma_stream m_stream = LZMA_STREAM_INIT;
    bool m_ended = false;
};

// Unlike the other library adapters, this one ends with the input and not with the first
// end-of-stream result, so several frames in a row decode as one stream.
class ZstdDecoder final : public Decoder {
public:
    explicit ZstdDecoder(CompressedInput& input)
        : m_input(input)
    {
    }
    // ZSTD_freeDStream accepts null, so this also works when init() failed or never ran.
    ~ZstdDecoder() override { ZSTD_freeDStream(m_stream); }
    base::Result<void> init()
    {
        m_stream = ZSTD_createDStream();
        if (!m_stream)
            return base::err("cannot set up the Zstandard decoder");
        return {};
    }
    base::Result<std::size_t> read(std::span<std::uint8_t> out) override
    {
        ZSTD_outBuffer output { out.data(), out.size(), 0 };
        while (!m_ended && output.pos == 0) {
            auto in = TRY(m_input.available());
            if (in.empty()) {
                // The input is used up exactly at a frame boundary, which is the proper end.
                if (m_frame_complete) {
                    m_ended = true;
                    break;
                }
                // The decoder may still hold decoded bytes of the last block.
                ZSTD_inBuffer none { nullptr, 0, 0 };
                // Calls with no input to flush what the decoder still holds. If this gives no
                // bytes and does not complete the frame, the rest of the frame is missing.
                std::size_t rc = ZSTD_decompressStream(m_stream, &output, &none);
                if (ZSTD_isError(rc))
                    return base::err(std::string("invalid Zstandard data (") + ZSTD_getErrorName(rc) + ")");
                m_frame_complete = rc == 0;
                if (output.pos == 0 && !m_frame_complete)
                    return truncated();
                // Back to the loop condition: new output ends the loop and is returned, while a
                // frame completed without output reaches the end branch on the next round.
                continue;
            }
            ZSTD_inBuffer input { in.data(), in.size(), 0 };
            std::size_t rc = ZSTD_decompressStream(m_stream, &output, &input);
            m_input.consume(input.pos);
            if (ZSTD_isError(rc))
                return base::err(std::string("invalid Zstandard data (") + ZSTD_getErrorName(rc) + ")");
            // 0 means a frame has been decoded and flushed entirely; another frame may follow.
            m_frame_complete = rc == 0;
        }
        return output.pos;
    }

private:
    CompressedInput& m_input;
    ZSTD_DStream* m_stream = nullptr;
    // Starts as false, so an entry without any compressed bytes is reported as truncated and not
    // as empty.
    bool m_frame_complete = false;
    bool m_ended = false;
};

}

// Reads nothing yet. The window must lie inside the source, which open_entry checks before
// creating the input.
CompressedInput::CompressedInput(const ByteSource& source, std::uint64_t start, std::uint64_t length)
    : m_source(source)
    , m_next(start)
    , m_remaining(length)
{
}

base::Result<std::span<const std::uint8_t>> CompressedInput::available()
{
    // Hands out the unconsumed rest before fetching more, so a decoder that used part of a block
    // gets the remainder next. With nothing left to fetch, the result is the empty span.
    if (!m_pending.empty() || m_remaining == 0)
        return m_pending;
    if (auto memory = m_source.memory()) {
        // The whole window is handed out in one span and nothing is copied; m_remaining drops to
        // 0, so there is no second fetch.
        m_pending = memory->subspan(m_next, m_remaining);
        m_next += m_remaining;
        m_remaining = 0;
        return m_pending;
    }
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, k_read_ahead));
    m_buffer.resize(k_read_ahead);
    // The position moves on only after the read has succeeded, so a failed read leaves it at the
    // same block.
    TRY(m_source.read_exact(m_next, std::span(m_buffer).first(n)));
    m_next += n;
    m_remaining -= n;
    m_pending = std::span<const std::uint8_t>(m_buffer).first(n);
    return m_pending;
}

// `n` must not exceed the size of the pending span; subspan does not check it.
void CompressedInput::consume(std::size_t n) { m_pending = m_pending.subspan(n); }

// Where a decoder has an init(), it runs after the object is on the heap, and a failure there
// destroys the object and returns the error.
base::Result<std::unique_ptr<Decoder>> make_decoder(std::uint16_t method, CompressedInput& input,
    std::uint64_t uncompressed_size, std::uint16_t flags)
{
    switch (method) {
    case Stored:
        return std::unique_ptr<Decoder>(std::make_unique<StoredDecoder>(input));
    case Deflate: {
        auto decoder = std::make_unique<InflateDecoder>(input);
        TRY(decoder->init());
        return std::unique_ptr<Decoder>(std::move(decoder));
    }
    case Deflate64:
        return make_deflate64_decoder(input);
    case Bzip2: {
        auto decoder = std::make_unique<Bzip2Decoder>(input);
        TRY(decoder->init());
        return std::unique_ptr<Decoder>(std::move(decoder));
    }
    case Lzma:
    case Xz: {
        // One class serves both methods; the flag chooses between a self-describing .xz stream and
        // the zip LZMA header.
        auto decoder = std::make_unique<LzmaDecoder>(input, method == Xz);
        TRY(decoder->init(uncompressed_size, flags));
        return std::unique_ptr<Decoder>(std::move(decoder));
    }
    case Zstandard: {
        auto decoder = std::make_unique<ZstdDecoder>(input);
        TRY(decoder->init());
        return std::unique_ptr<Decoder>(std::move(decoder));
    }
    // open_entry turns unsupported methods away earlier, so this answers callers that did not ask
    // is_supported_method.
    default:
        return base::err("compression method " + std::to_string(method) + " is not supported");
    }
}

}
