#include "formats/zip/entry_reader.h"

#include <zlib.h>

namespace zip {

EntryReader::EntryReader(std::string name, std::uint64_t declared_size, std::uint32_t declared_crc,
    std::unique_ptr<CompressedInput> input, std::unique_ptr<Decoder> decoder)
    : m_name(std::move(name))
    , m_declared_size(declared_size)
    , m_declared_crc(declared_crc)
    , m_input(std::move(input))
    , m_decoder(std::move(decoder))
{
}

EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

base::Result<std::size_t> EntryReader::read(std::span<std::uint8_t> out)
{
    if (m_finished || out.empty())
        return std::size_t { 0 };
    auto quoted = "\"" + m_name + "\"";
    // Never ask the decoder for more than the entry declares, plus one byte to notice an entry
    // that goes on beyond it (an archive bomb lying about its size).
    std::uint64_t remaining = m_declared_size - m_produced;
    std::size_t request = remaining < out.size() ? static_cast<std::size_t>(remaining) + 1 : out.size();
    std::uint8_t probe = 0;
    std::span<std::uint8_t> target = remaining == 0 ? std::span<std::uint8_t>(&probe, 1)
                                                    : out.first(std::min(request, out.size()));

    auto produced = m_decoder->read(target);
    if (!produced.ok())
        return base::err("zip: cannot decompress entry " + quoted + ": " + produced.error());
    std::size_t n = produced.value();
    if (n == 0) {
        if (m_produced != m_declared_size)
            return base::err("zip: entry " + quoted + " ends before its declared size");
        if (m_crc != m_declared_crc)
            return base::err("zip: CRC-32 mismatch in entry " + quoted);
        m_finished = true;
        return std::size_t { 0 };
    }
    if (n > remaining)
        return base::err("zip: entry " + quoted + " holds more data than its declared size");
    m_produced += n;
    m_crc = static_cast<std::uint32_t>(::crc32_z(m_crc, target.data(), n));
    return n;
}

}
