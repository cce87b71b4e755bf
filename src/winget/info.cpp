#include "winget/info.h"

#include "utils/cmd.h"

#include <chrono>
#include <cstdio>

namespace winget::info {

namespace {

constexpr auto show_timeout = std::chrono::seconds(15);

}

base::Result<AppInfo> get_app_info(const std::string& winget_path, const std::string& id)
{
    std::string line = "appstore_detail: " + id + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    utils::cmd::CmdResult result = utils::cmd::execute_win_cmd(winget_path, show_arguments(id), true, show_timeout);
    if (!result)
        return result.release_error();
    return parse_show_report(result.value());
}

}
