// Well-known folders of the user and the program.
//
// On Linux the roaming and the local application-data folders are both $XDG_DATA_HOME (default
// ~/.local/share): the desktop has no such split. Thread-safety: all functions may be called from
// any thread; they read the environment and never cache.
#pragma once

#include "base/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform::folders {

// The folder under which programs keep their roaming data. Error "unknown path" when neither
// $XDG_DATA_HOME nor $HOME names an absolute folder.
base::Result<std::filesystem::path> roaming_app_data();

// The folder under which programs keep their machine-local data (logs). Same rules.
base::Result<std::filesystem::path> local_app_data();

// The user's data folder of the desktop: $XDG_DATA_HOME, else ~/.local/share. Error "unknown path"
// as above.
base::Result<std::filesystem::path> data_home();

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config. Error "unknown path: neither
// XDG_CONFIG_HOME nor HOME is set".
base::Result<std::filesystem::path> config_home();

// The user's folder for sockets and locks of the running session ($XDG_RUNTIME_DIR), when set.
std::optional<std::filesystem::path> runtime_dir();

// The program's current working folder; empty when it cannot be told (it was removed).
std::string current_dir();

// The user's temporary folder ($TMPDIR or /tmp).
std::filesystem::path temp_dir();

// The user's Downloads folder (XDG user dir), or an error text when it cannot be determined.
base::Result<std::filesystem::path> downloads_dir();

// The user's folders as GLib reads them once and keeps them for the life of the process (XDG user
// dirs): a folder the desktop does not name is <name> in GLib's home folder. Error "unknown path"
// when neither is absolute.
enum class UserFolder { Desktop, Documents, Pictures, Videos, Music, Public, Templates };
base::Result<std::filesystem::path> user_folder(UserFolder);

// The cache and configuration folders and the home folder, as GLib reads them once and keeps them.
std::filesystem::path cache_folder();
std::filesystem::path config_folder();
std::filesystem::path home_folder();

// Full path of the running executable.
base::Result<std::filesystem::path> executable_path();

}
