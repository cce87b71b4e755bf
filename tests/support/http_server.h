// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks.
//
// It listens on a free port, serves each connection on its own thread and closes the connection
// after one response ("Connection: close"). Routes are set per path; each route says how its body
// is served: whole or by range, throttled, dropped part-way, without a length, endless, dripping,
// or not at all (a status page, a redirect); a HEAD can announce a length the GET does not keep. Every request is
// recorded (method, path, Range header) for assertions. Every connection ends at the latest after `connection_limit`,
// and the destructor stops the server, cutting open connections, and joins its threads.
//
// Bodies are either a text or `pattern_size` bytes of a fixed pseudo-random pattern (so gigabyte
// bodies need no memory); pattern_string / pattern_sha256 give the expected content.
//
// Thread-safety: every member function may be called from any thread while the server runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// `size` bytes of the pattern from byte 0, and their SHA-256 in lower-case hexadecimal.
std::string pattern_string(std::uint64_t size);
std::string pattern_sha256(std::uint64_t size);
// Copies pattern bytes [offset, offset + n) to `out`.
void fill_pattern(std::uint64_t offset, char* out, std::size_t n);

struct Route {
    enum class Framing { Length, Chunked, Close };

    std::string body;                             // the body, unless pattern_size is set
    std::optional<std::uint64_t> pattern_size;    // serve this many pattern bytes instead
    int status = 200;                             // a status other than 200 serves `body` as a page
    bool honour_range = true;                     // false: a ranged GET gets 200 and the whole body
    Framing framing = Framing::Length;            // Chunked / Close: no Content-Length in GET or HEAD
    std::uint64_t bytes_per_second = 0;           // throttle the body; 0: as fast as possible
    std::optional<std::uint64_t> drop_after;      // cut the connection after this many body bytes...
    int drop_times = 1;                           // ...in this many GET responses, then serve normally
    bool endless = false;                         // pattern bytes until the client or the limit ends it
    std::chrono::milliseconds drip { 0 };         // send the body one byte per interval
    std::string redirect_to;                      // answer 302 with this Location (path or address)
    int head_status = 0;                          // status for HEAD; 0: as for GET
    std::optional<std::uint64_t> head_length;     // Content-Length a HEAD announces, whatever GET sends
    std::optional<std::uint64_t> get_length;      // Content-Length a GET announces, whatever it sends
    std::optional<std::uint64_t> slice;           // each GET answers at most this many bytes (a range)
    std::chrono::milliseconds header_delay { 0 }; // wait this long before answering at all
};

struct Request {
    std::string method;
    std::string path;
    std::string range; // the Range header's value, empty when absent
};

class HttpServer {
public:
    explicit HttpServer(std::chrono::milliseconds connection_limit = std::chrono::seconds(60));
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;

    // Sets (or replaces) the route of `path`; requests for unknown paths get 404.
    void set_route(const std::string& path, Route route);

    std::vector<Request> requests() const;
    // Requests seen for `path` with `method` ("GET", "HEAD").
    std::vector<Request> requests(const std::string& method, const std::string& path) const;

    // Stops accepting, cuts open connections and joins every thread. Called by the destructor.
    void stop();

private:
    struct RouteState {
        Route route;
        int drops_left = 0;
    };
    struct Connection;

    void accept_loop();
    void serve(int fd);
    bool send_all(int fd, const char* data, std::size_t size, std::chrono::steady_clock::time_point deadline);

    std::chrono::milliseconds m_connection_limit;
    int m_listen_fd = -1;
    int m_wake_pipe[2] = { -1, -1 };
    std::uint16_t m_port = 0;

    mutable std::mutex m_mutex;
    std::map<std::string, RouteState> m_routes;
    std::vector<Request> m_requests;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::atomic<bool> m_stopping { false };

    std::thread m_acceptor;
};

}
