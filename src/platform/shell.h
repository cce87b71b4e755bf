// The shell's "execute" verb: open a document, folder or address with the desktop's default
// handler, or start a program, by verb ("open", "runas"). Answers keep the Windows shell's values,
// on which the front end's messages rely.
//
// Thread-safety: any thread; calls share nothing. The started program is never waited for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

// Answers of shell_execute (the Windows shell's values; success is folded into 0).
inline constexpr std::int32_t SUCCESS = 0;
inline constexpr std::int32_t FILE_NOT_FOUND = 2;
inline constexpr std::int32_t PATH_NOT_FOUND = 3;
inline constexpr std::int32_t ACCESS_DENIED = 5;
inline constexpr std::int32_t OUT_OF_MEMORY = 8;
inline constexpr std::int32_t BAD_FORMAT = 11;
inline constexpr std::int32_t NO_ASSOCIATION = 31;

// What shell_execute needs of the system, replaceable in tests.
struct Backend {
    // Opens a URI (file:// for files and folders) with its default handler; answers a value above.
    std::function<std::int32_t(const std::string& uri)> open_uri;
    // Starts argv[0] (an absolute path) detached in a new session; answers 0 or an errno value.
    std::function<int(const std::vector<std::string>& argv)> spawn;
    // The full path of a program on $PATH, or the empty text.
    std::function<std::string(const std::string& name)> find_program;
    // Whether the program already runs with administrator rights.
    bool elevated = false;
};

// The desktop's own: GIO's default handlers, posix_spawn, $PATH, the effective user id.
Backend system_backend();

// `operation` is compared without regard to ASCII case: "" and "open" open anything, "explore"
// opens folders, "runas" starts a program elevated (through pkexec unless already elevated; when
// pkexec is missing nothing is started and the answer is ACCESS_DENIED, as a refused elevation
// answers). Addresses with a scheme ("https://...", "mailto:...") go to
// their default handler; folders and documents to theirs; programs (executable files that are ELF
// binaries or start with "#!") are started directly, never through a shell, with `params` split
// into arguments by the Windows command-line rules. A relative `file` is taken from the current
// folder.
//
// Answers SUCCESS, FILE_NOT_FOUND (the file is missing), PATH_NOT_FOUND (its folder is missing),
// ACCESS_DENIED, OUT_OF_MEMORY, BAD_FORMAT (a program that cannot be run) or NO_ASSOCIATION (no
// handler, or a verb that does not apply).
std::int32_t shell_execute(const std::string& operation, const std::string& file, const std::string& params);
std::int32_t shell_execute(const std::string& operation, const std::string& file, const std::string& params,
    const Backend& backend);

// Splits a command-line parameter text the way the Microsoft C runtime reads its arguments back:
// blanks and tabs separate, double quotes group, 2n backslashes before a quote give n backslashes
// and a grouping quote, 2n+1 give n backslashes and a literal quote, "" inside quotes gives a
// literal quote; other backslashes are literal (so C:\Program Files\ survives).
std::vector<std::string> split_parameters(std::string_view params);

}
