#include "service/update_script.h"

#include "base/log.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/process.h"

#include <algorithm>

namespace service {

namespace {

// What no Windows path can hold and what would break the batch file's quoting or lines: a double
// quote ends the template's quoting, a control character (line feed, carriage return, NUL, ...)
// ends or cuts the line.
base::Result<void> refuse_for_batch(std::string_view path)
{
    bool bad = std::any_of(path.begin(), path.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || c == '"';
    });
    if (bad)
        return base::err("更新路径包含不安全的字符: " + std::string(path));
    return {};
}

// The command interpreter expands %...% even inside double quotes; in a batch file "%%" is a
// literal "%", so a path keeps its percent signs.
std::string batch_literal(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

// Single quotes make every byte literal to the shell except the quote itself, which is written as
// '\'' (close, escaped quote, reopen).
std::string shell_quoted(std::string_view s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += '\'';
    return out;
}

std::string with_backslashes(std::string_view s)
{
    std::string out(s);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::string after_last(std::string_view s, char separator)
{
    auto at = s.rfind(separator);
    return std::string(at == std::string_view::npos ? s : s.substr(at + 1));
}

// Writes `text` to `target` through a fresh file in the same folder renamed over it.
base::Result<void> write_replacing(const std::filesystem::path& target, const std::string& text, std::uint32_t mode)
{
    if (auto written = platform::file_io::write_file_replacing(target, text, mode); !written.ok())
        return base::err("写入更新脚本失败: " + written.error());
    return {};
}

}

base::Result<std::string> build_batch_script(std::uint32_t pid, std::string_view update_file, std::string_view run_file)
{
    TRY(refuse_for_batch(update_file));
    TRY(refuse_for_batch(run_file));
    const std::string id = std::to_string(pid);
    const std::string name = batch_literal(after_last(run_file, '\\'));
    const std::string update = batch_literal(with_backslashes(update_file));
    const std::string run = batch_literal(with_backslashes(run_file));
    std::string s;
    s += "@echo off\n";
    s += ":loop\n";
    s += "tasklist /fi \"PID eq " + id + "\" | findstr /i \"" + name + "\" >nul\n";
    s += "if %ERRORLEVEL%==0 (\n";
    s += "    timeout /t 1 /nobreak >nul\n";
    s += "    goto loop\n";
    s += ")\n";
    s += "timeout /t 1\n";
    s += "move /Y \"" + update + "\" \"" + run + "\"\n";
    s += "start \"\" \"" + run + "\"\n";
    s += "timeout /t 1\n";
    s += "del \"%~f0\"\n";
    s += "exit\n";
    return s;
}

base::Result<std::string> build_shell_script(std::uint32_t pid, std::string_view update_file, std::string_view run_file)
{
    // A file name holds any byte but NUL; the shell script carries it through single quotes.
    for (std::string_view path : { update_file, run_file })
        if (path.find('\0') != std::string_view::npos)
            return base::err("更新路径包含不安全的字符: " + std::string(path));
    const std::string id = std::to_string(pid);
    const std::string name = shell_quoted(after_last(run_file, '/'));
    const std::string update = shell_quoted(update_file);
    const std::string run = shell_quoted(run_file);
    std::string s;
    s += "#!/bin/sh\n";
    s += "while readlink /proc/" + id + "/exe 2>/dev/null | grep -qiF -- " + name + "; do\n";
    s += "    sleep 1\n";
    s += "done\n";
    s += "sleep 1\n";
    s += "mv -f -- " + update + " " + run + "\n";
    // A downloaded build arrives without the execute permission.
    s += "chmod u+x -- " + run + "\n";
    s += run + " </dev/null >/dev/null 2>&1 &\n";
    s += "sleep 1\n";
    s += "rm -f -- \"$0\"\n";
    s += "exit 0\n";
    return s;
}

base::Result<void> do_update(const std::string& update_file, const std::string& run_file,
    const std::filesystem::path& temp_dir, std::uint32_t pid)
{
    // Both are built before anything is written, so a refused path leaves no script behind. The
    // shell form refuses only NUL, which the batch form refuses too.
    std::string batch = TRY(build_batch_script(pid, update_file, run_file));
    std::string shell = TRY(build_shell_script(pid, update_file, run_file));
    TRY(write_replacing(temp_dir / "update_replace.bat", batch, 0600));
    // The batch file is the command's result; the shell form beside it is an extra for this
    // platform, so failing to write it is recorded rather than answered.
    if (auto written = write_replacing(temp_dir / "update_replace.sh", shell, 0700); !written.ok())
        base::log::warn("halvorn_lib::service::update_script", written.error());
    return {};
}

base::Result<void> do_update(const std::string& update_file, const std::string& run_file)
{
    return do_update(update_file, run_file, platform::folders::temp_dir(),
        static_cast<std::uint32_t>(platform::process::current_id()));
}

}
