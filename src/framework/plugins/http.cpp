#include "framework/plugins/http.h"

#include "base/ascii.h"
#include "base/log.h"
#include "framework/permissions.h"
#include "framework/plugin_args.h"
#include "framework/runtime.h"
#include "net/curl_handle.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace framework::plugins {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::http";

bool is_token(std::string_view s)
{
    static constexpr std::string_view k_extra = "!#$%&'*+-.^_`|~";
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || k_extra.find(c) != std::string_view::npos;
    });
}

bool is_header_value(std::string_view s)
{
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

struct Transfer {
    std::string body;
    HeaderList headers;
    std::size_t limit = 0;
    bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    std::size_t bytes = size * n;
    if (t->body.size() + bytes > t->limit) {
        t->too_large = true;
        return 0;
    }
    t->body.append(data, bytes);
    return bytes;
}

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
        t->headers.clear(); // a new response (after 100 Continue): its own headers only
        return size * n;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return size * n;
    auto trim = [](std::string_view s) {
        auto b = s.find_first_not_of(" \t\r\n");
        auto e = s.find_last_not_of(" \t\r\n");
        return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
    };
    t->headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    return size * n;
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}

base::Result<HttpResponse> http_fetch(const HttpRequest& request, const CommandScope& scope)
{
    std::string method = base::ascii::to_upper(request.method);
    if (!is_token(method))
        return base::err("invalid method " + request.method);
    for (const auto& [name, value] : request.headers)
        if (!is_token(name) || !is_header_value(value))
            return base::err("invalid header " + name);

    std::string url = request.url;
    std::optional<std::string> body = request.body;
    for (int hop = 0;; ++hop) {
        // Checked before every connection, redirects included.
        TRY(permissions::parse_url(url));
        TRY(permissions::check_url_scope(scope, url));

        // The shared set-up brings the error buffer, no signals and http(s) as the only protocols.
        auto handle = net::CurlHandle::create();
        if (!handle)
            return base::err("cannot start a transfer");
        Transfer t;
        t.limit = request.max_body_bytes;
        std::unique_ptr<curl_slist, SlistDeleter> headers;
        for (const auto& [name, value] : request.headers) {
            std::string line = name + ": " + value;
            curl_slist* next = curl_slist_append(headers.get(), line.c_str());
            if (!next)
                return base::err("cannot build the request headers");
            (void)headers.release();
            headers.reset(next);
        }
        TRY(handle->set_url(url));
        CURL* c = handle->get();
        // Redirects are followed here, one hop at a time, so each target passes the scope check.
        CURLcode set = net::first_failure({
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L),
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms),
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.total_timeout_ms),
            curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes)),
            curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, ""),
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body),
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &t),
            curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header),
            curl_easy_setopt(c, CURLOPT_HEADERDATA, &t),
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()),
        });
        if (set == CURLE_OK && method == "HEAD")
            set = curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        else if (set == CURLE_OK && (method != "GET" || body))
            set = curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (set == CURLE_OK && body)
            set = net::first_failure({
                curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size())),
                curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data()),
            });
        if (set != CURLE_OK)
            return base::err(handle->error_text(set));

        CURLcode rc = handle->perform();
        if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED)
            return base::err("the response is larger than " + std::to_string(request.max_body_bytes) + " bytes");
        if (rc != CURLE_OK)
            return base::err(handle->error_text(rc));
        long status = handle->response_code();
        char* location = nullptr;
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (status >= 300 && status < 400 && location && *location) {
            if (hop >= request.max_redirects)
                return base::err("too many redirects (more than " + std::to_string(request.max_redirects) + ")");
            url = location;
            if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                method = "GET";
                body.reset();
            }
            continue;
        }
        HttpResponse response;
        response.status = status;
        response.url = url;
        response.headers = std::move(t.headers);
        response.body = std::move(t.body);
        return response;
    }
}

namespace {

// The request's arguments come flat ({method, url, headers, body}) or inside "clientConfig": each
// is read from whichever holds them, with the fetch command's argument errors.
template<typename Kind>
struct InConfig {
    Kind kind;
    const char* key = kind.key;
    const char* type = kind.type;
    auto decode(const PluginArgs& args) const -> decltype(kind.decode(args))
    {
        nlohmann::json config = args.value("clientConfig");
        if (!config.is_object())
            config = args.arguments();
        if (!config.is_object())
            return args.fail(key, "expected an object of arguments");
        const Payload config_payload(config);
        return kind.decode(PluginArgs("plugin:http|fetch", config_payload));
    }
};

// Headers as {name: value} or as a list of [name, value] pairs.
struct Headers {
    const char* key;
    static constexpr const char* type = "json?";
    base::Result<HeaderList> decode(const PluginArgs& cfg) const
    {
        HeaderList out;
        nlohmann::json headers = cfg.value(key);
        if (headers.is_object()) {
            for (auto& [k, v] : headers.items())
                if (v.is_string())
                    out.emplace_back(k, v.get<std::string>());
                else
                    return cfg.fail(key, "every header value must be a text");
        } else if (headers.is_array()) {
            for (const auto& pair : headers) {
                if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
                    return cfg.fail(key, "expected a list of [name, value] texts");
                out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
            }
        } else if (!headers.is_null()) {
            return cfg.fail(key, "expected a list of [name, value] texts");
        }
        return out;
    }
};

// The connect time limit in milliseconds, at most a minute; anything but a positive whole number
// keeps the default.
struct ConnectTimeout {
    const char* key;
    static constexpr const char* type = "number?";
    base::Result<std::optional<long>> decode(const PluginArgs& cfg) const
    {
        if (auto t = cfg.optional_integer(key); t.ok() && *t && **t > 0)
            return std::optional<long>(static_cast<long>(std::min<std::int64_t>(**t, 60'000)));
        return std::optional<long>();
    }
};

}

HttpPlugin::HttpPlugin()
{
    using arg::Json;
    using arg::OptionalBytes;
    using arg::OptionalText;
    using arg::Text;
    m_commands.push_back(PluginCommand::make("fetch", Runs::Blocking,
        takes(Json { "clientConfig" }, InConfig<Text> { { "url" } }, InConfig<OptionalText> { { "method" } },
            InConfig<Headers> { { "headers" } }, InConfig<OptionalBytes> { { "body", true, "data" } },
            InConfig<ConnectTimeout> { { "connectTimeout" } }),
        [](PluginCall& call, const nlohmann::json&, std::string url, const std::optional<std::string>& method,
            HeaderList headers, std::optional<std::string> body,
            std::optional<long> connect_timeout) -> base::Result<nlohmann::ordered_json> {
            HttpRequest request;
            request.url = std::move(url);
            request.method = method.value_or("GET");
            request.headers = std::move(headers);
            request.body = std::move(body);
            if (connect_timeout)
                request.connect_timeout_ms = *connect_timeout;
            auto response = http_fetch(request, call.scope);
            if (!response.ok()) {
                base::log::warn(k_target, "fetch " + request.url + " failed: " + response.error());
                return response.release_error();
            }
            nlohmann::json answer_headers = nlohmann::json::array();
            for (auto& [k, v] : response->headers)
                answer_headers.push_back({ k, v });
            return nlohmann::ordered_json {
                { "status", response->status },
                { "url", response->url },
                { "headers", std::move(answer_headers) },
                { "body", std::move(response->body) },
            };
        }));
}

}
