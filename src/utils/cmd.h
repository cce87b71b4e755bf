// utils::cmd: the external-command runner through which the catalogue commands run the carried
// winget.
#pragma once

#include "base/result.h"

#include <chrono>
#include <string>
#include <vector>

namespace utils::cmd {

// The child's whole standard output as UTF-8 text, or an error text ("命令执行超时",
// "命令无任何输出", the standard error text, "无法解析 stdout: ...", "无法解析 stderr: ...",
// "命令启动失败: ...").
using CmdResult = base::Result<std::string>;

// Runs `program` with `args` (no shell, standard input from the null device), drains both outputs
// concurrently and waits at most `timeout`. A child that outlives the time-out is left running (and
// reaped when it ends). Blocks the calling thread: call it from a blocking-pool task.
CmdResult execute_win_cmd(const std::string& program, const std::vector<std::string>& args, bool hide_window,
    std::chrono::nanoseconds timeout);

}
