// The decompressed bytes of one zip entry, as a stream that checks the entry's declared size and
// CRC-32. Made by Archive::open_entry. Thread-safety: one thread at a time.
#pragma once

#include "base/result.h"
#include "formats/zip/decoder.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace zip {

class EntryReader {
public:
    EntryReader(std::string name, std::uint64_t declared_size, std::uint32_t declared_crc,
        std::unique_ptr<CompressedInput> input, std::unique_ptr<Decoder> decoder);
    EntryReader(EntryReader&&) noexcept;
    EntryReader& operator=(EntryReader&&) noexcept;
    ~EntryReader();

    // Reads up to out.size() (> 0) decompressed bytes. 0 means the entry ended and its size and
    // CRC-32 matched the directory. Errors: damaged or truncated compressed data, more or fewer
    // bytes than declared, a CRC-32 mismatch (reported once the data has ended, after every byte
    // has been handed out).
    [[nodiscard]] base::Result<std::size_t> read(std::span<std::uint8_t> out);

private:
    std::string m_name;
    std::uint64_t m_declared_size;
    std::uint32_t m_declared_crc;
    std::unique_ptr<CompressedInput> m_input;
    std::unique_ptr<Decoder> m_decoder;
    std::uint64_t m_produced = 0;
    std::uint32_t m_crc = 0;
    bool m_finished = false;
};

}
