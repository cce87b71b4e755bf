// Unpacking of the winget archive carried inside the program.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace lib {

// Extracts every entry of the zip archive `archive` (bytes in memory, read in place) into `target`,
// in directory order, creating `target`, folder entries and missing parent folders. A file that
// already holds the entry's bytes is left in place. Any other is written under a temporary name
// beside its target and renamed over it once complete with the right CRC-32, so an old copy in use
// or damaged never blocks the start and no half file stays.
// Program files ("winget.exe", or an entry with Unix execute bits) get mode 0755, others 0644.
// Errors: the zip reader's text (unreadable archive, encrypted entry, unsupported method, damaged
// data, CRC-32 mismatch, a name that would lead outside `target`) or the operating system's message.
// What was written before a failure stays. Thread-safety: one call per target folder at a time.
[[nodiscard]] base::Result<void> extract_embedded_zip(const std::filesystem::path& target,
    std::span<const std::uint8_t> archive);

}
