/*
 * Turns raw pixels into PNG bytes with libpng and wraps such bytes as base64 text with GLib. The
 * encoder can fail and then returns no value; png_data_url takes finished bytes and does not check
 * that they are a PNG.
 */
#include "utils/common/png_data_url.h"

#include <glib.h>
#include <png.h>

#include <cstring>

namespace utils::common {

std::optional<std::vector<std::uint8_t>> encode_png_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
    std::uint32_t height)
{
    // Dividing avoids the overflow that width * height * 4 could cause, and the zero test must
    // come first because `width` is a divisor.
    if (width == 0 || height == 0 || rgba.size() / 4 / width < height)
        return std::nullopt;
    // The simplified API reports errors through the image record, so no longjmp crosses our frames.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only works out the size needed.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    std::vector<std::uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    // The second call sets `size` to the bytes really written.
    png.resize(size);
    return png;
}

std::string base64_encode(std::span<const std::uint8_t> bytes)
{
    g_autofree gchar* text = g_base64_encode(bytes.data(), bytes.size());
    return text ? std::string(text) : std::string();
}

std::string png_data_url(std::span<const std::uint8_t> png) { return "data:image/png;base64," + base64_encode(png); }

}
