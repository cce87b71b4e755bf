// The permission check's address parser and scope matcher on arbitrary text: the input's first
// line is a scope's pattern, the rest the address a plug-in is asked to fetch. Neither may crash;
// an address taken apart holds what the matcher compares, and an address the matcher may take at
// all lies inside the scope made of itself.
#include "base/ascii.h"
#include "framework/permissions.h"

#include <cstdlib>
#include <string_view>

namespace {

namespace perms = framework::permissions;

void check_parts(std::string_view text)
{
    auto url = perms::parse_url(text);
    if (!url.ok())
        return;
    if ((url->scheme != "http" && url->scheme != "https") || url->port < 1 || url->port > 65535 || url->path.empty()
        || url->path.front() != '/')
        std::abort();
    for (char c : url->host)
        if (c >= 'A' && c <= 'Z')
            std::abort();
}

// What the matcher refuses in any address: user information and a path that climbs.
bool may_match(std::string_view text)
{
    auto url = perms::parse_url(text);
    if (!url.ok() || url->has_userinfo)
        return false;
    std::string path = base::ascii::to_lower(url->path);
    for (std::string_view climb : { "/..", "%2e", "%2f", "%5c" })
        if (path.find(climb) != std::string::npos)
            return false;
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t newline = input.find('\n');
    std::string_view pattern = input.substr(0, newline);
    std::string_view address = newline == std::string_view::npos ? input : input.substr(newline + 1);

    check_parts(pattern);
    check_parts(address);
    bool matches = perms::url_matches(pattern, address);
    framework::CommandScope scope { { nlohmann::json { { "url", std::string(pattern) } } } };
    if (perms::check_url_scope(scope, address).ok() != matches)
        std::abort();
    if (perms::url_matches(address, address) != may_match(address))
        std::abort();
    return 0;
}
