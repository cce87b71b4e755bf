// PE version-resource reader on arbitrary images, and the block parser on arbitrary resources.
#include "formats/pe/version_resource.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> image(data, data + size);
    if (auto resource = formats::pe::find_version_resource(image))
        (void)formats::pe::product_version(*resource);
    // The same bytes taken as a version resource on their own reach the block parser directly.
    (void)formats::pe::product_version(image);
    (void)formats::pe::query_value(image, "\\StringFileInfo\\040904b0\\ProductVersion");
    return 0;
}
