// Deflate64 ("enhanced deflate", zip method 9) decoder.
//
// Written by hand because none of the libraries available to us decodes it: zlib's inflate is
// built for a 32 KiB window and gives length code 285 a fixed meaning (its contrib/infback9, which
// would do it, is neither part of the library nor packaged by Debian), and no other Debian package
// offers a Deflate64 decoder. Deflate64 is deflate (RFC 1951) with three changes: a 64 KiB
// window, distance codes 30 and 31 (bases 32769 and 49153, 14 extra bits each), and length code
// 285 meaning 3 plus 16 extra bits instead of 258.
//
// The decoder pulls compressed bytes itself and keeps its place between calls, so output can be
// taken in pieces of any size. Huffman codes are decoded through a full lookup table of the longest
// code length in use (at most 2^15 entries), built once per block.
#include "formats/zip/decoder.h"

#include <array>

namespace zip {

namespace {

constexpr std::uint32_t k_window_size = 1u << 16;
constexpr unsigned k_max_code_length = 15;

constexpr std::array<std::uint16_t, 29> k_length_base = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35,
    43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3 };
constexpr std::array<std::uint8_t, 29> k_length_extra = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4,
    4, 4, 4, 5, 5, 5, 5, 16 };
constexpr std::array<std::uint32_t, 32> k_distance_base = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153 };
constexpr std::array<std::uint8_t, 32> k_distance_extra = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8,
    9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14 };
constexpr std::array<std::uint8_t, 19> k_code_length_order = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2,
    14, 1, 15 };

// Entries hold (symbol << 4) | code length; 0 marks a bit pattern that no code uses.
struct HuffmanTable {
    std::vector<std::uint16_t> entries;
    unsigned max_length = 0;

    base::Result<void> build(std::span<const std::uint8_t> lengths)
    {
        std::array<unsigned, k_max_code_length + 1> count {};
        for (auto length : lengths)
            ++count[length];
        count[0] = 0;
        int left = 1;
        max_length = 0;
        for (unsigned length = 1; length <= k_max_code_length; ++length) {
            left = (left << 1) - static_cast<int>(count[length]);
            if (left < 0)
                return base::err("invalid Deflate64 data (over-subscribed Huffman code)");
            if (count[length] != 0)
                max_length = length;
        }
        entries.assign(std::size_t { 1 } << max_length, 0);
        std::array<unsigned, k_max_code_length + 2> next {};
        unsigned code = 0;
        for (unsigned length = 1; length <= k_max_code_length; ++length) {
            code = (code + count[length - 1]) << 1;
            next[length] = code;
        }
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            unsigned length = lengths[symbol];
            if (length == 0)
                continue;
            unsigned c = next[length]++;
            unsigned reversed = 0;
            for (unsigned i = 0; i < length; ++i)
                reversed |= ((c >> i) & 1u) << (length - 1 - i);
            for (std::size_t i = reversed; i < entries.size(); i += std::size_t { 1 } << length)
                entries[i] = static_cast<std::uint16_t>((symbol << 4) | length);
        }
        return {};
    }
};

class Deflate64Decoder final : public Decoder {
public:
    explicit Deflate64Decoder(CompressedInput& input)
        : m_input(input)
        , m_window(k_window_size)
    {
    }

    base::Result<std::size_t> read(std::span<std::uint8_t> out) override
    {
        std::size_t n = 0;
        while (n < out.size()) {
            if (m_copy_length > 0) {
                std::size_t k = std::min<std::size_t>(m_copy_length, out.size() - n);
                for (std::size_t i = 0; i < k; ++i)
                    out[n++] = put(m_window[(m_window_pos - m_copy_distance) & (k_window_size - 1)]);
                m_copy_length -= static_cast<std::uint32_t>(k);
                continue;
            }
            switch (m_state) {
            case State::Done:
                return n;
            case State::Header:
                TRY(read_block_header());
                break;
            case State::Stored:
                while (m_stored_left > 0 && n < out.size()) {
                    out[n++] = put(static_cast<std::uint8_t>(TRY(bits(8))));
                    --m_stored_left;
                }
                if (m_stored_left == 0)
                    m_state = State::Header;
                break;
            case State::Codes: {
                unsigned symbol = TRY(decode(*m_literals));
                if (symbol < 256) {
                    out[n++] = put(static_cast<std::uint8_t>(symbol));
                } else if (symbol == 256) {
                    m_state = State::Header;
                } else {
                    unsigned index = symbol - 257;
                    if (index >= k_length_base.size())
                        return base::err("invalid Deflate64 data (bad length code)");
                    std::uint32_t length = k_length_base[index] + TRY(bits(k_length_extra[index]));
                    unsigned distance_symbol = TRY(decode(*m_distances));
                    if (distance_symbol >= k_distance_base.size())
                        return base::err("invalid Deflate64 data (bad distance code)");
                    std::uint32_t distance = k_distance_base[distance_symbol]
                        + TRY(bits(k_distance_extra[distance_symbol]));
                    if (distance > m_total)
                        return base::err("invalid Deflate64 data (distance too far back)");
                    m_copy_length = length;
                    m_copy_distance = distance;
                }
                break;
            }
            }
        }
        return n;
    }

private:
    enum class State { Header, Stored, Codes, Done };

    std::uint8_t put(std::uint8_t byte)
    {
        m_window[m_window_pos] = byte;
        m_window_pos = (m_window_pos + 1) & (k_window_size - 1);
        ++m_total;
        return byte;
    }

