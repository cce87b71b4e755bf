#include "utils/common/file_icon.h"

#include "utils/common/png_data_url.h"

#include <cstring>

namespace utils::common {

namespace {

// No icon is this large; the limit keeps width * height * 4 far from overflowing.
constexpr std::uint64_t max_pixels = 1u << 24;

}

base::Result<PixelPicture> icon_bitmap_pixels(const platform::IconBitmap& bitmap)
{
    const std::uint64_t width = bitmap.width;
    const std::uint64_t height = bitmap.height;
    if (width == 0 || height == 0 || width * height > max_pixels)
        return base::err("empty bitmap");
    // Only 32-bit rows can be read as four bytes per pixel; anything else would be misread or read
    // past the end of the pixel memory.
    if (bitmap.bits_per_pixel != 32 || bitmap.stride < width * 4)
        return base::err("not a 32-bit bitmap");
    if (bitmap.pixels.size() < bitmap.stride * (height - 1) + width * 4)
        return base::err("short pixel memory");

    PixelPicture picture;
    picture.width = bitmap.width;
    picture.height = bitmap.height;
    picture.rgba.resize(width * height * 4);
    for (std::uint64_t y = 0; y < height; ++y) {
        const std::uint8_t* row = bitmap.pixels.data() + y * bitmap.stride;
        std::uint8_t* out = picture.rgba.data() + y * width * 4;
        for (std::uint64_t x = 0; x < width; ++x) {
            out[x * 4 + 0] = row[x * 4 + 2];
            out[x * 4 + 1] = row[x * 4 + 1];
            out[x * 4 + 2] = row[x * 4 + 0];
            out[x * 4 + 3] = row[x * 4 + 3];
        }
    }
    return picture;
}

std::string file_icon_data_url(const IconImageSource& source)
{
    auto large = source(256);
    if (!large)
        return {};
    auto picture = icon_bitmap_pixels(*large);
    if (!picture)
        return {};

    std::size_t clear = 0;
    for (std::size_t i = 3; i < picture->rgba.size(); i += 4)
        clear += picture->rgba[i] == 0;
    const double share = static_cast<double>(clear) / (static_cast<double>(picture->width) * picture->height);
    if (share > 0.7) {
        if (auto small = source(48)) {
            if (auto small_picture = icon_bitmap_pixels(*small))
                picture = std::move(small_picture);
        }
    }

    // The bitmap runs from its bottom row up; the picture from its top row down.
    const std::size_t row_bytes = static_cast<std::size_t>(picture->width) * 4;
    std::vector<std::uint8_t> upright(picture->rgba.size(), 0);
    for (std::size_t i = 0; i < picture->height; ++i)
        std::memcpy(upright.data() + (picture->height - 1 - i) * row_bytes, picture->rgba.data() + i * row_bytes,
            row_bytes);

    auto png = encode_png_rgba(upright, picture->width, picture->height);
    if (!png)
        return {};
    return png_data_url(*png);
}

std::string file_icon_data_url(const std::string& path)
{
    return file_icon_data_url([&path](std::uint32_t side) { return platform::file_icon_image(path, side); });
}

}
