// utils::common::cmd_exec: the body of the command `cmd_exec`, which runs a program for the front
// end (it uninstalls portable library items with it) and answers what the program wrote.
//
// Thread-safety: may run on any thread, several calls at once; calls share nothing.
#pragma once

#include "base/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace utils::common {

// Starts `exe_path` with `args` (one argument each, no shell), standard input from the null
// device, both outputs captured, and waits at most `wait` seconds (a deadline the clock cannot
// hold means no time-out). A program named without a folder is looked up in the folder of the
// running executable, then in the folders of $PATH (never in the current folder), first as named
// and then with ".exe" added when the name has no extension.
//
// Answers standard output when it is not empty, otherwise standard error when that is not empty,
// both decoded as UTF-8 with U+FFFD for invalid bytes. Errors:
//   "命令执行失败: " + detail  the start failed ("program not found",
//                               "program path has no file name",
//                               "nul byte found in provided data", or the system's message with
//                               " (os error N)"), or reading/waiting failed;
//   "命令执行超时"             the deadline passed first (the program keeps running);
//   "命令无任何输出"           the program wrote nothing.
// The exit code plays no part. Blocks the calling thread until one of these is decided.
base::Result<std::string> cmd_exec(const std::string& exe_path, const std::vector<std::string>& args, bool hide_windows,
    std::uint64_t wait);

}
