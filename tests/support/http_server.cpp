// Included by its own folder so that programs outside the tests (the download benchmark) can build it.
#include "http_server.h"

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// The pattern repeats every k_period bytes; a prime period makes an off-by-n resume visible in
// the digest for any n that is not a multiple of it.
constexpr std::size_t k_period = 65521;

// Builds the table on first use; a function-local static is initialised once even when several
// connection threads arrive together. Later calls only read it, so it needs no lock.
const std::vector<char>& pattern_table()
{
    static const std::vector<char> table = [] {
        // Twice the period, so any window of up to k_period bytes is one contiguous copy.
        std::vector<char> t(2 * k_period);
        // The xorshift state must start non-zero: from zero, the three shift steps would yield
        // zero for ever. The constant start makes the bytes the same in each run.
        std::uint32_t x = 2463534242u;
        for (std::size_t i = 0; i < k_period; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            t[i] = static_cast<char>(x >> 24);
        }
        std::memcpy(t.data() + k_period, t.data(), k_period);
        return t;
    }();
    return table;
}

// Lowers ASCII letters only, whatever the locale; enough for header names, which HTTP compares
// without case.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string status_text(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// "bytes=N-" or "bytes=N-M": the first byte, or nothing for anything else.
std::optional<std::uint64_t> range_start(const std::string& range)
{
    // "bytes=100-199" has its dash at 9, so substr(6, 3) gives 100; the end of the range is not
    // used. A suffix range such as "bytes=-500" has its dash at 6 and yields nothing, which makes
    // serve() answer as if no range had been asked for.
    if (range.rfind("bytes=", 0) != 0)
        return std::nullopt;
    std::size_t dash = range.find('-', 6);
    if (dash == std::string::npos || dash == 6)
        return std::nullopt;
    // stoull throws on text that is no number and on a value too large for the type; both count as
    // no range.
    try {
        return std::stoull(range.substr(6, dash - 6));
    } catch (...) {
        return std::nullopt;
    }
}

}

// The byte at an offset depends on that offset alone, so a body sent in pieces, or resumed
// part-way, equals one produced in a single call.
void fill_pattern(std::uint64_t offset, char* out, std::size_t n)
{
    const auto& table = pattern_table();
    while (n > 0) {
        // Since at is below the period and a piece is at most one period, the copy stays inside
        // the doubled table. For offset 65530 and n 70000, at is 9 and the pieces are 65521 and
        // then 4479 bytes, the second again from 9 because a whole period has passed.
        std::size_t at = static_cast<std::size_t>(offset % k_period);
        std::size_t piece = std::min(n, k_period);
        std::memcpy(out, table.data() + at, piece);
        out += piece;
        offset += piece;
        n -= piece;
    }
}

std::string pattern_string(std::uint64_t size)
{
    std::string s(static_cast<std::size_t>(size), '\0');
    fill_pattern(0, s.data(), s.size());
    return s;
}

// Hashes the pattern in blocks of 1 MiB, so memory use stays the same however large the size. Size
// 0 skips the loop and gives the digest of empty input.
std::string pattern_sha256(std::uint64_t size)
{
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t done = 0; done < size;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        fill_pattern(done, buffer.data(), n);
        EVP_DigestUpdate(ctx.get(), buffer.data(), n);
        done += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &len);
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < len; ++i) {
        // High half first, so the byte 0xaf becomes "af".
        hex.push_back(k_hex[digest[i] >> 4]);
        hex.push_back(k_hex[digest[i] & 0x0f]);
    }
    return hex;
}

// The thread serving a socket uses its own copy of fd; this record keeps the descriptor and the
// thread together so that stop() can shut down, join and close in that order.
struct HttpServer::Connection {
    int fd = -1;
    std::thread thread;
};

