// SHA-256 of files and the hexadecimal form of digests.
#pragma once

#include "base/result.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace formats {

using Sha256Digest = std::array<std::uint8_t, 32>;

// 64 lower-case hexadecimal characters, high nibble first.
std::string digest_to_hex(const Sha256Digest&);

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

// Hashes a whole file, reading it in large blocks. Errors: "无法打开文件: " or "读取文件失败: "
// followed by the system's message. Thread-safe.
base::Result<Sha256Digest> sha256_file(const std::filesystem::path&);

}
