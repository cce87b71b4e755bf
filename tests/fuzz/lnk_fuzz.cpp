// Shortcut reader on arbitrary bytes, with the decoders of every code page on what it finds.
#include "formats/lnk/shortcut.h"
#include "formats/text/decode.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly `size` bytes, so that any read past the end is caught.
    std::vector<std::uint8_t> file(data, data + size);
    if (auto path = formats::lnk::local_base_path(file)) {
        for (unsigned cp : { 936u, 950u, 1252u })
            (void)formats::text::decode(*path, formats::text::encoding_for_code_page(cp));
    }
    return 0;
}
