/*
 * Turns a verb, a file text and a parameter text into either a request to the desktop's default
 * handler or a directly started process. Decisions fall in a fixed order: verb, address, existence
 * on disk, folder, runnable file, document. Handlers, process starts and the program search go
 * through a Backend, while existence and file type are read from the disk directly. GIO errors and
 * errno values are translated into the header's numeric answers on the way back.
 */
#include "platform/shell.h"

#include "base/ascii.h"
#include "platform/folders.h"
#include "platform/process.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::shell {

namespace {

// "scheme:" with a scheme of two or more characters (so a drive letter is not one).
bool is_address(std::string_view s)
{
    // A colon at index 1, as in "C:\x", fails; "mailto:a" passes with its colon at 6. The first
    // character must be a letter, so "./a:b" is a path.
    auto colon = s.find(':');
    if (colon == std::string_view::npos || colon < 2)
        return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(s[0]))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        char c = s[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// Judges by content as well as permission, so an executable bit on a text document does not make
// it a program. A file that cannot be read counts as not runnable. A folder can pass the access
// test, but reading it fails.
bool looks_runnable(const std::string& path)
{
    if (access(path.c_str(), X_OK) != 0)
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[4] = {};
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    return (n == 4
               && std::memcmp(head,
                      "\x7f"
                      "ELF",
                      4)
                   == 0)
        || (n >= 2 && head[0] == '#' && head[1] == '!');
}

std::int32_t from_errno(int e)
{
    switch (e) {
    case 0:
        return SUCCESS;
    case ENOENT:
        return FILE_NOT_FOUND;
    case ENOTDIR:
        return PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ACCESS_DENIED;
    case ENOMEM:
    case EAGAIN:
        return OUT_OF_MEMORY;
    case ENOEXEC:
        return BAD_FORMAT;
    default:
        return NO_ASSOCIATION;
    }
}

// What a missing path answers: its folder exists (file not found) or not (path not found).
std::int32_t missing(const std::string& path, int e)
{
    // The saved error decides where it already names the cause; otherwise the parent is looked at.
    // With ENOENT, "/a/b.txt" answers 2 when /a is a folder and 3 when it does not exist.
    if (e == EACCES)
        return ACCESS_DENIED;
    if (e == ENOTDIR)
        return PATH_NOT_FOUND;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty())
        return FILE_NOT_FOUND;
    struct stat st { };
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? FILE_NOT_FOUND : PATH_NOT_FOUND;
}

std::int32_t open_with_default(const std::string& uri)
{
    g_autoptr(GError) error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return SUCCESS;
    std::int32_t code = NO_ASSOCIATION;
    // GError codes are numbered per domain, so the code means something only once the domain
    // matches; other failures stay NO_ASSOCIATION.
    if (error && error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_NOT_FOUND)
            code = FILE_NOT_FOUND;
        else if (error->code == G_IO_ERROR_PERMISSION_DENIED)
            code = ACCESS_DENIED;
    }
    return code;
}

std::string file_uri(const std::string& absolute)
{
    g_autofree gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    return uri ? uri : "";
}

}

Backend system_backend()
{
    Backend b;
    b.open_uri = open_with_default;
    b.spawn = [](const std::vector<std::string>& argv) {
        int e = 0;
        (void)process::spawn_detached(argv, process::Session::New, &e);
        return e;
    };
    b.find_program = [](const std::string& name) {
        // The running program's own folder first, as the Windows shell looks in the application's
        // folder before the PATH: the stand-ins of system programs sit there.
        if (auto exe = folders::executable_path(); exe.ok() && exe->has_parent_path())
            if (std::string beside = (exe->parent_path() / name).string(); looks_runnable(beside))
                return beside;
        return process::resolve_on_path(name);
    };
    b.elevated = geteuid() == 0;
    return b;
}