    // Tops the bit buffer up to at least 57 bits, or as far as the input goes.
    base::Result<void> refill()
    {
        while (m_bit_count <= 56) {
            if (m_chunk.empty()) {
                if (m_input_done)
                    return {};
                auto in = TRY(m_input.available());
                if (in.empty()) {
                    m_input_done = true;
                    return {};
                }
                m_chunk = in;
                m_input.consume(in.size());
            }
            m_bit_buffer |= static_cast<std::uint64_t>(m_chunk[0]) << m_bit_count;
            m_chunk = m_chunk.subspan(1);
            m_bit_count += 8;
        }
        return {};
    }

    base::Result<std::uint32_t> bits(unsigned count)
    {
        if (count == 0)
            return std::uint32_t { 0 };
        if (m_bit_count < count) {
            TRY(refill());
            if (m_bit_count < count)
                return base::err("compressed data is truncated");
        }
        auto value = static_cast<std::uint32_t>(m_bit_buffer & ((std::uint64_t { 1 } << count) - 1));
        m_bit_buffer >>= count;
        m_bit_count -= count;
        return value;
    }

    base::Result<unsigned> decode(const HuffmanTable& table)
    {
        if (m_bit_count < table.max_length)
            TRY(refill());
        std::uint16_t entry = table.entries[m_bit_buffer & ((std::uint64_t { 1 } << table.max_length) - 1)];
        unsigned length = entry & 15u;
        if (length == 0 || length > m_bit_count) {
            if (m_bit_count < table.max_length)
                return base::err("compressed data is truncated");
            return base::err("invalid Deflate64 data (unused Huffman code)");
        }
        m_bit_buffer >>= length;
        m_bit_count -= length;
        return static_cast<unsigned>(entry >> 4);
    }

    base::Result<void> read_block_header()
    {
        if (m_last_block) {
            m_state = State::Done;
            return {};
        }
        m_last_block = TRY(bits(1)) != 0;
        switch (TRY(bits(2))) {
        case 0: {
            TRY(bits(m_bit_count % 8));
            std::uint32_t length = TRY(bits(16));
            std::uint32_t complement = TRY(bits(16));
            if (length != (~complement & 0xFFFF))
                return base::err("invalid Deflate64 data (stored block length)");
            m_stored_left = length;
            m_state = length > 0 ? State::Stored : State::Header;
            return {};
        }
        case 1:
            if (m_fixed_literals.entries.empty()) {
                std::array<std::uint8_t, 288> literal_lengths {};
                for (unsigned i = 0; i < 288; ++i)
                    literal_lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                std::array<std::uint8_t, 32> distance_lengths {};
                distance_lengths.fill(5);
                TRY(m_fixed_literals.build(literal_lengths));
                TRY(m_fixed_distances.build(distance_lengths));
            }
            m_literals = &m_fixed_literals;
            m_distances = &m_fixed_distances;
            m_state = State::Codes;
            return {};
        case 2:
            TRY(read_dynamic_tables());
            m_literals = &m_dynamic_literals;
            m_distances = &m_dynamic_distances;
            m_state = State::Codes;
            return {};
        default:
            return base::err("invalid Deflate64 data (block type 3)");
        }
    }

    base::Result<void> read_dynamic_tables()
    {
        unsigned literal_count = TRY(bits(5)) + 257;
        unsigned distance_count = TRY(bits(5)) + 1;
        unsigned code_length_count = TRY(bits(4)) + 4;
        if (literal_count > 286)
            return base::err("invalid Deflate64 data (too many length codes)");
        std::array<std::uint8_t, 19> code_length_lengths {};
        for (unsigned i = 0; i < code_length_count; ++i)
            code_length_lengths[k_code_length_order[i]] = static_cast<std::uint8_t>(TRY(bits(3)));
        HuffmanTable code_lengths;
        TRY(code_lengths.build(code_length_lengths));

        std::array<std::uint8_t, 286 + 32> lengths {};
        unsigned total = literal_count + distance_count;
        unsigned i = 0;
        while (i < total) {
            unsigned symbol = TRY(decode(code_lengths));
            if (symbol < 16) {
                lengths[i++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t value = 0;
            unsigned repeat;
            if (symbol == 16) {
                if (i == 0)
                    return base::err("invalid Deflate64 data (repeat without a length)");
                value = lengths[i - 1];
                repeat = 3 + TRY(bits(2));
            } else if (symbol == 17) {
                repeat = 3 + TRY(bits(3));
            } else {
                repeat = 11 + TRY(bits(7));
            }
            if (i + repeat > total)
                return base::err("invalid Deflate64 data (code lengths overflow)");
            for (unsigned k = 0; k < repeat; ++k)
                lengths[i++] = value;
        }
        if (lengths[256] == 0)
            return base::err("invalid Deflate64 data (no end-of-block code)");
        TRY(m_dynamic_literals.build(std::span(lengths).first(literal_count)));
        TRY(m_dynamic_distances.build(std::span(lengths).subspan(literal_count, distance_count)));
        return {};
    }

    CompressedInput& m_input;
    std::span<const std::uint8_t> m_chunk;
    bool m_input_done = false;
    std::uint64_t m_bit_buffer = 0;
    unsigned m_bit_count = 0;

    std::vector<std::uint8_t> m_window;
    std::uint32_t m_window_pos = 0;
    std::uint64_t m_total = 0;

    State m_state = State::Header;
    bool m_last_block = false;
    std::uint32_t m_stored_left = 0;
    std::uint32_t m_copy_length = 0;
    std::uint32_t m_copy_distance = 0;

    HuffmanTable m_fixed_literals, m_fixed_distances, m_dynamic_literals, m_dynamic_distances;
    const HuffmanTable* m_literals = nullptr;
    const HuffmanTable* m_distances = nullptr;
};

}

std::unique_ptr<Decoder> make_deflate64_decoder(CompressedInput& input)
{
    return std::make_unique<Deflate64Decoder>(input);
}

}
