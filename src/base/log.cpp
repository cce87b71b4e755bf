/*
 * Holds one process-wide sink behind a mutex and passes records to it, and maps levels to and from
 * names.
 */
#include "base/log.h"

#include "base/ascii.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace base::log {

namespace {
std::mutex g_mutex;
std::shared_ptr<const Sink> g_sink;
}

std::string_view level_name(Level level)
{
    switch (level) {
    case Level::Error:
        return "ERROR";
    case Level::Warn:
        return "WARN";
    case Level::Info:
        return "INFO";
    case Level::Debug:
        return "DEBUG";
    case Level::Trace:
        return "TRACE";
    }
    return "INFO";
}

Level level_from_name(std::string_view name)
{
    const std::string lower = ascii::to_lower(name);
    if (lower == "error")
        return Level::Error;
    if (lower == "warn" || lower == "warning")
        return Level::Warn;
    if (lower == "debug")
        return Level::Debug;
    if (lower == "trace")
        return Level::Trace;
    return Level::Info;
}

void set_sink(Sink sink)
{
    std::lock_guard lock(g_mutex);
    // An empty function is stored as a null pointer, which is what write tests before calling.
    g_sink = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
}

void write(Level level, std::string_view target, std::string_view message)
{
    // This copy keeps the sink alive if another thread replaces it mid-call. Calling it after the
    // lock is released lets a sink log or call set_sink without deadlock.
    std::shared_ptr<const Sink> sink;
    {
        std::lock_guard lock(g_mutex);
        sink = g_sink;
    }
    if (sink)
        (*sink)(level, target, message);
}

}
