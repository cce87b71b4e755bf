// The desktop's icon image of a file or folder, as a 32-bit bitmap laid out like a Windows
// device-independent bitmap: per pixel blue, green, red, alpha (straight, not premultiplied), rows
// from the bottom row up.
//
// On Linux the image is the icon of the file's content type (GIO) looked up in the GTK icon theme
// at the asked size. GTK objects belong to the GTK main thread, so a call from another thread
// hands the theme lookup to the main loop (g_main_context_invoke) and waits for it. When no main
// loop runs (unit tests, a headless process) the call fails at once instead of waiting forever,
// and a main loop that does not answer within 10 seconds fails the call too.
//
// Thread-safety: callable from any thread, including the GTK main thread itself.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace platform {

struct IconBitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits_per_pixel = 0;
    std::size_t stride = 0; // bytes from one row to the next
    std::vector<std::uint8_t> pixels;
};

// The icon of `path` at `side` by `side` pixels. Errors: "no icon" when the file has no icon
// that can be drawn, "no main loop" when no GTK main loop answers.
[[nodiscard]] base::Result<IconBitmap> file_icon_image(const std::filesystem::path& path, std::uint32_t side);

}
