/*
 * Turns a chosen source address into a winget command line and has PowerShell run it elevated. The
 * address picks the argument text and both messages, the program lookup and argument builder
 * supply the command, and a launcher passed in starts it. The short overload binds that launcher
 * to the detached start and the streams to the console.
 */
#include "winget/env.h"

#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/process.h"

#include <iostream>

namespace winget::env {

std::vector<std::string> powershell_arguments(std::string_view argument_list)
{
    // PowerShell joins everything after -Command into one script, so the single quotes must arrive
    // inside argument_list: 'source reset --force' then stays one -ArgumentList value.
    return { "-WindowStyle", "Hidden", "-Command", "Start-Process", "winget", "-ArgumentList",
        std::string(argument_list), "-Verb", "RunAs" };
}

std::string powershell_program()
{
    // Failing to learn the executable's own path is no error; the search simply moves on to $PATH.
    if (auto exe = platform::folders::executable_path(); exe.ok()) {
        auto beside = exe->parent_path() / "powershell";
        if (platform::file_io::is_runnable(beside))
            return beside.string();
    }
    std::string found = platform::process::resolve_on_path("powershell");
    return found.empty() ? "powershell" : found;
}

base::Result<void> launch_detached(const std::string& program, const std::vector<std::string>& args)
{
    // argv[0] is the program itself, so args follow from index 1.
    std::vector<std::string> argv { program };
    argv.insert(argv.end(), args.begin(), args.end());
    return platform::process::spawn_detached(argv, platform::process::Session::Inherit);
}

base::Result<void> change_winget_source(const std::optional<std::string>& source, const Launcher& launch,
    std::ostream& out, std::ostream& err)
{
    if (!source)
        return {};

    std::string argument_list;
    // Both branches that reach the launch set these two; the unsupported case returns first, so
    // neither is null below.
    const char* done = nullptr;
    const char* failure = nullptr;
    if (*source == MIRROR_SOURCE_URL) {
        argument_list = "'source add -n ustc -a " + *source + "'";
        done = "Winget source changed to USTC.";
        failure = "Failed to change winget source with admin rights";
    } else if (*source == DEFAULT_SOURCE_URL) {
        argument_list = "'source reset --force'";
        done = "Winget source reset complete.";
        failure = "Failed to reset winget source with admin rights";
    } else {
        err << "Unsupported winget source: " << *source << '\n' << std::flush;
        return {};
    }

    if (auto started = launch(powershell_program(), powershell_arguments(argument_list)); !started.ok()) {
        // Answered as well as printed: the settings page must not report a switch that never
        // started.
        std::string text = std::string(failure) + ": " + started.error();
        err << text << '\n' << std::flush;
        return base::err(std::move(text));
    }
    out << done << '\n' << std::flush;
    return {};
}

base::Result<void> change_winget_source(const std::optional<std::string>& source)
{
    return change_winget_source(source, launch_detached, std::cout, std::cerr);
}

}
