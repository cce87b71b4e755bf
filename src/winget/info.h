// winget::info: package details from the carried winget's "show" report.
#pragma once

#include "base/result.h"

#include <string>
#include <string_view>
#include <vector>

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

    bool operator==(const AppInfo&) const = default;
};

// Reads the ten fields out of a show report: for each label ("Version:", "Publisher:", ...,
// "Installer Url:") the first occurrence anywhere in the text, indented lines included, gives the
// text that follows it up to the end of its line, trimmed; a label with nothing after it takes the
// first non-blank text of the following lines. A field without its label stays empty.
// Error: winget's own message when the report says that no package or several packages matched
// ("No package found matching input criteria.", "Multiple packages found matching input
// criteria. Please refine the input."), since ten empty fields would read as a package without
// details.
base::Result<AppInfo> parse_show_report(std::string_view report);

// Compact JSON object with the ten keys in field order.
std::string to_json(const AppInfo&);

// The argument list for a show report. An id that begins with "-" would be taken by winget as an
// option, so it is passed as the value of "--query" instead.
std::vector<std::string> show_arguments(const std::string& id);

// Prints "appstore_detail: <id>", runs `<winget_path> show <id>` (15 s time-out) and parses the
// report. Errors: the runner's error text unchanged, or winget's own message when the report names
// no package. Blocks the caller while winget runs.
base::Result<AppInfo> get_app_info(const std::string& winget_path, const std::string& id);

}
