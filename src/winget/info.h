// winget::info: package details from the carried winget's "show" report.
#pragma once

#include "base/result.h"

#include <optional>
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
    // The whole package id, given only when the id asked for was cut short ("…") and had to be
    // found; empty otherwise.
    std::string id;

    bool operator==(const AppInfo&) const = default;
};

// The text of a label's value as found (the rest of its line), trimmed of Unicode white space at
// both ends; the empty text when the label was not found.
std::string capture_field(std::optional<std::string_view> group);

// Reads the ten fields out of a show report: for each English label ("Version:", "Publisher:",
// ..., "Installer Url:") the first occurrence anywhere in the text, indented lines included, gives
// the text that follows it up to the end of its line, trimmed; a label with nothing after it
// takes the first non-blank text of the following lines. The description is its first line; a
// first line wrapped mid-sentence (it ends in no full stop, exclamation or question mark, ellipsis
// or such a mark followed by closing quotes or brackets) goes on over the lines indented under it
// until one ends a sentence, joined as one text, up to a blank line; one that begins beside its
// label (as older winget builds printed it) also goes on over the unindented lines after it, up
// to a line that begins with a label of any language. Where the English label is missing, winget's translated
// label at the start of a line serves (its colon ASCII or full-width, French with a blank before
// it), and for the installer's type, address, digest and release date every label winget's
// translations ever gave them under the installer block ("Type:", "Download Url:", "SHA256:" and
// theirs). A field without any of its labels stays empty.
// Error: winget's own message, in any of its languages, when the report says that no package or
// several packages matched ("No package found matching input criteria.", "Multiple packages
// found matching input criteria. Please refine the input."), since ten empty fields would read as
// a package without details.
base::Result<AppInfo> parse_show_report(std::string_view report);

// True when the report is winget's answer that several packages matched.
bool names_several_packages(std::string_view report);

// The report's first line that is not blank, past any spinner frames, without blanks at its ends.
std::string_view first_line(std::string_view report);

// The package id of a report's first line ("Found <name> [<id>]", in any language); empty when
// that line names none.
std::string found_id(std::string_view report);

// The ids of the table that follows winget's answer that several packages matched, read cell by
// cell (an id cut short keeps its "…").
std::vector<std::string> listed_ids(std::string_view report);

// True when winget cut the id short to fit its column: it ends with "…".
bool is_cut_id(std::string_view id);

// Compact JSON object with the ten keys in field order, then "id" when the whole id was found.
std::string to_json(const AppInfo&);

// The argument list for a show report. An id that begins with "-" would be taken by winget as an
// option, so it is passed as the value of "--query" instead.
std::vector<std::string> show_arguments(const std::string& id);

// Prints "appstore_detail: <id>", runs `<winget_path> show <id>` (15 s time-out) and parses the
// report. An id cut short ("Contoso.LongProdu…") is never shown as it stands: the part before the
// "…" is shown by id, and the report's "Found" line names the whole id; when several packages
// match, the one listed whose whole id begins with that part is shown (one more run). The answer
// then carries the whole id. Errors: the runner's error text unchanged, or winget's own message
// when the report names no package, or several that the shown part cannot tell apart; when the
// report names a package whose id does not begin with the shown part, winget's answer that no
// package matched, in the language winget spoke in that run. Blocks the caller while winget runs.
base::Result<AppInfo> get_app_info(const std::string& winget_path, const std::string& id);

}
