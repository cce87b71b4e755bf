// Decoders of the compression methods, pulling compressed bytes from a CompressedInput.
// Thread-safety: one thread at a time.
#pragma once

#include "base/result.h"
#include "formats/zip/source.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zip {

// The compressed data of one entry: a window of the archive, read ahead in blocks (or viewed in
// place when the archive lies in memory).
class CompressedInput {
public:
    CompressedInput(const ByteSource& source, std::uint64_t start, std::uint64_t length);

    // Unconsumed bytes; refilled from the archive when empty. Empty only when the entry's compressed
    // data has been consumed entirely. The span stays valid until the next call.
    [[nodiscard]] base::Result<std::span<const std::uint8_t>> available();
    // Marks the first `n` bytes of the last available() span as used.
    void consume(std::size_t n);
    bool exhausted() const { return m_pending.empty() && m_remaining == 0; }

private:
    const ByteSource& m_source;
    std::uint64_t m_next;      // archive offset of the first byte not yet fetched
    std::uint64_t m_remaining; // bytes not yet fetched
    std::vector<std::uint8_t> m_buffer;
    std::span<const std::uint8_t> m_pending;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Writes up to out.size() (> 0) decompressed bytes; 0 means the compressed stream ended
    // properly. Error text: what is wrong with the compressed data, without the entry's name.
    [[nodiscard]] virtual base::Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
};

// A decoder for `method` (one of the supported methods) reading from `input`, which must outlive it.
// `uncompressed_size` and `flags` are needed by LZMA, whose zip form relies on them.
[[nodiscard]] base::Result<std::unique_ptr<Decoder>> make_decoder(std::uint16_t method, CompressedInput& input,
    std::uint64_t uncompressed_size, std::uint16_t flags);

// The hand-written Deflate64 decoder (see deflate64.cpp).
std::unique_ptr<Decoder> make_deflate64_decoder(CompressedInput& input);

}
