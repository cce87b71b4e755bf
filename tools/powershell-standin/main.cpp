// powershell: a stand-in for Windows PowerShell that accepts exactly the command line the program
// uses to switch winget's package source,
//
//   -WindowStyle Hidden -Command Start-Process winget -ArgumentList '<text>' -Verb RunAs
//
// where <text> is "source add -n ustc -a <https address>" or "source reset --force", and runs the
// stand-in winget with those arguments, elevated through pkexec when pkexec exists and we are not
// already root. Every other command line is refused: this program must never become a way to run
// arbitrary commands with elevated rights.
//
// The winget it starts: $HALVORN_POWERSHELL_WINGET when set (tests), else the unpacked copy
// $XDG_DATA_HOME/HALVORN.KAV/winget/winget.exe (default ~/.local/share). HALVORN_POWERSHELL_NO_ELEVATION=1
// skips pkexec (tests).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool is_host_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool is_path_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~' || c == '/';
}

// A plain https address: scheme, a host of letters, digits, '-' and '.', an optional port and an
// optional path of unreserved characters. No user part, query, fragment, escapes or blanks.
bool is_plain_https(std::string_view url)
{
    constexpr std::string_view scheme = "https://";
    if (url.size() > 2048 || url.substr(0, scheme.size()) != scheme)
        return false;
    url.remove_prefix(scheme.size());
    std::size_t i = 0;
    while (i < url.size() && is_host_char(url[i]))
        ++i;
    std::string_view host = url.substr(0, i);
    if (host.empty() || host.front() == '.' || host.front() == '-' || host.back() == '.'
        || host.find("..") != std::string_view::npos)
        return false;
    if (i < url.size() && url[i] == ':') {
        std::size_t digits = ++i;
        while (i < url.size() && url[i] >= '0' && url[i] <= '9')
            ++i;
        if (i == digits || i - digits > 5)
            return false;
    }
    if (i == url.size())
        return true;
    if (url[i] != '/')
        return false;
    for (; i < url.size(); ++i)
        if (!is_path_char(url[i]))
            return false;
    return true;
}

// The winget arguments for an accepted -ArgumentList text, or nothing.
bool winget_arguments(std::string_view text, std::vector<std::string>& args)
{
    if (text == "'source reset --force'") {
        args = { "source", "reset", "--force" };
        return true;
    }
    constexpr std::string_view add = "'source add -n ustc -a ";
    if (text.size() > add.size() + 1 && text.substr(0, add.size()) == add && text.back() == '\'') {
        std::string_view url = text.substr(add.size(), text.size() - add.size() - 1);
        if (!is_plain_https(url))
            return false;
        args = { "source", "add", "-n", "ustc", "-a", std::string(url) };
        return true;
    }
    return false;
}

std::string winget_path()
{
    if (const char* forced = std::getenv("HALVORN_POWERSHELL_WINGET"); forced && forced[0])
        return forced;
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.local/share";
    else
        return {};
    return base + "/HALVORN.KAV/winget/winget.exe";
}

std::string find_on_path(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start) {
            std::string candidate = list.substr(start, end - start) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

int refuse(const char* why)
{
    std::fprintf(stderr, "powershell: %s\n", why);
    return 1;
}

}

int main(int argc, char** argv)
{
    static const char* const expected[] = { "-WindowStyle", "Hidden", "-Command", "Start-Process", "winget",
        "-ArgumentList", nullptr, "-Verb", "RunAs" };
    if (argc != 10)
        return refuse("unsupported command line");
    for (int i = 0; i < 9; ++i)
        if (expected[i] && std::strcmp(argv[i + 1], expected[i]) != 0)
            return refuse("unsupported command line");

    std::vector<std::string> args;
    if (!winget_arguments(argv[7], args))
        return refuse("unsupported winget arguments");

    std::string winget = winget_path();
    struct stat st { };
    if (winget.empty() || stat(winget.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(("winget not found: " + winget).c_str());

    std::vector<std::string> command;
    const char* no_elevation = std::getenv("HALVORN_POWERSHELL_NO_ELEVATION");
    bool elevate = geteuid() != 0 && !(no_elevation && std::strcmp(no_elevation, "1") == 0);
    if (std::string pkexec = elevate ? find_on_path("pkexec") : std::string(); !pkexec.empty())
        command.push_back(pkexec);
    command.push_back(winget);
    command.insert(command.end(), args.begin(), args.end());

    std::vector<char*> raw;
    for (auto& c : command)
        raw.push_back(c.data());
    raw.push_back(nullptr);
    // Start-Process does not wait: hand the process over to winget.
    execv(raw[0], raw.data());
    std::fprintf(stderr, "powershell: cannot start %s: %s\n", raw[0], std::strerror(errno));
    return 127;
}
