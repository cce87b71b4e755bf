// cmd.exe: a stand-in for the Windows command interpreter that carries out exactly the two
// commands the program stores to remove a portable package, as cmd_exec hands them over:
//
//   cmd.exe /C 'del /f /q "<file>"'       deletes one file
//   cmd.exe /C 'rmdir /s /q "<folder>"'   deletes one folder with everything in it
//
// where the command is one argument and <file> or <folder> is one absolute path in double quotes
// with no "." or ".." component, no double quote, no "%" and no control character. Everything else
// is refused with a message on standard error and a non-zero exit, and touches nothing: this
// program deletes what it is given, so it must never become a way to run other commands or to
// reach paths that the stored command does not name plainly.
//
// Like cmd, it prints nothing when the deletion succeeded and prints cmd's own complaint on
// standard error when the target is missing or of the wrong kind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

enum class Verb { DeleteFile, RemoveFolder };

struct Command {
    Verb verb;
    std::string target;
};

int fail(std::string_view message, int code = 1)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    return code;
}

bool plain_absolute_path(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return false;
    bool named = false;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        named = named || !part.empty();
        start = end + 1;
    }
    // "/" alone names no file or folder of its own.
    return named;
}

bool allowed_in_path(unsigned char c) { return c >= 0x20 && c != 0x7f && c != '"' && c != '%'; }

bool parse(std::string_view text, Command& command)
{
    static constexpr std::pair<std::string_view, Verb> forms[] = {
        { "del /f /q \"", Verb::DeleteFile },
        { "rmdir /s /q \"", Verb::RemoveFolder },
    };
    for (auto [prefix, verb] : forms) {
        if (!text.starts_with(prefix))
            continue;
        std::string_view rest = text.substr(prefix.size());
        if (rest.size() < 2 || rest.back() != '"')
            return false;
        std::string_view path = rest.substr(0, rest.size() - 1);
        for (unsigned char c : path)
            if (!allowed_in_path(c))
                return false;
        if (!plain_absolute_path(path))
            return false;
        command = { verb, std::string(path) };
        return true;
    }
    return false;
}

int delete_file(const std::string& path)
{
    struct stat st { };
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return fail("Could Not Find " + path);
        return fail(path + ": " + std::strerror(errno));
    }
    // cmd's del would empty a folder; the program only ever stores it for a single file.
    if (S_ISDIR(st.st_mode))
        return fail("cmd: del refuses a folder: " + path);
    if (unlink(path.c_str()) != 0)
        return fail(path + ": " + std::strerror(errno));
    return 0;
}

// `path` without the separators at its end: "<dir>/link/" names the link itself, and lstat of
// "link/" would follow it to the folder it leads to.
std::string without_trailing_separators(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

int remove_folder(const std::string& given)
{
    const std::string path = without_trailing_separators(given);
    struct stat st { };
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return fail("The system cannot find the file specified.", 2);
        return fail(path + ": " + std::strerror(errno));
    }
    // A link to a folder is removed itself, as rmdir removes a junction on Windows: what it leads
    // to is never entered. A link to anything else is not a folder.
    if (S_ISLNK(st.st_mode)) {
        struct stat target { };
        if (stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
            return fail("The directory name is invalid.");
        if (unlink(path.c_str()) != 0)
            return fail(path + ": " + std::strerror(errno));
        return 0;
    }
    if (!S_ISDIR(st.st_mode))
        return fail("The directory name is invalid.");
    std::error_code ec;
    // remove_all deletes links inside the folder, never what they point to.
    std::filesystem::remove_all(path, ec);
    if (ec)
        return fail(path + ": " + ec.message());
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "/C") != 0)
        return fail("cmd: unsupported command line");
    Command command;
    if (!parse(argv[2], command))
        return fail(std::string("cmd: unsupported command: ") + argv[2]);
    return command.verb == Verb::DeleteFile ? delete_file(command.target) : remove_folder(command.target);
}
