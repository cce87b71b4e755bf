// A message window for a failure that happens before any web view exists (the program's start).
#pragma once

#include <filesystem>
#include <string>

namespace framework {

// A path's bytes as text to show: a byte that is not UTF-8 becomes a replacement character.
std::string display_name(const std::filesystem::path& path);

// When GTK can reach a display, shows a modal error window titled `title` with `heading` above
// `text`, kept above other windows, and waits until the user closes it; answers false, showing
// nothing, when there is no display. Main thread.
bool show_error_window(const std::string& title, const std::string& heading, const std::string& text);

}
