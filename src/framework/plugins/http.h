// The HTTP fetch plug-in: one request with method, headers and body; the answer carries the
// status, the response headers and the body as text.
//
// Every address (the first and each redirect target) must lie inside the command's URL scope and
// use http or https; anything else is refused before a connection is made. Transfers have a
// connect and a total time limit and a cap on the response size.
//
// Thread-safety: http_fetch blocks and may run on any thread; the plug-in runs it on the blocking
// pool.
#pragma once

#include "base/result.h"
#include "framework/plugin.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace framework::plugins {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HeaderList headers;
    std::optional<std::string> body;
    long connect_timeout_ms = 10'000;
    long total_timeout_ms = 30'000;
    std::size_t max_body_bytes = 8 * 1024 * 1024;
    int max_redirects = 5;
};

struct HttpResponse {
    long status = 0;
    std::string url; // the address that answered (after redirects)
    HeaderList headers;
    std::string body;
};

// Errors: the scope refusal "url not allowed on the configured scope: <url>", "invalid URL: ...",
// an invalid method or header, "[<curl code>] <description> (<detail>)" for a failed transfer,
// and "the response is larger than <n> bytes".
base::Result<HttpResponse> http_fetch(const HttpRequest&, const CommandScope&);

class HttpPlugin final : public Plugin {
public:
    HttpPlugin();
    std::string_view name() const override { return "http"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::vector<PluginCommand> m_commands;
};

}
