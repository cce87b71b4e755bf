// Telling the user why the program cannot start.
//
// The program has no console: a reason written only to standard error is seen by nobody. A start
// that cannot go on writes its reason to the log and shows it in a message window when a display
// is there; the caller then ends the process as before.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lib {

// The interface language the user chose, as the page stored it in the data folder `data`
// (store.db, setting "language"): "zh", "en" or "tran". The page's own first and fallback language,
// "zh", when none is stored, the database cannot be read or the stored value is none of the three.
std::string stored_language(const std::filesystem::path& data);

// The message window's heading in `language` (one of stored_language's answers): that the program
// cannot start, or, when `where` is not empty, that it cannot unpack winget into that folder.
std::string start_failure_heading(std::string_view language, const std::string& where);

// Logs `reason` as an error and, when GTK can reach a display, shows it in a modal message window
// and waits until the user closes it. `folder`, when not empty, is the folder the start could not
// set up; the log record, the window's heading and its text name it, since the system's message
// alone ("Not a directory (os error 20)") does not say where. The window speaks the language stored
// in the data folder `data` (see stored_language); the log record stays in English. Main thread.
void report_start_failure(const std::string& reason, const std::filesystem::path& folder = {},
    const std::filesystem::path& data = {});

}