HttpServer::HttpServer(std::chrono::milliseconds connection_limit)
    : m_connection_limit(connection_limit)
{
    m_listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen_fd < 0)
        throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    int one = 1;
    ::setsockopt(m_listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free one; getsockname below reads back which, for url() and
    // port().
    addr.sin_port = 0;
    if (::bind(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen_fd, 64) != 0) {
        ::close(m_listen_fd);
        throw std::runtime_error("bind/listen: " + std::string(std::strerror(errno)));
    }
    socklen_t len = sizeof addr;
    ::getsockname(m_listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    // A constructor that throws gets no destructor call, so the listening socket is closed by hand
    // on this path, as on the one above.
    if (::pipe2(m_wake_pipe, O_CLOEXEC) != 0) {
        ::close(m_listen_fd);
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    }
    // Started last: the acceptor uses the listening socket and the wake pipe at once, and the
    // threads it starts may read m_port through url().
    m_acceptor = std::thread([this] { accept_loop(); });
}

HttpServer::~HttpServer() { stop(); }

std::string HttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void HttpServer::set_route(const std::string& path, Route route)
{
    std::lock_guard lock(m_mutex);
    // Read before route is moved from on the next line. Without drop_after the counter stays 0, so
    // serve() may dereference drop_after whenever it decides to drop. Setting a route again also
    // restarts its count.
    int drops = route.drop_after ? route.drop_times : 0;
    m_routes[path] = RouteState { std::move(route), drops };
}

std::vector<Request> HttpServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<Request> HttpServer::requests(const std::string& method, const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Request> out;
    for (const auto& r : m_requests)
        if (r.method == method && r.path == path)
            out.push_back(r);
    return out;
}

// Order matters: the acceptor is joined first, so no connection can be added after the list has
// been taken; then sockets are shut down, their threads joined, and only then are descriptors
// closed.
void HttpServer::stop()
{
    // Only the first call does the work; the destructor after an explicit stop() returns here and
    // closes no descriptor a second time.
    if (m_stopping.exchange(true))
        return;
    // The acceptor polls without a timeout, so setting the flag alone would not wake it; a byte in
    // the pipe does.
    char byte = 1;
    (void)!::write(m_wake_pipe[1], &byte, 1);
    if (m_acceptor.joinable())
        m_acceptor.join();
    // Moved to a local list so that the joins below run without the mutex. A thread in serve() may
    // still need that mutex to record its request, and joining while holding it would deadlock.
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        connections.swap(m_connections);
        for (auto& c : connections)
            ::shutdown(c->fd, SHUT_RDWR); // wakes a thread blocked on the socket
    }
    for (auto& c : connections) {
        if (c->thread.joinable())
            c->thread.join();
        ::close(c->fd);
    }
    ::close(m_listen_fd);
    ::close(m_wake_pipe[0]);
    ::close(m_wake_pipe[1]);
}

