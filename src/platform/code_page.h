// The system's ANSI code page (what Windows' GetACP answers), which shortcut files use for their
// local paths.
//
// On Linux it is derived from the locale of the process environment (LC_ALL, then LC_CTYPE, then
// LANG): Chinese as written in mainland China and Singapore gives 936, as written in Taiwan, Hong
// Kong and Macao 950, every other locale 1252. Tests inject a value.
//
// Thread-safety: every function may be called from any thread.
#pragma once

#include <optional>

namespace platform::code_page {

// The current ANSI code page; asked anew on every call (the environment is read each time).
[[nodiscard]] unsigned ansi_code_page();

// Makes ansi_code_page() answer `code_page` until it is reset with std::nullopt. For tests.
void set_ansi_code_page_override(std::optional<unsigned> code_page);

// The code page for a POSIX locale name such as "zh_CN.UTF-8" or "zh_TW"; 1252 for the rest.
[[nodiscard]] unsigned code_page_for_locale(const char* locale_name);

}
