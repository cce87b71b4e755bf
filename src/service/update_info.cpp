/*
 * Downloads a small text file over libcurl into a capped buffer and reduces it to two strings, the
 * values after "version=" and "sha256=". The body must pass a UTF-8 check before its lines are
 * searched. Turning version strings into numbers and comparing them are separate steps: fetching
 * does not check that the version is numeric, so a malformed one only shows once parse_version
 * reads it.
 */
#include "service/update_info.h"

#include "base/utf8.h"
#include "net/curl_handle.h"

#include <cstdio>

namespace service::update {

namespace {

// A version file is a few lines; a body larger than this is not one.
constexpr std::size_t k_max_info_size = 1024 * 1024;

// The length of the Unicode white-space character at the start (or end) of `s`, 0 if none.
std::size_t space_prefix(std::string_view s)
{
    // No entry is the beginning of another, so at most one can match and their order does not
    // matter.
    static constexpr std::string_view k_spaces[] = { "\t", "\n", "\v", "\f", "\r", " ", "\xc2\x85", "\xc2\xa0",
        "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85",
        "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9",
        "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80" };
    for (auto space : k_spaces)
        if (s.substr(0, space.size()) == space)
            return space.size();
    return 0;
}

std::size_t space_suffix(std::string_view s)
{
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        // The match must fill the whole tail: for "a x" the two-byte tail " x" starts with a space
        // but gives 1, not 2, so nothing is trimmed.
        if (space_prefix(s.substr(s.size() - len)) == len)
            return len;
    }
    return 0;
}

std::string_view trim(std::string_view s)
{
    while (std::size_t n = space_prefix(s))
        s.remove_prefix(n);
    while (std::size_t n = space_suffix(s))
        s.remove_suffix(n);
    return s;
}

std::size_t append_body_chunk(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& body = *static_cast<std::string*>(user);
    std::size_t length = size * count;
    // Returning less than the offered length makes libcurl abort with a write error, so an
    // oversized body fails the transfer instead of being cut and parsed.
    if (body.size() + length > k_max_info_size)
        return 0;
    body.append(data, length);
    return length;
}

}

std::optional<std::string> find_prefixed_line(std::string_view text, std::string_view key)
{
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Matching is exact and starts at the line's first byte, so " version=1" is passed over. A
        // bare "version=" yields an empty string, which counts as found.
        if (line.substr(0, key.size()) == key)
            return std::string(trim(line.substr(key.size())));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

base::Result<std::vector<std::uint32_t>> parse_version(std::string_view text)
{
    std::vector<std::uint32_t> parts;
    for (;;) {
        std::size_t dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        std::string_view digits = part;
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        // An empty part is an error, which rejects "", "1..2" and "1."; "1.+2.03" gives 1, 2, 3.
        bool ok = !digits.empty();
        std::uint64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                ok = false;
                break;
            }
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            // Checking after each digit keeps the value at most 4294967295 before the next
            // multiplication, so the 64-bit sum cannot wrap however long the part is.
            if (value > 4294967295u) {
                ok = false;
                break;
            }
        }
        if (!ok)
            return base::err("Invalid version part: '" + std::string(part) + "'");
        parts.push_back(static_cast<std::uint32_t>(value));
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return parts;
}

bool is_newer(const std::vector<std::uint32_t>& remote, const std::vector<std::uint32_t>& local)
{
    std::size_t n = std::max(remote.size(), local.size());
    // The first differing part decides: 1.10 is newer than 1.9 because 10 > 9, while 1.2 and 1.2.0
    // tie and give false.
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t r = i < remote.size() ? remote[i] : 0;
        std::uint32_t l = i < local.size() ? local[i] : 0;
        if (r != l)
            return r > l;
    }
    return false;
}

base::Result<UpdateInfo> parse_update_info(std::string_view body)
{
    if (auto bad = base::utf8::first_invalid(body))
        return base::err("无法解析版本信息: " + bad->describe());
    auto version = find_prefixed_line(body, "version=");
    if (!version)
        return base::err("版本号未找到");
    auto sha256 = find_prefixed_line(body, "sha256=");
    if (!sha256)
        return base::err("SHA256 未找到");
    return UpdateInfo { *version, *sha256 };
}

base::Result<UpdateInfo> fetch_update_info(const std::string& address, const net::UpdateLimits& limits)
{
    auto handle = TRY(net::CurlHandle::create());
    TRY(handle.set_url(address));
    std::string body;
    CURL* curl = handle.get();
    // curl_easy_setopt is variadic, so the times need the cast to long. All four calls run before
    // the first failure is picked.
    CURLcode set = net::first_failure({
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count())),
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.info_timeout.count())),
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body_chunk),
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body),
    });
    if (set != CURLE_OK)
        return base::err(handle.error_text(set));
    CURLcode code = handle.perform();
    std::string failure;
    if (code != CURLE_OK)
        failure = handle.error_text(code);
    else if (long status = handle.response_code(); status < 200 || status > 299)
        // An error page is no version file, whatever it contains.
        failure = "HTTP 错误 " + std::to_string(status);
    if (!failure.empty()) {
        std::string line = "❌ 无法获取版本信息 (URL: " + address + "): " + failure + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return base::err(failure);
    }
    return parse_update_info(body);
}

}
