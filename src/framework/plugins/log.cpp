#include "framework/plugins/log.h"

#include "base/log.h"
#include "framework/app.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace framework::plugins {

std::string format_log_record(std::time_t utc_seconds, std::string_view target, std::string_view level, std::string_view message)
{
    std::tm tm {};
    gmtime_r(&utc_seconds, &tm);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string line = stamp;
    line.append("[").append(target).append("][").append(level).append("] ").append(message).append("\n");
    return line;
}

base::Result<void> open_log_file(const std::filesystem::path& folder, const LogConfig& config)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return base::err("cannot create the log folder " + folder.string() + ": " + ec.message());
    auto path = folder / (config.file_name + ".log");
    auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > config.max_file_size)
        std::filesystem::remove(path, ec);

    std::FILE* raw = std::fopen(path.c_str(), "ae");
    if (!raw)
        return base::err("cannot open the log file " + path.string());
    struct File {
        std::FILE* f;
        std::mutex mutex;
        ~File() { std::fclose(f); }
    };
    auto file = std::make_shared<File>();
    file->f = raw;
    base::log::set_sink([file](base::log::Level level, std::string_view target, std::string_view message) {
        std::string line = format_log_record(std::time(nullptr), target, base::log::level_name(level), message);
        std::lock_guard lock(file->mutex);
        std::fwrite(line.data(), 1, line.size(), file->f);
        std::fflush(file->f);
    });
    return {};
}

base::Result<void> LogPlugin::start(App& app)
{
    auto folder = TRY(app.app_log_dir());
    return open_log_file(folder, m_config);
}

bool LogPlugin::handle(App&, const std::string& command, Invoke& call, const CommandScope&)
{
    if (command != "log")
        return false;
    const auto* args = std::get_if<nlohmann::json>(&call.payload);
    if (!args || !args->is_object() || !args->contains("message") || !(*args)["message"].is_string()) {
        call.responder.reject("log: the message must be a text");
        return true;
    }
    // Levels come as numbers (1 trace … 5 error) or names.
    base::log::Level level = base::log::Level::Info;
    if (auto it = args->find("level"); it != args->end()) {
        if (it->is_number_integer()) {
            static constexpr base::log::Level k_by_number[] = { base::log::Level::Trace, base::log::Level::Trace,
                base::log::Level::Debug, base::log::Level::Info, base::log::Level::Warn, base::log::Level::Error };
            int n = it->get<int>();
            level = k_by_number[n >= 0 && n <= 5 ? n : 3];
        } else if (it->is_string()) {
            level = base::log::level_from_name(it->get<std::string>());
        }
    }
    std::string target = "webview";
    if (auto it = args->find("location"); it != args->end() && it->is_string() && !it->get<std::string>().empty())
        target += ":" + it->get<std::string>();
    base::log::write(level, target, (*args)["message"].get<std::string>());
    call.responder.resolve(nullptr);
    return true;
}

}
