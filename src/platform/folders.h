// Well-known folders of the user and the program.
//
// On Linux the roaming and the local application-data folders are both $XDG_DATA_HOME (default
// ~/.local/share): the desktop has no such split. Thread-safety: all functions may be called from
// any thread; they read the environment and never cache.
#pragma once

#include "base/result.h"

#include <filesystem>

namespace platform::folders {

// The folder under which programs keep their roaming data. Error "unknown path" when neither
// $XDG_DATA_HOME nor $HOME names an absolute folder.
base::Result<std::filesystem::path> roaming_app_data();

// The folder under which programs keep their machine-local data (logs). Same rules.
base::Result<std::filesystem::path> local_app_data();

// The user's temporary folder ($TMPDIR or /tmp).
std::filesystem::path temp_dir();

// The user's Downloads folder (XDG user dir), or an error text when it cannot be determined.
base::Result<std::filesystem::path> downloads_dir();

// Full path of the running executable.
base::Result<std::filesystem::path> executable_path();

}
