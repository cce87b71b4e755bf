#include "framework/plugins/log.h"

#include "base/log.h"
#include "framework/app.h"
#include "framework/plugin_args.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace framework::plugins {

namespace {

// Keeps at most `limit` bytes of `text`, never ending inside a UTF-8 sequence, and says so when
// anything was cut, so a reader of the file knows the record is not whole.
void append_capped(std::string& line, std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) {
        line.append(text);
        return;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    line.append(text.substr(0, end)).append(" [cut: ").append(std::to_string(text.size())).append(" bytes in all]");
}

}

std::string format_log_record(std::time_t utc_seconds, std::string_view target, std::string_view level,
    std::string_view message)
{
    std::tm tm {};
    gmtime_r(&utc_seconds, &tm);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d]", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string line = stamp;
    line.append("[");
    append_capped(line, target, k_max_log_target_bytes);
    line.append("][").append(level).append("] ");
    append_capped(line, message, k_max_log_message_bytes);
    line.append("\n");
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

namespace {

// A page's text never spans lines in the file: a line break would let it forge records.
std::string one_line(std::string text)
{
    for (std::size_t pos = 0; (pos = text.find_first_of("\r\n", pos)) != std::string::npos;) {
        text.replace(pos, 1, text[pos] == '\n' ? "\\n" : "\\r");
        pos += 2;
    }
    return text;
}

}

bool LogPlugin::handle(App&, const std::string& command, Invoke& call, const CommandScope&)
{
    if (command != "log")
        return false;
    PluginArgs args("plugin:log|log", call.payload);
    auto message = args.text("message");
    auto location = args.optional_text("location");
    if (!message.ok() || !location.ok()) {
        call.responder.reject(!message.ok() ? message.error() : location.error());
        return true;
    }
    // Levels come as numbers (1 trace, 2 debug, 3 info, 4 warn, 5 error) or as names.
    base::log::Level level = base::log::Level::Info;
    nlohmann::json raw = args.value("level");
    if (raw.is_string()) {
        level = base::log::level_from_name(raw.get<std::string>());
    } else if (!raw.is_null()) {
        static constexpr base::log::Level k_by_number[] = { base::log::Level::Trace, base::log::Level::Debug,
            base::log::Level::Info, base::log::Level::Warn, base::log::Level::Error };
        if (!raw.is_number_integer() || raw.get<std::int64_t>() < 1 || raw.get<std::int64_t>() > 5) {
            call.responder.reject(
                args.fail("level", "expected a level from 1 (trace) to 5 (error), got " + raw.dump()).text);
            return true;
        }
        level = k_by_number[raw.get<std::int64_t>() - 1];
    }
    std::string target = "webview";
    if (*location && !(*location)->empty())
        target += ":" + one_line(**location);
    base::log::write(level, target, one_line(*message));
    call.responder.resolve(nullptr);
    return true;
}

}
