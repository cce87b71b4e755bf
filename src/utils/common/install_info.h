// Where an installed program lives and how it is uninstalled, found from three sources: the
// machine's uninstall entries (matched by display name), the Start Menu shortcuts written in the
// last 30 minutes, and the product version of each such shortcut's target.
//
// The lookup never fails: whatever it cannot find or read is the empty text. It changes nothing,
// keeps no state between calls, logs nothing.
// Thread-safety: calls may run on several threads at once; nothing is shared.
#pragma once

#include "platform/uninstall_entries.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils::common {

struct InstallInfo {
    std::string name;
    std::string id;
    std::string version;
    std::string install_path;
    std::string install_location;
    std::string uninstall_string;
};

// The answer object: keys name, id, version, install_path, install_location, uninstall_string in
// this order, each a string.
[[nodiscard]] nlohmann::ordered_json to_json(const InstallInfo&);

// What the lookup takes from the matched uninstall entry; all empty when none matched.
struct UninstallEntry {
    std::string display_name;
    std::string display_icon;
    std::string install_location;
    std::string uninstall_string;
};

// Times are Windows file times: 100-nanosecond intervals since 1601-01-01 UTC.
using FileTime = std::int64_t;

struct ShortcutCandidate {
    std::filesystem::path path;
    FileTime time = 0;
};

// What the lookup reads of the machine; tests replace each part. Without `entries` no entry
// matches; without `environment` no Start Menu tree is walked; without `now` the system clock
// is used.
struct InstallLookupSources {
    const platform::UninstallEntries* entries = nullptr;
    // An environment variable's value, std::nullopt when unset or not valid UTF-8.
    std::function<std::optional<std::string>(const char* name)> environment;
    // The current time.
    std::function<FileTime()> now;
};

// The lookup over the machine: the platform's uninstall entries, the process environment and the
// system clock.
[[nodiscard]] InstallInfo find_install_info(const std::string& id, const std::string& name, const std::string& version);

[[nodiscard]] InstallInfo find_install_info(const std::string& id, const std::string& name, const std::string& version,
    const InstallLookupSources& sources);

// The first entry, root by root in order, whose DisplayName equals `name` with only the ASCII
// letters compared without regard to case. The empty name matches nothing.
[[nodiscard]] UninstallEntry find_uninstall_entry(const platform::UninstallEntries&, std::string_view name);

// Every .lnk file (any ASCII case; links followed; regular files only) under
// %ProgramData%\Microsoft\Windows\Start Menu\Programs and then under the same folders of
// %APPDATA%, depth first, in listing order, with its last-write time.
[[nodiscard]] std::vector<ShortcutCandidate> collect_recent_shortcuts(
    const std::function<std::optional<std::string>(const char*)>& environment);

// Keeps the candidates written at most 1800 seconds before `now` (the limit included, none from
// the future), newest first, equal times in their original order.
[[nodiscard]] std::vector<ShortcutCandidate> recent_newest_first(std::vector<ShortcutCandidate> candidates,
    FileTime now);

// Whether a product version agrees with the expected version: the product version cut to as many
// dot-separated parts as `version` has contains `version` ("1.2" agrees with "1.2.9.1" and with
// "11.2.0.0", "1.2.3" not with "1.2"). The empty version agrees with everything.
[[nodiscard]] bool version_agrees(std::string_view product, std::string_view version);

// The entry's DisplayIcon up to its first "," when it mentions "exe" in any letter case,
// otherwise its InstallLocation.
[[nodiscard]] std::string fallback_install_path(const UninstallEntry&);

// Conversions between the file-system clock, the system clock and Windows file times.
[[nodiscard]] FileTime to_file_time(std::filesystem::file_time_type);
[[nodiscard]] std::filesystem::file_time_type from_file_time(FileTime);
[[nodiscard]] FileTime file_time_now();

}
