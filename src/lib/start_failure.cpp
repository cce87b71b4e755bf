#include "lib/start_failure.h"

#include "base/log.h"
#include "framework/error_window.h"
#include "framework/plugins/sql.h"

namespace lib {

namespace {
constexpr std::string_view k_target = "halvorn_lib::lib::run";
}

std::string stored_language(const std::filesystem::path& data)
{
    if (data.empty())
        return "zh";
    auto language = framework::plugins::read_stored_text(data / "store.db",
        "SELECT value FROM settings WHERE key = 'language'");
    if (language == "en" || language == "tran")
        return *language;
    return "zh";
}

std::string start_failure_heading(std::string_view language, const std::string& where)
{
    if (language == "en")
        return where.empty() ? "HALVORN.KAV cannot start" : "HALVORN.KAV cannot unpack winget into " + where;
    if (language == "tran")
        return where.empty() ? "HALVORN.KAV 無法啟動" : "HALVORN.KAV 無法將 winget 解壓縮到 " + where;
    return where.empty() ? "HALVORN.KAV 无法启动" : "HALVORN.KAV 无法将 winget 解压到 " + where;
}

void report_start_failure(const std::string& reason, const std::filesystem::path& folder,
    const std::filesystem::path& data)
{
    const std::string where = folder.empty() ? std::string {} : framework::display_name(folder);
    const std::string text = where.empty() ? reason : where + ": " + reason;
    base::log::error(k_target, "HALVORN.KAV cannot start: " + text);
    (void)framework::show_error_window("HALVORN.KAV", start_failure_heading(stored_language(data), where), text);
}

}
