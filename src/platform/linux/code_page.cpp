/*
 * Picks an ANSI code page number: an override held in one atomic wins, otherwise the environment's
 * locale decides, with the listed Chinese territories mapped to 936 or 950 and everything else to
 * 1252.
 */
#include "platform/code_page.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform::code_page {

namespace {

// 0 means no override; no real code page is 0.
std::atomic<unsigned> g_override { 0 };

}

unsigned code_page_for_locale(const char* locale_name)
{
    if (!locale_name)
        return 1252;
    std::string_view name(locale_name);
    // language[_territory][.codeset][@modifier]
    name = name.substr(0, name.find_first_of(".@"));
    // The codeset is already cut off, so "zh_TW.UTF-8" compares as "zh_TW" and gives 950.
    if (name == "zh_CN" || name == "zh_SG")
        return 936;
    if (name == "zh_TW" || name == "zh_HK" || name == "zh_MO")
        return 950;
    return 1252;
}

unsigned ansi_code_page()
{
    if (unsigned forced = g_override.load(std::memory_order_relaxed); forced != 0)
        return forced;
    // The precedence of the POSIX locale variables for LC_CTYPE.
    for (const char* var : { "LC_ALL", "LC_CTYPE", "LANG" }) {
        const char* value = std::getenv(var);
        // An empty variable counts as unset; the first non-empty one decides alone.
        if (value && value[0] != '\0')
            return code_page_for_locale(value);
    }
    return 1252;
}

void set_ansi_code_page_override(std::optional<unsigned> code_page)
{
    g_override.store(code_page.value_or(0), std::memory_order_relaxed);
}

}
