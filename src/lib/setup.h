#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace framework {
class App;
}

namespace lib {

// The carried winget archive compiled into the program.
std::span<const std::uint8_t> carried_winget_archive();

// The setup step: unpacks the carried winget into <app data>/winget and registers WingetPath.
// Errors: "unknown path", the system's message, or the zip reader's message. Main thread.
base::Result<void> app_setup(framework::App&);

// The folder the setup step unpacks into: <app data>/winget. Error: "unknown path".
base::Result<std::filesystem::path> winget_folder(const framework::App&);

// The part of the setup step that needs no application: the folder to unpack into, given the app
// data folder; answers the path of winget.exe.
base::Result<std::filesystem::path> unpack_winget(const std::filesystem::path& app_data_dir,
    std::span<const std::uint8_t> archive);

}
