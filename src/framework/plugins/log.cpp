#include "framework/plugins/log.h"

#include "base/log.h"
#include "base/os_error.h"
#include "base/utf8.h"
#include "framework/app.h"
#include "framework/plugin_args.h"
#include "platform/file_io.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

namespace framework::plugins {

namespace {

namespace io = platform::file_io;

// The escape of the character at the start of `text` that could end a line or forge one (C0 and
// C1 controls, DEL, U+2028 and U+2029), or empty when it is written as it is; `length` is its size.
std::string escape_at(std::string_view text, std::size_t& length)
{
    static constexpr char k_hex[] = "0123456789abcdef";
    auto c = static_cast<unsigned char>(text[0]);
    length = 1;
    if (c < 0x20 || c == 0x7f) {
        switch (c) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            return std::string("\\x") + k_hex[c >> 4] + k_hex[c & 15];
        }
    }
    auto next = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    if (c == 0xc2 && next(1) >= 0x80 && next(1) <= 0x9f) {
        length = 2;
        return std::string("\\u00") + k_hex[next(1) >> 4] + k_hex[next(1) & 15];
    }
    if (c == 0xe2 && next(1) == 0x80 && (next(2) == 0xa8 || next(2) == 0xa9)) {
        length = 3;
        return next(2) == 0xa8 ? "\\u2028" : "\\u2029";
    }
    return {};
}

// The size of the log file; 0 when it cannot be told (it is then counted from the writes on).
std::uintmax_t size_of(const std::filesystem::path& file)
{
    auto status = io::status(file);
    return status.ok() ? status->size : 0;
}

// The log file opened to append, created when missing. A symbolic link in its place is refused:
// records written through it would land in, or create, a file elsewhere.
base::Result<platform::Fd> open_for_append(const std::filesystem::path& file)
{
    return io::open(file,
        { .access = io::Access::Write, .create = io::Create::IfMissing, .append = true, .links = io::Links::Refuse });
}

// Appends `text` with every character that could break the record into lines escaped, so no text
// (a page's, or a refused name that a command quotes) can write a record of its own. Keeps at most
// `limit` bytes, never ending inside a UTF-8 sequence or an escape, and says so when anything was
// cut, so a reader of the file knows the record is not whole.
void append_escaped(std::string& line, std::string_view text, std::size_t limit)
{
    std::size_t kept = 0; // bytes of the record's own text appended so far
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t length = 1;
        std::string escaped = escape_at(text.substr(i), length);
        std::size_t piece = escaped.empty() ? 1 : escaped.size();
        if (escaped.empty()) {
            // A whole UTF-8 sequence (or ill-formed subpart) at a time, so a cut never splits one.
            // Measured by the well-formedness check, not by the lead byte alone: a stray lead byte
            // would otherwise carry the line break after it into the file unescaped.
            length = base::utf8::check_sequence(text.substr(i)).length;
            piece = length;
        }
        if (kept + piece > limit) {
            line.append(" [cut: ").append(std::to_string(text.size())).append(" bytes in all]");
            return;
        }
        if (escaped.empty())
            line.append(text.substr(i, length));
        else
            line.append(escaped);
        kept += piece;
        i += length;
    }
}

}

std::string format_log_record(std::time_t utc_seconds, std::string_view target, std::string_view level,
    std::string_view message)
{
    using namespace std::chrono;
    auto moment = sys_seconds(seconds(utc_seconds));
    auto day = floor<days>(moment);
    year_month_day date(day);
    hh_mm_ss time(moment - day);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02u-%02u][%02d:%02d:%02d]", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
    std::string line = stamp;
    line.append("[");
    append_escaped(line, target, k_max_log_target_bytes);
    line.append("][").append(level).append("] ");
    append_escaped(line, message, k_max_log_message_bytes);
    line.append("\n");
    return line;
}

base::Result<void> open_log_file(const std::filesystem::path& folder, const LogConfig& config)
{
    if (auto made = io::create_folders(folder); !made.ok())
        return base::err(
            "cannot create the log folder " + folder.string() + ": " + base::os_error_message(made.failure().code));
    auto path = folder / (config.file_name + ".log");
    if (auto status = io::status(path); status.ok() && status->size > config.max_file_size)
        (void)io::remove_if_present(path);

    auto opened = open_for_append(path);
    if (!opened.ok()) {
        if (io::refused_link(opened.failure()))
            return base::err("refusing to write the log file " + path.string() + " through a symbolic link");
        return base::err("cannot open the log file " + path.string());
    }
    struct File {
        platform::Fd fd;
        std::filesystem::path path;
        std::uintmax_t size = 0;
        std::uintmax_t rotate_size = 0;
        std::mutex mutex;
        // Moves the full file aside and begins a new one; on failure it goes on with the old one.
        void rotate()
        {
            auto aside = path;
            aside += ".1";
            fd = {};
            (void)io::rename(path, aside);
            auto reopened = open_for_append(path);
            fd = reopened.ok() ? std::move(*reopened) : platform::Fd {};
            size = fd ? size_of(path) : 0;
        }
    };
    auto file = std::make_shared<File>();
    file->fd = std::move(*opened);
    file->path = path;
    file->rotate_size = config.rotate_size;
    file->size = size_of(path);
    base::log::set_sink([file](base::log::Level level, std::string_view target, std::string_view message) {
        std::string line = format_log_record(std::time(nullptr), target, base::log::level_name(level), message);
        std::lock_guard lock(file->mutex);
        if (file->size > 0 && file->size + line.size() > file->rotate_size)
            file->rotate();
        if (!file->fd) {
            auto reopened = open_for_append(file->path);
            if (!reopened.ok())
                return;
            file->fd = std::move(*reopened);
        }
        (void)io::write_all(file->fd, line);
        file->size += line.size();
    });
    return {};
}

base::Result<void> LogPlugin::start(App& app)
{
    auto folder = TRY(app.app_log_dir());
    return open_log_file(folder, m_config);
}

namespace {

// A record's level: a number (1 trace, 2 debug, 3 info, 4 warn, 5 error) or a name; info when
// absent.
struct Level {
    const char* key;
    static constexpr const char* type = "json?";
    base::Result<base::log::Level> decode(const PluginArgs& args) const
    {
        nlohmann::json raw = args.value(key);
        if (raw.is_string())
            return base::log::level_from_name(raw.get<std::string>());
        if (raw.is_null())
            return base::log::Level::Info;
        static constexpr base::log::Level k_by_number[] = { base::log::Level::Trace, base::log::Level::Debug,
            base::log::Level::Info, base::log::Level::Warn, base::log::Level::Error };
        if (!raw.is_number_integer() || raw.get<std::int64_t>() < 1 || raw.get<std::int64_t>() > 5)
            return args.fail(key, "expected a level from 1 (trace) to 5 (error), got " + raw.dump());
        return k_by_number[raw.get<std::int64_t>() - 1];
    }
};

}

LogPlugin::LogPlugin(LogConfig config)
    : m_config(std::move(config))
{
    using arg::OptionalText;
    using arg::Text;
    m_commands.push_back(PluginCommand::make("log", Runs::Main,
        takes(Text { "message" }, OptionalText { "location" }, Level { "level" }),
        [](PluginCall&, const std::string& message, const std::optional<std::string>& location,
            base::log::Level level) {
            std::string target = "webview";
            if (location && !location->empty())
                target += ":" + *location;
            // The record's writer escapes what could break it into lines, for every text alike.
            base::log::write(level, target, message);
        }));
}

}
