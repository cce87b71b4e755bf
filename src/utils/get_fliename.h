// utils::get_fliename: how a downloaded installer is named, and the SHA-256 of a file on disk.
//
// Thread-safety: every function is thread-safe.
#pragma once

#include "base/result.h"

#include <string>
#include <string_view>

namespace utils::get_fliename {

// The extension for winget's installer type (compared lower-cased, as a whole): ".msi", ".msix",
// ".appx", ".exe" (exe, inno, burn, nullsoft, portable, "portable (exe)"), ".ps1" (script), and
// ".zip" for every other type, empty text included.
std::string extension_for(std::string_view installer_type);

// Refuses a package id that could steer the file's path: an empty id, one holding "/" or "\",
// "..", a NUL or another control character, and one ending in "." or a blank ("." among them).
// Error: "无效的软件 ID".
base::Result<void> check_package_id(std::string_view id);

// The id followed directly by the extension.
std::string file_name(std::string_view id, std::string_view installer_type);

// `folder` joined with `name` by the platform's rules (no separator added when the folder text
// already ends in one).
std::string join_path(const std::string& folder, const std::string& name);

// 64 lower-case hexadecimal characters of the file's SHA-256, reading 8192 bytes at a time.
// Errors: "无法打开文件: " or "读取文件失败: " followed by the system's text (a folder cannot be
// opened as a file).
base::Result<std::string> sha256_of_file(const std::string& path);

// Whether two hexadecimal digests are equal: same length, ASCII letters compared without case.
bool same_digest(std::string_view a, std::string_view b);

}
