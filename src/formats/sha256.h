// SHA-256 of files and byte runs, whole or piece by piece, and the hexadecimal form of digests.
#pragma once

#include "base/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace formats {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Two lower-case hexadecimal characters per byte, high nibble first.
std::string digest_to_hex(std::span<const std::uint8_t>);

// A digest fed piece by piece. A failed OpenSSL call is kept and reported by finish(), as a
// stream keeps its fail state, so feeding stays a plain call. Not thread-safe: one thread at a time
// may feed or finish it.
class Sha256 {
public:
    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();

    void update(const void* data, std::size_t size);
    // The digest of everything fed so far; feed nothing afterwards. Error: "cannot compute the
    // SHA-256 digest: <OpenSSL call> failed" when OpenSSL refused a call on the way.
    [[nodiscard]] base::Result<Sha256Digest> finish();

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> m_ctx;
    const char* m_failed_call = nullptr;
};

// Errors as Sha256::finish.
[[nodiscard]] base::Result<Sha256Digest> sha256(std::span<const std::uint8_t> bytes);

// Hashes a whole file, reading it in large blocks. Errors: "无法打开文件: " or "读取文件失败: "
// followed by the system's message, or those of Sha256::finish. Thread-safe.
base::Result<Sha256Digest> sha256_file(const std::filesystem::path&);

}
