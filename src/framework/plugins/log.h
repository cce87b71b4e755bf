// The logging plug-in: one file in the application's log folder, every level, UTC time stamps,
// records "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message". A file larger than the limit is begun
// anew when the plug-in starts. While the program runs, a file that grows past a second, larger
// size is moved aside to "<name>.log.1" (replacing the one before) and begun anew, so a flood of
// records (a page can write as many as it likes) never fills the disk.
#pragma once

#include "framework/plugin.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace framework::plugins {

struct LogConfig {
    std::string file_name = "halvorn"; // the plug-in adds ".log"
    std::uintmax_t max_file_size = 40000;
    // While running: the size past which the file is moved aside and begun anew.
    std::uintmax_t rotate_size = 4 * 1024 * 1024;
};

// A record's target and message are cut to these lengths: a page (or a failing command that
// quotes its input) must not turn one record into megabytes of log file.
inline constexpr std::size_t k_max_log_target_bytes = 1024;
inline constexpr std::size_t k_max_log_message_bytes = 64 * 1024;

// One record line (with its line feed) for a moment in UTC; a longer target or message is cut and
// marked " [cut: <n> bytes in all]". Line feeds, carriage returns, tabs and other control
// characters (C0, DEL, C1, U+2028, U+2029) in either are written as escapes ("\n", "\x1b",
// "\u0085"), so one record is always exactly one line.
std::string format_log_record(std::time_t utc_seconds, std::string_view target, std::string_view level,
    std::string_view message);

// Opens (or begins anew) the log file in `folder` and installs it as the process's log sink.
base::Result<void> open_log_file(const std::filesystem::path& folder, const LogConfig&);

class LogPlugin final : public Plugin {
public:
    explicit LogPlugin(LogConfig config);
    std::string_view name() const override { return "log"; }
    base::Result<void> start(App&) override;
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    LogConfig m_config;
    std::vector<PluginCommand> m_commands;
};

}
