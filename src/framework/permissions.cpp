#include "framework/permissions.h"

#include "base/ascii.h"
#include "base/os_error.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cctype>

namespace framework::permissions {

namespace {

bool grant_matches(const Grant& grant, std::string_view window_label, bool local)
{
    if (!local && grant.local_only)
        return false;
    return std::find(grant.windows.begin(), grant.windows.end(), window_label) != grant.windows.end();
}

// "*" matches any run of characters (also "/"); every other character matches itself.
bool glob_matches(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool valid_host(std::string_view host)
{
    if (host.empty())
        return false;
    if (host.front() == '[') // an IPv6 literal
        return host.back() == ']' && host.find_first_not_of("[]0123456789abcdefABCDEF:.") == std::string_view::npos;
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'))
            return false;
    return true;
}

// The normalised form of a path: absolute, symbolic links of its existing part followed, "." and
// ".." removed lexically for the rest.
base::Result<std::filesystem::path> normalised(const std::filesystem::path& path)
{
    auto out = platform::file_io::weakly_canonical(path);
    if (!out.ok())
        return base::err(base::os_error_message(out.failure().code));
    return out->lexically_normal();
}

}

base::Result<CommandScope> check(const PermissionSet& set, std::string_view key, std::string_view window_label,
    bool local)
{
    const std::string k(key);
    if (auto denied = set.denied.find(k); denied != set.denied.end())
        for (const auto& grant : denied->second)
            if (grant_matches(grant, window_label, local))
                return base::err(k + " not allowed: the command is denied for window " + std::string(window_label));

    CommandScope scope;
    bool allowed = false;
    auto it = set.allowed.find(k);
    if (it == set.allowed.end())
        return base::err(k + " not allowed: no permission grants the command");
    for (const auto& grant : it->second) {
        if (!grant_matches(grant, window_label, local))
            continue;
        allowed = true;
        if (grant.scope)
            if (auto values = set.scopes.find(*grant.scope); values != set.scopes.end())
                scope.allowed.insert(scope.allowed.end(), values->second.begin(), values->second.end());
    }
    if (!allowed) {
        if (!local)
            return base::err(k + " not allowed: remote content may not call plug-in commands");
        return base::err(k + " not allowed: no permission grants it to window " + std::string(window_label));
    }
    return scope;
}

base::Result<Url> parse_url(std::string_view text)
{
    auto fail = [&](const char* why) { return base::err(std::string("invalid URL: ") + why); };
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '\\')
            return fail("it contains blanks, control characters or backslashes");

    auto colon = text.find("://");
    if (colon == std::string_view::npos)
        return fail("it has no scheme");
    Url url;
    url.scheme = base::ascii::to_lower(text.substr(0, colon));
    if (url.scheme == "http")
        url.port = 80;
    else if (url.scheme == "https")
        url.port = 443;
    else
        return fail("the scheme is neither http nor https");

    std::string_view rest = text.substr(colon + 3);
    std::size_t end_of_authority = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end_of_authority);
    rest = end_of_authority == std::string_view::npos ? std::string_view {} : rest.substr(end_of_authority);

    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        url.has_userinfo = true;
        authority = authority.substr(at + 1);
    }
    std::string_view host = authority;
    std::size_t port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
        host = authority.substr(0, port_colon);
        std::string_view port = authority.substr(port_colon + 1);
        if (!port.empty()) {
            if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
                return fail("the port is not a number");
            int n = std::stoi(std::string(port));
            if (n <= 0 || n > 65535)
                return fail("the port is out of range");
            url.port = n;
        }
    }
    if (!valid_host(host))
        return fail("the host is not a plain name or address");
    url.host = base::ascii::to_lower(host);
    if (url.host.back() == '.') // "site." names the same host as "site"
        url.host.pop_back();

    if (auto hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        url.query = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    url.path = rest.empty() ? "/" : std::string(rest);
    return url;
}

bool url_matches(std::string_view pattern, std::string_view address)
{
    auto want = parse_url(pattern);
    auto got = parse_url(address);
    if (!want.ok() || !got.ok() || got->has_userinfo || want->has_userinfo)
        return false;
    if (want->scheme != got->scheme || want->host != got->host || want->port != got->port)
        return false;
    // A path that climbs with ".." or its encoded forms is refused outright: servers disagree
    // on how to read it, so it could leave the allowed folder.
    std::string path_lower = base::ascii::to_lower(got->path);
    if (path_lower.find("/..") != std::string::npos || path_lower.find("%2e") != std::string::npos
        || path_lower.find("%2f") != std::string::npos || path_lower.find("%5c") != std::string::npos)
        return false;
    return glob_matches(want->path, got->path);
}

base::Result<void> check_url_scope(const CommandScope& scope, std::string_view url)
{
    for (const auto& value : scope.allowed)
        if (value.is_object())
            if (auto it = value.find("url");
                it != value.end() && it->is_string() && url_matches(it->get<std::string>(), url))
                return {};
    return base::err("url not allowed on the configured scope: " + std::string(url));
}

base::Result<std::filesystem::path> check_path_scope(const CommandScope& scope, const std::filesystem::path& path,
    const std::filesystem::path& app_data)
{
    auto forbidden = [&] { return base::err("forbidden path: " + path.string()); };
    if (!path.is_absolute() || app_data.empty())
        return forbidden();
    auto wanted = normalised(path);
    auto base = normalised(app_data);
    if (!wanted.ok() || !base.ok())
        return forbidden();

    for (const auto& value : scope.allowed) {
        if (!value.is_object())
            continue;
        auto it = value.find("path");
        if (it == value.end() || !it->is_string())
            continue;
        std::string pattern = it->get<std::string>();
        constexpr std::string_view var = "$APPDATA";
        if (pattern.compare(0, var.size(), var) != 0)
            continue;
        std::string_view tail = std::string_view(pattern).substr(var.size());
        const auto& p = *wanted;
        if (tail.empty()) {
            if (p == *base)
                return p;
        } else if (tail == "/*") {
            if (p.has_parent_path() && p.parent_path() == *base && p != *base)
                return p;
        } else if (tail == "/**") {
            auto rel = p.lexically_relative(*base);
            if (!rel.empty() && rel != "." && *rel.begin() != "..")
                return p;
        }
    }
    return forbidden();
}

}
