// Index tables of the WHATWG Encoding Standard used by the legacy decoders (generated data; see
// generate_indexes.mjs). A code point of 0 marks an empty pointer.
#pragma once

#include <cstdint>

namespace formats::text::index {

struct GbRange {
    std::uint32_t pointer;
    std::uint32_t code_point;
};

extern const std::uint32_t big5[19782];
extern const std::uint16_t gb18030[23940];
extern const GbRange gb18030_ranges[207];
extern const std::uint16_t windows1252[128];

}
