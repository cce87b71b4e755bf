// PNG encoding of RGBA pictures and the base64 data URL that carries them to the web view.
// Thread-safety: pure functions; callable from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace utils::common {

// An 8-bit-per-channel RGBA PNG of `rgba` (rows top down, width * 4 bytes each, no padding);
// std::nullopt when the encoder fails or the buffer does not hold width * height pixels.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_png_rgba(std::span<const std::uint8_t> rgba,
    std::uint32_t width, std::uint32_t height);

// Standard base64 ("+" and "/", "=" padding), one line.
[[nodiscard]] std::string base64_encode(std::span<const std::uint8_t> bytes);

// "data:image/png;base64," followed by the base64 of `png`.
[[nodiscard]] std::string png_data_url(std::span<const std::uint8_t> png);

}
