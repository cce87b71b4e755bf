// winget::env: switching the package source of the machine's winget.
//
// The two source addresses are settings of the build shared with the front end: its settings page
// offers exactly these two texts, and the second is the default of its `wingetSource` setting.
#pragma once

#include "base/result.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winget::env {

// The university mirror of the community source, registered under the name "ustc".
inline constexpr std::string_view MIRROR_SOURCE_URL = "https://mirrors.ustc.edu.cn/winget-source";
// winget's default community source.
inline constexpr std::string_view DEFAULT_SOURCE_URL = "https://cdn.winget.microsoft.com/cache";

// Starts `program` with `args` and does not wait for it; an error text when it cannot be started.
using Launcher = std::function<base::Result<void>(const std::string& program, const std::vector<std::string>& args)>;

// The nine arguments handed to PowerShell: a hidden window, then Start-Process of winget with
// `argument_list` (already in single quotes), elevated through the RunAs verb.
std::vector<std::string> powershell_arguments(std::string_view argument_list);

// The PowerShell stand-in beside the running executable when there is one, else "powershell" as
// found on $PATH (the bare name when it is not found, so the start reports it).
std::string powershell_program();

// Starts `powershell_program()` detached, its standard streams inherited.
base::Result<void> launch_detached(const std::string& program, const std::vector<std::string>& args);

// No value: does nothing. MIRROR_SOURCE_URL: has PowerShell add the mirror as source "ustc" and
// prints "Winget source changed to USTC.". DEFAULT_SOURCE_URL: has it reset the sources and prints
// "Winget source reset complete.". Texts compare exactly. Anything else: writes "Unsupported winget
// source: <value>" to standard error and starts nothing. Never waits for PowerShell.
//
// Error (after writing it to standard error as well): PowerShell could not be started,
// "Failed to change winget source with admin rights: <reason>" or
// "Failed to reset winget source with admin rights: <reason>".
//
// Thread-safety: any thread; meant for the main thread (it only waits for the process start).
base::Result<void> change_winget_source(const std::optional<std::string>& source);

// The same with the launcher and the two output streams supplied (tests).
base::Result<void> change_winget_source(const std::optional<std::string>& source, const Launcher& launch,
    std::ostream& out, std::ostream& err);

}
