// The raw Deflate64 decoder on arbitrary bytes, twice: in large reads from bytes viewed in place,
// and in small reads of changing size from bytes fetched through offsets in blocks. It must never
// crash or hang, hand out more than asked, nor depend on how its output or input is cut: both runs
// give the same bytes and end the same way.
#include "formats/zip/decoder.h"
#include "offset_source.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Output is bounded: Deflate64 turns a few bytes into 64 KiB, so a short input could otherwise
// produce gigabytes. Four windows' worth still makes the window wrap around.
constexpr std::size_t k_output_budget = 1 << 18;

struct Outcome {
    std::vector<std::uint8_t> bytes;
    bool ended = false;
    std::string error;
};

// Decodes until the stream ends, fails or the budget is spent, asking for `piece(call)` bytes at a
// time.
template<typename Piece>
Outcome decode(const zip::ByteSource& source, Piece piece)
{
    zip::CompressedInput input(source, 0, source.size());
    auto decoder = zip::make_deflate64_decoder(input);
    Outcome outcome;
    outcome.bytes.resize(k_output_budget);
    std::size_t total = 0;
    for (std::size_t call = 0; total < k_output_budget; ++call) {
        std::size_t want = std::min(piece(call), k_output_budget - total);
        auto n = decoder->read(std::span(outcome.bytes).subspan(total, want));
        if (!n.ok()) {
            outcome.error = n.error();
            break;
        }
        if (*n > want)
            std::abort();
        if (*n == 0) {
            outcome.ended = true;
            // An ended stream stays ended.
            std::uint8_t probe;
            auto after = decoder->read(std::span(&probe, 1));
            if (!after.ok() || *after != 0)
                std::abort();
            break;
        }
        total += *n;
    }
    outcome.bytes.resize(total);
    return outcome;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly `size` bytes, so that any read past the end is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    zip::MemorySource memory(bytes);
    OffsetSource offsets(bytes);

    Outcome whole = decode(memory, [](std::size_t) { return k_output_budget; });
    Outcome pieces = decode(offsets, [](std::size_t call) { return std::size_t { 1 } + (call * 7919) % 700; });

    // Both runs agree on every byte they both got. A failing read hands out nothing, so the run in
    // pieces may have got further before a fault; otherwise both stop at the same point, for the
    // same reason.
    std::size_t common = std::min(whole.bytes.size(), pieces.bytes.size());
    if (std::memcmp(whole.bytes.data(), pieces.bytes.data(), common) != 0)
        std::abort();
    auto spent = [](const Outcome& o) { return !o.ended && o.error.empty(); };
    if (spent(pieces)) {
        if (!spent(whole) && whole.error.empty())
            std::abort();
    } else if (spent(whole) || whole.ended != pieces.ended || whole.error != pieces.error
        || (whole.ended && whole.bytes.size() != pieces.bytes.size())) {
        std::abort();
    }
    return 0;
}
