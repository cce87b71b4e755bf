// The desktop's icon of a file or folder as a PNG data URL.
//
// The icon is taken at 256 pixels; when more than 70 % of that image's pixels are fully
// transparent (a small drawing in a large empty field) the 48-pixel image is taken instead, if
// there is one. The bitmap's rows run bottom up in blue, green, red, alpha; the picture is turned
// upright, its red and blue swapped, and encoded as an RGBA PNG.
//
// Never fails: every failure is the empty text. Nothing is logged or cached.
// Thread-safety: callable from any thread (see platform/file_icon.h for the GTK hop).
#pragma once

#include "base/result.h"
#include "platform/file_icon.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace utils::common {

// Four bytes per pixel: red, green, blue, alpha, in the bitmap's own row order.
struct PixelPicture {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Copies a bitmap's pixels out and swaps blue and red. Fails for a bitmap that is empty, not
// 32 bits per pixel, or whose rows or pixel memory are shorter than its size claims.
[[nodiscard]] base::Result<PixelPicture> icon_bitmap_pixels(const platform::IconBitmap&);

// The icon at a side length in pixels.
using IconImageSource = std::function<base::Result<platform::IconBitmap>(std::uint32_t side)>;

// The data URL of the icon `source` draws, or the empty text.
[[nodiscard]] std::string file_icon_data_url(const IconImageSource& source);

// The data URL of the icon of `path` as the desktop shows it, or the empty text.
[[nodiscard]] std::string file_icon_data_url(const std::string& path);

}
