/*
 * Runs a program under a time limit and reduces the outcome to one string, where only non-empty,
 * valid UTF-8 standard output counts as success.
 */
#include "utils/cmd.h"

#include "base/utf8.h"
#include "platform/process.h"

namespace utils::cmd {

CmdResult execute_win_cmd(const std::string& program, const std::vector<std::string>& args, bool hide_window,
    std::chrono::nanoseconds timeout)
{
    // There is no console window to hide on this platform: children never get one.
    (void)hide_window;

    auto run = platform::process::run_captured(platform::process::resolve_on_path(program), args,
        platform::process::Timeout::from(timeout));
    if (!run.ok())
        return base::err("命令启动失败: " + run.error());
    if (run->completion == platform::process::Completion::TimedOut)
        return base::err("命令执行超时");

    // Standard output wins: once it holds anything, neither standard error nor the exit code is
    // looked at, so a child that prints and then fails still succeeds here.
    if (!run->out.empty()) {
        if (auto bad = base::utf8::first_invalid(run->out))
            return base::err("无法解析 stdout: " + bad->describe());
        return std::move(run->out);
    }
    if (!run->err.empty()) {
        if (auto bad = base::utf8::first_invalid(run->err))
            return base::err("无法解析 stderr: " + bad->describe());
        return base::err(std::move(run->err));
    }
    return base::err("命令无任何输出");
}

}
