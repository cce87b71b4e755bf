/*
 * Runs winget for the front end and turns its printed tables into JSON. A search and a listing
 * take the same path: run the command under a time limit, parse the table, serialise the rows.
 * Package details are left to winget::info, and nothing is kept here between calls.
 */
#include "service/main/catalogue.h"

#include "base/log.h"
#include "utils/cmd.h"
#include "winget/cell_width.h"
#include "winget/info.h"
#include "winget/list.h"
#include "winget/search.h"

#include <chrono>
#include <cstdio>

namespace service::main {

namespace {

constexpr std::string_view main_target = "halvorn_lib::service::main";
constexpr std::string_view search_target = "halvorn_lib::winget::search";
constexpr auto search_timeout = std::chrono::seconds(20);
constexpr auto list_timeout = std::chrono::seconds(15);

void print_line(const std::string& text)
{
    // Text and line end go out in one fwrite, so lines from commands running at once do not break
    // into each other; the flush shows them at once even when stdout is a pipe.
    std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

base::Result<std::string> search_winget(const std::string& winget_path, const std::string& name,
    const std::string& source)
{
    base::log::debug(search_target, "search_winget: " + name + " , " + source + " begin");
    utils::cmd::CmdResult result = utils::cmd::execute_win_cmd(winget_path,
        winget::search::search_arguments(name, source), true, search_timeout);
    if (!result)
        return base::err("winget appstore search failed: " + result.error());
    base::log::debug(search_target, "execute_win_cmd result : " + result.value());
    return winget::search::to_json(winget::search::parse_search_table(result.value()));
}

}

base::Result<std::string> appstore_search(const std::string& software_name, const std::string& winget_path)
{
    print_line("appstore_search → " + software_name);
    base::log::debug(main_target, "appstore_search → " + software_name);

    // Only the trimmed copy reaches winget. A name of blanks alone becomes empty here and is
    // refused before a process is started.
    std::string name(winget::cells::trim(software_name));
    if (name.empty())
        return base::err("输入不能为空或仅包含空白字符");
    return search_winget(winget_path, name, "winget");
}

base::Result<std::string> winget_list(const std::string& winget_path)
{
    print_line("Listing installed software using winget at: " + winget_path);
    utils::cmd::CmdResult result = utils::cmd::execute_win_cmd(winget_path, { "list", "-s", "winget" }, true,
        list_timeout);
    if (!result) {
        print_line("Error listing winget apps: " + result.error());
        // The runner's text leaves as it is, without a prefix such as a search puts before it.
        return result.release_error();
    }
    print_line("[winget] list result: " + result.value());
    return winget::list::to_json(winget::list::parse_list_table(result.value()));
}

base::Result<std::string> appstore_detail(const std::string& software_id, const std::string& winget_path)
{
    base::Result<winget::info::AppInfo> info = winget::info::get_app_info(winget_path, software_id);
    if (!info)
        return info.release_error();
    return winget::info::to_json(info.value());
}

}