std::int32_t shell_execute(const std::string& operation, const std::string& file, const std::string& params)
{
    return shell_execute(operation, file, params, system_backend());
}

std::int32_t shell_execute(const std::string& operation, const std::string& file, const std::string& params,
    const Backend& backend)
{
    const std::string verb = base::ascii::to_lower(operation);
    const bool runas = verb == "runas";
    if (!(verb.empty() || verb == "open" || verb == "explore" || runas))
        return NO_ASSOCIATION;
    if (file.empty())
        return FILE_NOT_FOUND;

    if (is_address(file))
        return verb.empty() || verb == "open" ? backend.open_uri(file) : NO_ASSOCIATION;

    std::error_code ec;
    std::string absolute = std::filesystem::absolute(file, ec).string();
    if (ec)
        return FILE_NOT_FOUND;
    struct stat st { };
    if (stat(absolute.c_str(), &st) != 0) {
        // Saved at once, because the search below makes system calls that can overwrite errno.
        const int e = errno;
        // A bare program name ("control.exe") that the current folder lacks is searched for as the
        // Windows shell does; the Windows system programs the front end opens this way are found
        // beside the program.
        std::string found = e == ENOENT && file.find('/') == std::string::npos ? backend.find_program(file) : "";
        // This second stat refills st, so the type tests below judge the found program. If nothing
        // usable is found, the answer describes the original path and its first error.
        if (found.empty() || stat(found.c_str(), &st) != 0)
            return missing(absolute, e);
        absolute = std::move(found);
    }

    if (S_ISDIR(st.st_mode))
        return runas ? NO_ASSOCIATION : backend.open_uri(file_uri(absolute));
    // The regular-file test comes first so that a pipe or device is not opened just to read its
    // head.
    if (S_ISREG(st.st_mode) && looks_runnable(absolute)) {
        if (verb == "explore")
            return NO_ASSOCIATION;
        std::vector<std::string> argv;
        // Elevation puts pkexec in front: the parameters -a "b c" give four arguments, namely
        // pkexec, the program, -a and b c.
        if (runas && !backend.elevated) {
            // Without a way to elevate, the program is not started at all: started unelevated, it
            // would run without the rights it was asked to have while the caller heard success.
            std::string pkexec = backend.find_program("pkexec");
            if (pkexec.empty())
                return ACCESS_DENIED;
            argv.push_back(std::move(pkexec));
        }
        argv.push_back(absolute);
        for (auto& a : split_parameters(params))
            argv.push_back(std::move(a));
        return from_errno(backend.spawn(argv));
    }
    if (verb.empty() || verb == "open")
        return backend.open_uri(file_uri(absolute));
    return NO_ASSOCIATION;
}

// The text a\\"b c" d gives two arguments, a\b c and d: two backslashes become one, and the quote
// after them opens a group. A quote left open runs to the end of the text.
std::vector<std::string> split_parameters(std::string_view p)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = p.size();
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (;;) {
        while (i < n && blank(p[i]))
            ++i;
        if (i >= n)
            break;
        // Each pass yields one argument even when it stays empty, so a lone "" is passed on as an
        // empty argument.
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !blank(p[i]))) {
            if (p[i] == '\\') {
                std::size_t k = 0;
                while (i < n && p[i] == '\\') {
                    ++k;
                    ++i;
                }
                if (i < n && p[i] == '"') {
                    arg.append(k / 2, '\\');
                    if (k % 2 == 1) {
                        arg.push_back('"');
                        ++i;
                    }
                    // An even count leaves the quote to the grouping rule below.
                } else {
                    arg.append(k, '\\');
                }
                continue;
            }
            if (p[i] == '"') {
                // Inside a group a doubled quote adds one quote and the group stays open: "a""b"
                // gives a"b.
                if (quoted && i + 1 < n && p[i + 1] == '"') {
                    arg.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg.push_back(p[i++]);
        }
        args.push_back(std::move(arg));
    }
    return args;
}

}
