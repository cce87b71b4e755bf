// The archive-extraction command: unpacks a downloaded zip archive into a folder named after it.
#pragma once

#include "base/result.h"

#include <string>

namespace service::common {

// Extracts the zip archive `source` into `dest`/<stem> (the archive's file name without its last
// extension; a name whose only "." is its first character, or without ".", is kept whole), creating
// that folder and its parents, then deletes `source`. Answers the output folder's path.
// Errors: "Source file does not exist", "Invalid file name", a file operation's system message, or
// the zip reader's text (unreadable archive, several disks, encrypted entry, unsupported method,
// damaged data, CRC-32 mismatch, size beyond the declared one, a name leading outside the folder,
// a symbolic link in the way). Nothing written before a failure is removed, but a failing entry
// never leaves a file that looks complete. Blocking; thread-safe (no shared state).
[[nodiscard]] base::Result<std::string> extract_zip(const std::string& source, const std::string& dest);

// extract_zip's folder path, or "" on any failure (the error is dropped).
std::string unzip(const std::string& source, const std::string& dest);

// Body of the IPC command "unzip_file" (arguments "source", "dest"): the output folder's path, or ""
// on any failure; never fails. Blocking: the dispatcher runs it on the blocking pool.
std::string unzip_file(const std::string& source, const std::string& dest);

}
