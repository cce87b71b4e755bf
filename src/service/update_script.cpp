#include "service/update_script.h"

#include "platform/folders.h"
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

namespace {

bool has_control(std::string_view s)
{
    return std::any_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

base::Result<void> refuse_if_any(std::string_view path, std::string_view forbidden)
{
    if (has_control(path) || path.find_first_of(forbidden) != std::string_view::npos)
        return base::err("更新路径包含不安全的字符: " + std::string(path));
    return {};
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
base::Result<void> write_replacing(const std::filesystem::path& target, const std::string& text, mode_t mode)
{
    auto fail = [](int e) { return base::err("写入更新脚本失败: " + platform::process::os_error_text(e)); };
    std::string temp = target.string() + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    int error = 0;
    for (std::size_t done = 0; done < text.size() && error == 0;) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
    }
    if (error == 0 && fchmod(fd, mode) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        return fail(error);
    }
    return {};
}

}

base::Result<std::string> build_batch_script(std::uint32_t pid, std::string_view update_file, std::string_view run_file)
{
    // Inside the template's double quotes the interpreter still expands %...% and ends the
    // quoting at a double quote; a line break would start a command of its own.
    TRY(refuse_if_any(update_file, "\"%"));
    TRY(refuse_if_any(run_file, "\"%"));
    const std::string id = std::to_string(pid);
    const std::string name = after_last(run_file, '\\');
    const std::string update = with_backslashes(update_file);
    const std::string run = with_backslashes(run_file);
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
    // Inside double quotes the shell still reads $, `, \ and the closing quote.
    TRY(refuse_if_any(update_file, "$`\\\""));
    TRY(refuse_if_any(run_file, "$`\\\""));
    const std::string id = std::to_string(pid);
    const std::string name = after_last(run_file, '/');
    const std::string update(update_file);
    const std::string run(run_file);
    std::string s;
    s += "#!/bin/sh\n";
    s += "while readlink /proc/" + id + "/exe 2>/dev/null | grep -qiF -- \"" + name + "\"; do\n";
    s += "    sleep 1\n";
    s += "done\n";
    s += "sleep 1\n";
    s += "mv -f -- \"" + update + "\" \"" + run + "\"\n";
    // A downloaded build arrives without the execute permission.
    s += "chmod u+x -- \"" + run + "\"\n";
    s += "\"" + run + "\" </dev/null >/dev/null 2>&1 &\n";
    s += "sleep 1\n";
    s += "rm -f -- \"$0\"\n";
    s += "exit 0\n";
    return s;
}

base::Result<void> do_update(const std::string& update_file, const std::string& run_file,
    const std::filesystem::path& temp_dir, std::uint32_t pid)
{
    // Both are built before anything is written, so a refused path leaves no script behind.
    std::string batch = TRY(build_batch_script(pid, update_file, run_file));
    std::string shell = TRY(build_shell_script(pid, update_file, run_file));
    TRY(write_replacing(temp_dir / "update_replace.bat", batch, 0600));
    TRY(write_replacing(temp_dir / "update_replace.sh", shell, 0700));
    return {};
}

base::Result<void> do_update(const std::string& update_file, const std::string& run_file)
{
    return do_update(update_file, run_file, platform::folders::temp_dir(), static_cast<std::uint32_t>(getpid()));
}

}
