/*
 * Computes SHA-256 through OpenSSL's digest context. The one-shot and file functions both drive
 * the same class: construct, update any number of times, finish once. The class remembers the name
 * of the first call that failed, and from then on makes no further digest calls, so only finish
 * has to be checked.
 */
#include "formats/sha256.h"

#include "platform/file_io.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace formats {

std::string digest_to_hex(std::span<const std::uint8_t> digest)
{
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (std::uint8_t b : digest) {
        // 0xA7 gives 'a' and then '7'.
        out.push_back(k_hex[b >> 4]);
        out.push_back(k_hex[b & 0x0f]);
    }
    return out;
}

Sha256::Sha256()
    : m_ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
    // With no context, the recorded failure keeps the later methods from passing a null pointer to
    // OpenSSL.
    if (!m_ctx)
        m_failed_call = "EVP_MD_CTX_new";
    else if (EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) != 1)
        m_failed_call = "EVP_DigestInit_ex";
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size)
{
    if (!m_failed_call && EVP_DigestUpdate(m_ctx.get(), data, size) != 1)
        m_failed_call = "EVP_DigestUpdate";
}

base::Result<Sha256Digest> Sha256::finish()
{
    Sha256Digest out {};
    unsigned len = 0;
    // A digest of another length counts as a failure too, since the array would be only partly
    // filled.
    if (!m_failed_call && (EVP_DigestFinal_ex(m_ctx.get(), out.data(), &len) != 1 || len != out.size()))
        m_failed_call = "EVP_DigestFinal_ex";
    if (m_failed_call)
        return base::err(std::string("cannot compute the SHA-256 digest: ") + m_failed_call + " failed");
    return out;
}

base::Result<Sha256Digest> sha256(std::span<const std::uint8_t> bytes)
{
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.finish();
}

base::Result<Sha256Digest> sha256_file(const std::filesystem::path& path)
{
    namespace io = platform::file_io;
    auto fd = io::open(path);
    if (!fd.ok())
        return base::err("无法打开文件: " + fd.error());
    io::advise_sequential(fd.value());

    Sha256 hash;
    // 1 MiB, reused for each block, so memory use doesn't grow with the file.
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
        auto read = io::read(fd.value(), buffer);
        if (!read.ok())
            return base::err("读取文件失败: " + read.error());
        // Zero bytes mark the end of the file; an empty file yields the digest of no data.
        if (read.value() == 0)
            break;
        hash.update(buffer.data(), read.value());
    }
    return hash.finish();
}

}
