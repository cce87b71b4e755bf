// Every decoder on arbitrary bytes; the output must be well-formed UTF-8 without surrogates.
#include "formats/text/decode.h"

#include <cstdlib>
#include <vector>

namespace {

void check_utf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length; 0 marks a byte that cannot lead, such as a
        // continuation byte.
        std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            std::abort();
        // Keeps the lead byte's payload bits: E2 82 AC has n = 3 and mask 0x0F, so cp goes 0x2,
        // 0x82, 0x20AC.
        char32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
        for (std::size_t k = 1; k < n; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                std::abort();
            cp = (cp << 6) | (c & 0x3F);
        }
        // Well-shaped sequences can still be out of range: ED A0 80 gives 0xD800, and F4 90 80 80
        // gives 0x110000.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            std::abort();
        i += n;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using formats::text::Encoding;
    std::vector<std::uint8_t> bytes(data, data + size);
    for (auto e : { Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Gbk, Encoding::Big5,
             Encoding::Windows1252 }) {
        check_utf8(formats::text::decode(bytes, e));
        check_utf8(formats::text::decode_without_bom(bytes, e));
    }
    return 0;
}
