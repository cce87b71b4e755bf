// do_update: writes the script that replaces the program with its downloaded new build.
//
// The script waits until the running program (by process id and file name) has ended, moves the
// new build over the executable, starts it and deletes itself. Two forms are written into the
// temporary folder: update_replace.bat (the Windows command interpreter's) and, beside it,
// update_replace.sh (POSIX shell, mode 0700). Nothing here starts either script.
//
// Thread-safety: any thread; two calls at once race on the same two files (the last one stays).
#pragma once

#include "base/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace service {

// The batch script: thirteen lines ended by "\n", the placeholders filled with the process id,
// the part of `run_file` after its last "\", and both paths with "/" turned into "\"; every "%"
// is written "%%" so that the interpreter reads it as itself. Error only when a path holds what no
// Windows path can and what would break the line: a double quote or a control character.
base::Result<std::string> build_batch_script(std::uint32_t pid, std::string_view update_file,
    std::string_view run_file);

// The POSIX shell script doing the same steps, with the paths as given inside single quotes (a
// quote written '\''), so every byte stands for itself. Error only for a NUL, which no file name
// holds.
base::Result<std::string> build_shell_script(std::uint32_t pid, std::string_view update_file,
    std::string_view run_file);

// Writes both scripts for the running process into platform::folders::temp_dir(). Errors: a refused
// path ("更新路径包含不安全的字符: <path>"), nothing written; or a failed write of the batch file
// ("写入更新脚本失败: <system message> (os error N)"). Once the batch file is written the call
// succeeds; a failed write of the shell form is only logged. Each file is written beside its final
// name and renamed over it, so an older script is replaced whole and a link planted under the name
// is replaced rather than followed.
base::Result<void> do_update(const std::string& update_file, const std::string& run_file);

// The same into `temp_dir` for process `pid` (tests).
base::Result<void> do_update(const std::string& update_file, const std::string& run_file,
    const std::filesystem::path& temp_dir, std::uint32_t pid);

}
