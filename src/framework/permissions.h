// The permission check of plug-in calls and the scope matching that plug-ins do with its result.
//
// The check is a pure function over the resolved permission tables: it runs before any plug-in
// code, so a refused call has no effect at all. Scope values reach the plug-in as JSON objects
// ({"url": pattern} or {"path": pattern}); the matchers below are the one place that interprets
// them, so every plug-in enforces them the same way.
//
// Thread-safety: every function is pure or reads only the file system; call from any thread.
#pragma once

#include "base/result.h"
#include "framework/permission_set.h"
#include "framework/plugin.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace framework::permissions {

// Checks one "plugin:<ns>|<cmd>" call from the window `window_label`. `local` tells whether the
// calling page is the embedded front end; no grant of this program covers remote content.
// Deny wins over allow. Answers the union of the scope values of every matching grant, or the
// refusal text, which names the command and the reason.
base::Result<CommandScope> check(const PermissionSet&, std::string_view key, std::string_view window_label, bool local);

// An absolute http(s)-style address taken apart. The host is lower case; the port is the
// scheme's default when the address names none; the path is "/" when empty.
struct Url {
    std::string scheme;
    std::string host;
    int port = 0;
    std::string path;  // without query and fragment
    std::string query; // without "?"
    bool has_userinfo = false;
};

// Errors: "invalid URL: <reason>" for anything that is not scheme://host[:port][/path][?q][#f]
// with a known scheme (http, https) and a plain host name or address.
base::Result<Url> parse_url(std::string_view);

// Whether `url` lies inside the pattern, e.g. "https://site/*": same scheme, host and port, no
// user information, and the path matches the pattern's path, where "*" stands for any run of
// characters. Malformed addresses and patterns never match.
bool url_matches(std::string_view pattern, std::string_view url);

// Answers nothing when some {"url": pattern} value of `scope` matches, otherwise the refusal
// "url not allowed on the configured scope: <url>".
base::Result<void> check_url_scope(const CommandScope&, std::string_view url);

// Resolves `path` for a file plug-in: it must be absolute; it is normalised ("." and ".."
// removed, symbolic links of the existing part followed) and must then match a {"path": pattern}
// value of `scope`, where "$APPDATA" stands for `app_data` (itself normalised the same way), a
// final "/*" for its direct entries and "/**" for everything below it. Answers the normalised
// path or "forbidden path: <path>".
base::Result<std::filesystem::path> check_path_scope(const CommandScope&, const std::filesystem::path& path,
    const std::filesystem::path& app_data);

}
