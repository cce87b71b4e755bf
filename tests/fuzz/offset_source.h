// Bytes behind offsets only, as a file is: the decoders then read ahead in blocks instead of
// viewing the bytes in place. Reading past the end fails with the memory source's own text, so
// the two readings of one input can be compared error for error.
#pragma once

#include "formats/zip/source.h"

#include <cstring>
#include <span>

class OffsetSource final : public zip::ByteSource {
public:
    explicit OffsetSource(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    std::uint64_t size() const override { return m_bytes.size(); }
    base::Result<void> read_exact(std::uint64_t offset, std::span<std::uint8_t> dst) const override
    {
        if (offset > m_bytes.size() || dst.size() > m_bytes.size() - offset)
            return base::err("zip: unexpected end of archive");
        if (!dst.empty())
            std::memcpy(dst.data(), m_bytes.data() + offset, dst.size());
        return {};
    }

private:
    std::span<const std::uint8_t> m_bytes;
};
