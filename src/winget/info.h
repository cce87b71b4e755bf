// winget::info: package details from the carried winget's "show" report.
#pragma once

#include "base/result.h"

#include <string>

namespace winget::info {

// A package's details; empty text where the report has no such line.
struct AppInfo {
    std::string version;
    std::string publisher;
    std::string author;
    std::string description;
    std::string homepage;
    std::string purchase_url;
    std::string installer_type;
    std::string sha256;
    std::string release_date;
    std::string download_url;
};

// Runs `<winget_path> show <id>` (15 s time-out) and parses the report. Errors: the runner's error
// text unchanged, or winget's own message when the report names no package. Blocks the caller.
base::Result<AppInfo> get_app_info(const std::string& winget_path, const std::string& id);

}
