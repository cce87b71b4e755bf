#include "winget/info.h"

#include "utils/cmd.h"
#include "winget/cell_width.h"
#include "winget/vocabulary.h"

#include <chrono>
#include <cstdio>
#include <optional>

namespace winget::info {

namespace {

constexpr auto show_timeout = std::chrono::seconds(15);
constexpr std::string_view ellipsis = "\xe2\x80\xa6";

// The language winget spoke in a show report, as an index into vocabulary's message tables:
// the one whose word for "Found" begins the report (its marker telling two that share the word
// apart); English when none does.
std::size_t report_language(std::string_view report)
{
    const std::string_view line = first_line(report);
    const auto words = vocabulary::found_words();
    std::optional<std::size_t> unmarked;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!line.starts_with(words[i].word) || line.substr(words[i].word.size(), 1) != " ")
            continue;
        if (words[i].marker.empty() || report.find(words[i].marker) != std::string_view::npos)
            return i;
        if (!unmarked)
            unmarked = i;
    }
    return unmarked.value_or(0);
}

// winget's answer that no package matched, as winget itself would have printed it in the run
// that gave `report` (English when no run was made).
std::string no_package_message(std::string_view report = {})
{
    return std::string(vocabulary::no_package_messages()[report_language(report)]);
}

utils::cmd::CmdResult run_show(const std::string& winget_path, const std::vector<std::string>& args)
{
    return utils::cmd::execute_win_cmd(winget_path, args, true, show_timeout);
}

// Shows the package whose id winget cut to `cut`. The part before the "…" is looked up among
// ids only, so a name or a moniker that holds it finds nothing.
base::Result<AppInfo> show_cut_id(const std::string& winget_path, const std::string& cut)
{
    std::string shown = cut.substr(0, cut.size() - ellipsis.size());
    if (shown.empty())
        return base::err(no_package_message());
    std::vector<std::string> args { "show", "--id", shown };
    if (shown.front() == '-')
        args = { "show", "--query", shown };
    utils::cmd::CmdResult report = run_show(winget_path, args);
    if (!report)
        return report.release_error();

    std::string whole;
    if (names_several_packages(report.value())) {
        std::vector<std::string> candidates;
        for (const std::string& id : listed_ids(report.value())) {
            if (id.starts_with(shown) && !is_cut_id(id))
                candidates.push_back(id);
        }
        if (candidates.size() != 1)
            return parse_show_report(report.value());
        whole = candidates.front();
        report = run_show(winget_path, show_arguments(whole));
        if (!report)
            return report.release_error();
    }
    base::Result<AppInfo> info = parse_show_report(report.value());
    if (!info)
        return info;
    std::string found = found_id(report.value());
    if (!whole.empty() && found.empty())
        found = whole;
    // A hit whose id merely holds the shown part elsewhere is another package.
    if (found.empty() || !found.starts_with(shown) || (!whole.empty() && found != whole))
        return base::err(no_package_message(report.value()));
    info.value().id = found;
    return info;
}

}

bool is_cut_id(std::string_view id) { return id.ends_with(ellipsis); }

base::Result<AppInfo> get_app_info(const std::string& winget_path, const std::string& id)
{
    std::string line = "appstore_detail: " + id + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    if (is_cut_id(id))
        return show_cut_id(winget_path, id);
    utils::cmd::CmdResult result = run_show(winget_path, show_arguments(id));
    if (!result)
        return result.release_error();
    return parse_show_report(result.value());
}

}
