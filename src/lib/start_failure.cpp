#include "lib/start_failure.h"

#include "base/log.h"
#include "framework/error_window.h"

namespace lib {

namespace {
constexpr std::string_view k_target = "halvorn_lib::lib::run";
}

void report_start_failure(const std::string& reason, const std::filesystem::path& folder)
{
    const std::string where = folder.empty() ? std::string {} : framework::display_name(folder);
    const std::string text = where.empty() ? reason : where + ": " + reason;
    base::log::error(k_target, "HALVORN.KAV cannot start: " + text);
    const std::string heading = where.empty() ? std::string("HALVORN.KAV cannot start")
                                              : "HALVORN.KAV cannot unpack winget into " + where;
    (void)framework::show_error_window("HALVORN.KAV", heading, text);
}

}
