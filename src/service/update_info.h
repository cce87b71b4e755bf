// service::update: the maker's version file and version numbers.
//
// The version file is a UTF-8 text whose first line beginning with "version=" gives the newest
// version and whose first line beginning with "sha256=" gives the SHA-256 of that build.
//
// Thread-safety: every function is thread-safe.
#pragma once

#include "base/result.h"
#include "net/limits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service::update {

struct UpdateInfo {
    std::string version;
    std::string sha256;
};

// The rest of the first line of `text` that begins with `key`, with white space (in the Unicode
// sense) removed at both ends; nothing when no line begins with it. Lines end with "\n" or "\r\n".
std::optional<std::string> find_prefixed_line(std::string_view text, std::string_view key);

// Splits at every "." and reads each part as an unsigned 32-bit decimal number (an optional "+",
// then digits only). Error: "Invalid version part: '<part>'".
base::Result<std::vector<std::uint32_t>> parse_version(std::string_view text);

// Whether `remote` is greater than `local`, the shorter one padded with zeros.
bool is_newer(const std::vector<std::uint32_t>& remote, const std::vector<std::uint32_t>& local);

// Reads the version file's body. Errors: "无法解析版本信息: ..." (not UTF-8), "版本号未找到",
// "SHA256 未找到".
base::Result<UpdateInfo> parse_update_info(std::string_view body);

// Fetches the version file (GET, no redirect, within `limits`, a 2xx status required) and reads it.
// Errors: the transfer error text, "HTTP 错误 <status>", and those of parse_update_info. A failed
// transfer is also printed to standard error. Blocks the caller.
base::Result<UpdateInfo> fetch_update_info(const std::string& address, const net::UpdateLimits& limits);

}
