#include "winget/info.h"

#include "winget/cell_width.h"

#include <nlohmann/json.hpp>

#include <array>

namespace winget::info {

namespace {

struct Label {
    std::string_view text;
    std::string AppInfo::*field;
};

constexpr std::array<Label, 10> labels { {
    { "Version:", &AppInfo::version },
    { "Publisher:", &AppInfo::publisher },
    { "Author:", &AppInfo::author },
    { "Description:", &AppInfo::description },
    { "Homepage:", &AppInfo::homepage },
    { "Purchase Url:", &AppInfo::purchase_url },
    { "Installer Type:", &AppInfo::installer_type },
    { "Installer SHA256:", &AppInfo::sha256 },
    { "Release Date:", &AppInfo::release_date },
    { "Installer Url:", &AppInfo::download_url },
} };

// The value of a label's first occurrence: blanks after the colon are skipped across line breaks,
// then the rest of that line is taken and trimmed. A label followed only by blanks up to the end
// of the report has no value, and no later occurrence can exist then.
std::string capture_field(std::string_view report, std::string_view label)
{
    std::size_t at = report.find(label);
    if (at == std::string_view::npos)
        return {};
    std::size_t pos = at + label.size();
    while (pos < report.size()) {
        std::size_t next = pos;
        if (!cells::is_white_space(cells::decode(report, next)))
            break;
        pos = next;
    }
    std::size_t end = report.find('\n', pos);
    if (end == std::string_view::npos)
        end = report.size();
    return std::string(cells::trim(report.substr(pos, end - pos)));
}

// winget's messages for a query that named no single package. They count only at the start of a
// line (after any spinner output, which ends in a carriage return), so a description quoting them
// does not turn a real report into an error.
std::string_view no_single_package(std::string_view report)
{
    constexpr std::array<std::string_view, 2> messages {
        "No package found matching input criteria.",
        "Multiple packages found matching input criteria.",
    };
    for (std::string_view message : messages) {
        for (std::size_t at = report.find(message); at != std::string_view::npos; at = report.find(message, at + 1)) {
            if (at != 0 && report[at - 1] != '\n' && report[at - 1] != '\r')
                continue;
            std::size_t end = report.find_first_of("\r\n", at);
            return cells::trim(report.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        }
    }
    return {};
}

}

base::Result<AppInfo> parse_show_report(std::string_view report)
{
    if (std::string_view message = no_single_package(report); !message.empty())
        return base::err(std::string(message));
    AppInfo info;
    for (const Label& label : labels)
        info.*label.field = capture_field(report, label.text);
    return info;
}

std::string to_json(const AppInfo& info)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["version"] = info.version;
    object["publisher"] = info.publisher;
    object["author"] = info.author;
    object["description"] = info.description;
    object["homepage"] = info.homepage;
    object["purchase_url"] = info.purchase_url;
    object["installer_type"] = info.installer_type;
    object["sha256"] = info.sha256;
    object["release_date"] = info.release_date;
    object["download_url"] = info.download_url;
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> show_arguments(const std::string& id)
{
    if (!id.empty() && id.front() == '-')
        return { "show", "--query", id };
    return { "show", id };
}

}
