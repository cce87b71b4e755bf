/*
 * Resolves a program name to a path, runs it with captured output under a time limit and answers
 * its text. Names and arguments are checked before anything is started, and failures up to and
 * including the run itself share one error prefix.
 */
#include "utils/common/cmd_exec.h"

#include "base/utf8.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace utils::common {

namespace {

// The folders a bare program name is looked for in, in order: the running executable's, then $PATH's.
std::vector<std::string> search_folders()
{
    std::vector<std::string> folders;
    // When the executable's own path cannot be found, the search goes on with the $PATH folders
    // alone.
    if (auto exe = platform::folders::executable_path(); exe.ok() && exe->has_parent_path())
        folders.push_back(exe->parent_path().string());
    for (auto& folder : platform::process::path_folders())
        folders.push_back(std::move(folder));
    return folders;
}

base::Result<std::string> find_program(const std::string& name)
{
    std::vector<std::string> names { name };
    if (name.find('.') == std::string::npos)
        names.push_back(name + ".exe");
    // Both names are tried in one folder before the next: "tool" with folders A and B gives
    // A/tool, A/tool.exe, B/tool, B/tool.exe.
    for (const auto& folder : search_folders())
        for (const auto& n : names)
            if (std::string candidate = folder + "/" + n; platform::file_io::is_runnable(candidate))
                return candidate;
    return base::err("program not found");
}

base::Result<std::string> program_to_start(const std::string& exe_path)
{
    if (exe_path.find('\0') != std::string::npos)
        return base::err("nul byte found in provided data");
    if (exe_path.empty() || exe_path.back() == '/')
        return base::err("program path has no file name");
    // A path with a slash skips the search and is not checked for existence here; a missing file
    // only shows when the start fails.
    if (exe_path.find('/') != std::string::npos)
        return exe_path;
    return find_program(exe_path);
}

}

base::Result<std::string> cmd_exec(const std::string& exe_path, const std::vector<std::string>& args, bool hide_windows,
    std::uint64_t wait)
{
    // Children never get a console window on this platform, so there is nothing to hide.
    (void)hide_windows;

    auto program = program_to_start(exe_path);
    if (!program.ok())
        return base::err("命令执行失败: " + program.error());
    // Program arguments are passed to the system as NUL-terminated strings, so an embedded NUL
    // would silently cut one short.
    for (const auto& a : args)
        if (a.find('\0') != std::string::npos)
            return base::err("命令执行失败: nul byte found in provided data");

    auto run = platform::process::run_captured(program.value(), args, { wait, 0 });
    if (!run.ok())
        return base::err("命令执行失败: " + run.error());
    if (run->completion == platform::process::Completion::TimedOut)
        return base::err("命令执行超时");
    if (!run->out.empty())
        return base::utf8::decode_lossy(run->out);
    // Standard error text is answered as a success, so the caller cannot tell it from standard
    // output.
    if (!run->err.empty())
        return base::utf8::decode_lossy(run->err);
    return base::err("命令无任何输出");
}

}
