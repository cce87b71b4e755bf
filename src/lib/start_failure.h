// Telling the user why the program cannot start.
//
// The program has no console: a reason written only to standard error is seen by nobody. A start
// that cannot go on writes its reason to the log and shows it in a message window when a display
// is there; the caller then ends the process as before.
#pragma once

#include <filesystem>
#include <string>

namespace lib {

// Logs `reason` as an error and, when GTK can reach a display, shows it in a modal message window
// and waits until the user closes it. `folder`, when not empty, is the folder the start could not
// set up; the log record, the window's heading and its text name it, since the system's message
// alone ("Not a directory (os error 20)") does not say where. Main thread.
void report_start_failure(const std::string& reason, const std::filesystem::path& folder = {});

}