void HttpServer::accept_loop()
{
    while (!m_stopping.load()) {
        // Waits for a client or the wake pipe, whichever comes first. The pipe is looked at first,
        // so a client arriving during the stop is not accepted.
        pollfd fds[2] = { { m_listen_fd, POLLIN, 0 }, { m_wake_pipe[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_mutex);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        // The shutdown after serve() tells the client that the response is over, which is the only
        // end mark of a body sent without length or chunks. The descriptor stays open until stop()
        // has joined the thread, so its number cannot be reused for another connection while
        // stop() may still shut it down.
        connection->thread = std::thread([this, fd] {
            serve(fd);
            ::shutdown(fd, SHUT_RDWR);
        });
        m_connections.push_back(std::move(connection));
    }
}

// Returns true only when all bytes were handed to the socket; false means stop, deadline, or a
// lost connection, and serve() then gives up the response.
bool HttpServer::send_all(int fd, const char* data, std::size_t size, Clock::time_point deadline)
{
    while (size > 0) {
        if (m_stopping.load() || Clock::now() >= deadline)
            return false;
        pollfd p { fd, POLLOUT, 0 };
        // Waits at most 50 ms at a time, so a client that stops reading cannot hide the stop flag
        // or the deadline for longer.
        int ready = ::poll(&p, 1, 50);
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        if (p.revents & (POLLERR | POLLHUP))
            return false;
        // POLLOUT promises only some room, so a blocking send of a large slice could outlast the
        // deadline; MSG_DONTWAIT takes what fits and the loop sends the rest. MSG_NOSIGNAL turns a
        // closed peer into an error instead of a SIGPIPE that would end the test program.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Handles one request and then returns, whatever the outcome. Each wait inside it watches the stop
// flag and this one deadline, which covers reading, delay and body together.
void HttpServer::serve(int fd)
{
    const auto deadline = Clock::now() + m_connection_limit;

    // Read the request head.
    std::string head;
    char buffer[4096];
    // The blank line may arrive split over several reads, so the whole head is searched each time.
    // A client that never sends it is ended by the deadline or by the size check.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (m_stopping.load() || Clock::now() >= deadline || head.size() > 64 * 1024)
            return;
        pollfd p { fd, POLLIN, 0 };
        int ready = ::poll(&p, 1, 50);
        if (ready <= 0)
            continue;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(n));
    }

    Request request;
    {
        std::size_t line_end = head.find("\r\n");
        std::string line = head.substr(0, line_end);
        // For "GET /a HTTP/1.1", a is 3 and b is 6, so the path is the 2 characters from 4. A
        // query string stays part of the path, and routes match the whole of it.
        std::size_t a = line.find(' ');
        std::size_t b = line.find(' ', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            return;
        request.method = line.substr(0, a);
        request.path = line.substr(a + 1, b - a - 1);
        std::size_t pos = line_end + 2;
        while (pos < head.size()) {
            std::size_t end = head.find("\r\n", pos);
            // An empty line ends the headers.
            if (end == std::string::npos || end == pos)
                break;
            std::string header = head.substr(pos, end - pos);
            std::size_t colon = header.find(':');
            if (colon != std::string::npos && lower(header.substr(0, colon)) == "range") {
                std::size_t v = header.find_first_not_of(' ', colon + 1);
                request.range = v == std::string::npos ? "" : header.substr(v);
            }
            pos = end + 2;
        }
    }

    bool is_head = request.method == "HEAD";
    std::optional<Route> found;
    bool drop = false;
    {
        // Recorded before any delay or answer, so a test sees the request even if the client gives
        // up waiting. The route is copied under the same lock, so set_route() may replace it while
        // this response is still being sent.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (auto it = m_routes.find(request.path); it != m_routes.end()) {
            found = it->second.route;
            // A HEAD sends no body to cut, so it does not use up one of the drops meant for GETs.
            if (!is_head && it->second.drops_left > 0) {
                --it->second.drops_left;
                drop = true;
            }
        }
    }

    if (found && found->header_delay.count() > 0) {
        auto until = Clock::now() + found->header_delay;
        while (Clock::now() < until) {
            if (m_stopping.load() || Clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    auto send_text = [&](const std::string& text) { return send_all(fd, text.data(), text.size(), deadline); };
    if (!found) {
        std::string page = "no such page";
        send_text("HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(page.size())
            + "\r\nConnection: close\r\n\r\n" + (is_head ? "" : page));
        return;
    }
    const Route& route = *found;
    if (!route.redirect_to.empty()) {
        // A target starting with "http" is sent as it stands; anything else is taken as a path on
        // this server.
        std::string location = route.redirect_to.rfind("http", 0) == 0 ? route.redirect_to : url(route.redirect_to);
        send_text("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }

    // An endless route serves the pattern even when it has a body text.
    const bool is_pattern = route.pattern_size.has_value() || route.endless;
    const std::uint64_t size = route.pattern_size ? *route.pattern_size : route.body.size();
    int status = route.status;
    if (is_head && route.head_status != 0)
        status = route.head_status;
    std::uint64_t first = 0;
    std::uint64_t count = size;
    std::string extra;
    // Status pages and endless bodies ignore ranges. A HEAD with a range is answered with 206 like
    // a GET, though without the slice limit. A range that cannot be read leaves 200 and the body
    // from byte 0.
    if (status == 200 && route.honour_range && !route.endless && !request.range.empty()) {
        if (auto start = range_start(request.range)) {
            // A start at or past the end has nothing to send; for an empty body that is each
            // start. Past this check, size - first is at least 1.
            if (*start >= size) {
                send_text("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size)
                    + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                return;
            }
            status = 206;
            // With size 1000, "bytes=400-" and a slice of 100, first is 400, count goes from 600
            // to 100, and the header reads "bytes 400-499/1000".
            first = *start;
            count = size - first;
            if (route.slice && !is_head)
                count = std::min(count, *route.slice);
            extra = "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(first + count - 1) + "/"
                + std::to_string(size) + "\r\n";
        }
    } else if (status == 200 && route.slice && !is_head) {
        count = std::min(count, *route.slice);
    }
    // With Close framing neither header is added by default, and the client learns the end of the
    // body from the closed connection.
    const bool with_length = route.framing == Route::Framing::Length && !route.endless;
    const bool chunked = route.framing == Route::Framing::Chunked;
    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + status_text(status) + "\r\n" + extra
        + "Accept-Ranges: " + (route.honour_range ? "bytes" : "none") + "\r\n";
    // The announced lengths come before the real count, so a route can promise a length that its
    // body does not have.
    if (is_head && route.head_length)
        response += "Content-Length: " + std::to_string(*route.head_length) + "\r\n";
    else if (!is_head && route.get_length)
        response += "Content-Length: " + std::to_string(*route.get_length) + "\r\n";
    else if (with_length)
        response += "Content-Length: " + std::to_string(count) + "\r\n";
    if (chunked)
        response += "Transfer-Encoding: chunked\r\n";
    response += "Connection: close\r\n\r\n";
    if (!send_text(response) || is_head)
        return;

    // The body, from byte `first`, in slices paced by the route's throttle or drip.
    const std::uint64_t limit = drop ? std::min(count, *route.drop_after) : count;
    const auto started = Clock::now();
    // Also the upper bound of one piece, since n starts from its size.
    std::vector<char> slice(256 * 1024);
    std::uint64_t sent = 0;
    // An endless body leaves this loop only through a return: a failed send, the stop flag or the
    // deadline.
    while (route.endless || sent < limit) {
        std::size_t n = slice.size();
        if (!route.endless)
            n = static_cast<std::size_t>(std::min<std::uint64_t>(n, limit - sent));
        // Drip wins over the throttle. A throttled piece is a fiftieth of a second's worth:
        // 1000000 bytes per second gives pieces of 20000, due 20 ms apart. Rates below 50 would
        // round to 0 and never advance, hence the minimum of 1.
        if (route.drip.count() > 0)
            n = 1;
        else if (route.bytes_per_second > 0)
            n = static_cast<std::size_t>(
                std::min<std::uint64_t>(n, std::max<std::uint64_t>(1, route.bytes_per_second / 50)));
        if (is_pattern)
            fill_pattern(first + sent, slice.data(), n);
        else
            std::memcpy(slice.data(), route.body.data() + first + sent, n);
        bool ok;
        if (chunked) {
            char size_line[32];
            // The chunk size is written in hexadecimal: a full slice of 262144 bytes gives
            // "40000". n is at least 1 here, which matters because a chunk of size 0 would end the
            // body.
            int len = std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
            ok = send_all(fd, size_line, static_cast<std::size_t>(len), deadline)
                && send_all(fd, slice.data(), n, deadline) && send_text("\r\n");
        } else {
            ok = send_all(fd, slice.data(), n, deadline);
        }
        if (!ok)
            return;
        sent += n;
        // Pace: wait until the time at which `sent` bytes are due, in short steps.
        Clock::time_point due = Clock::now();
        // The throttle counts from the start of the body, so a late piece is made up for by
        // shorter waits and the average rate holds. Drip counts from now, so each byte is followed
        // by a full interval.
        if (route.drip.count() > 0)
            due = Clock::now() + route.drip;
        else if (route.bytes_per_second > 0)
            due = started + std::chrono::microseconds(sent * 1000000 / route.bytes_per_second);
        while (Clock::now() < due) {
            if (m_stopping.load() || Clock::now() >= deadline)
                return;
            std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(10)));
        }
    }
    if (drop)
        return; // cut mid-body: the client sees fewer bytes than announced
    // The zero-size chunk ends the body; an empty body consists of this alone. A dropped response
    // returns above without it, so a chunked client can tell that the body was cut.
    if (chunked)
        send_text("0\r\n\r\n");
}

}
