/*
 * Settles one byte limit from a server's announced size and a fixed cap, and words the failures
 * around it.
 */
#include "net/body_bound.h"

namespace net {

base::Result<std::uint64_t> body_bound(std::optional<std::uint64_t> announced, std::uint64_t cap)
{
    if (!announced)
        return cap;
    // A size equal to the cap passes, and an announced 0 gives a bound of 0.
    if (*announced > cap)
        return base::err(announced_above_cap_text(*announced, cap));
    return *announced;
}

std::string byte_count_text(std::uint64_t bytes)
{
    constexpr std::uint64_t k_mib = 1024 * 1024;
    constexpr std::uint64_t k_gib = 1024 * k_mib;
    // Exact multiples alone take a larger unit, so nothing is rounded: 1.5 GiB reads "1536 MiB".
    // The size check keeps 0 from reading "0 GiB".
    if (bytes >= k_gib && bytes % k_gib == 0)
        return std::to_string(bytes / k_gib) + " GiB";
    if (bytes >= k_mib && bytes % k_mib == 0)
        return std::to_string(bytes / k_mib) + " MiB";
    return std::to_string(bytes) + " 字节";
}

std::string announced_above_cap_text(std::uint64_t announced, std::uint64_t cap)
{
    return "服务器报告的文件大小 " + byte_count_text(announced) + " 超过了 " + byte_count_text(cap) + " 的上限";
}

std::string longer_than_announced_text() { return "服务器发送的数据多于它报告的文件大小"; }

std::string past_cap_text(std::uint64_t cap)
{
    return "服务器未报告文件大小，且数据已超过 " + byte_count_text(cap) + " 的上限";
}

}
