/*
 * Checks http_fetch over real sockets on the loopback interface. Tests start one or two
 * LoopbackServer objects, build a CommandScope from a server's own address, and compare the
 * returned answer or error text. Each server runs on its own thread and answers through a handler
 * the test supplies, so handlers must capture objects that outlive the server. Its connection
 * counter lets a test tell a request refused beforehand from one that reached the network.
 */
#include "framework/plugins/http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using framework::CommandScope;
using framework::plugins::http_fetch;
using framework::plugins::HttpRequest;

// A loopback HTTP/1.1 server of a few lines: one connection at a time, one request per
// connection, answers made by `respond` from the request's head and body.
class LoopbackServer {
public:
    using Respond = std::function<std::string(const std::string& head, const std::string& body)>;

    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once: the kernel queues it until serve() accepts.
    explicit LoopbackServer(Respond respond)
        : m_respond(std::move(respond))
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zero-initialising leaves the port at 0, which asks the kernel for a free one;
        // getsockname then reads back the port chosen, so servers in one test never collide.
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_fd, 16), 0);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, because serve() uses the listening descriptor as soon as it runs.
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer()
    {
        // The order matters: the flag ends the loop, join waits for the thread, and the descriptor
        // is closed once nobody polls it. An idle server stops within about 50 ms.
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }

    int port() const { return m_port; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int connections() const { return m_connections; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd p { m_fd, POLLIN, 0 };
            // The timeout brings the loop back to m_stop; a bare blocking accept would leave the
            // destructor waiting in join.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            // Counted on accept, before any byte is read, so a client that connects and sends
            // nothing still shows up.
            ++m_connections;
            std::string data;
            char buf[4096];
            std::size_t head_end = std::string::npos;
            std::size_t want = 0;
            while (true) {
                // Searches all the data so far, so a blank line split between two reads is still
                // found. head_end then moves past it to the body's first byte: for "GET /a
                // HTTP/1.1" the match is at 15 and the body starts at 19.
                if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
                    head_end += 4;
                    auto cl = data.find("Content-Length: ");
                    // A match beyond the head belongs to the body and counts as no length. 16 is
                    // the length of "Content-Length: ", and stoul stops at the line's end, so a
                    // body of "payload" gives 7.
                    want = cl == std::string::npos || cl > head_end ? 0 : std::stoul(data.substr(cl + 16));
                }
                // Tested before reading again: once the request is complete the client sends
                // nothing more, and another recv would block.
                if (head_end != std::string::npos && data.size() >= head_end + want)
                    break;
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                data.append(buf, static_cast<std::size_t>(n));
            }
            // A peer that leaves before finishing its head gets no answer.
            if (head_end != std::string::npos) {
                std::string answer = m_respond(data.substr(0, head_end), data.substr(head_end));
                ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            ::close(c);
        }
    }

    Respond m_respond;
    int m_fd = -1;
    int m_port = 0;
    // Atomic because the test thread reads it while the serving thread counts.
    std::atomic<int> m_connections { 0 };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// `extra` holds whole header lines, each with its own line end, since the blank line that closes
// the head follows directly. The length is in bytes: "公告 notice" counts 13.
std::string reply(int status, const std::string& body, const std::string& extra = "")
{
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// A scope with a single entry; a default CommandScope has none.
CommandScope scope_of(const std::string& pattern) { return CommandScope { { nlohmann::json { { "url", pattern } } } }; }

TEST(Http, AnswersStatusHeadersAndBody)
{
    LoopbackServer server([](const std::string& head, const std::string& body) {
        // rfind at position 0 is a prefix test, and the trailing space makes the path match
        // exactly.
        if (head.rfind("GET /msg.txt ", 0) == 0)
            return reply(200, "公告 notice", "X-Test: yes\r\nContent-Type: text/plain; charset=utf-8\r\n");
        if (head.rfind("POST /echo ", 0) == 0)
            return reply(201, head.find("X-Custom: abc\r\n") != std::string::npos ? "hdr:" + body : "no header");
        return reply(404, "missing");
    });
    auto scope = scope_of(server.base() + "/*");

    auto ok = http_fetch(HttpRequest { "GET", server.base() + "/msg.txt" }, scope);
    ASSERT_TRUE(ok.ok()) << ok.error();
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "公告 notice");
    bool saw = false;
    for (const auto& [k, v] : ok->headers)
        saw |= k == "X-Test" && v == "yes";
    EXPECT_TRUE(saw);

    // The method is given in lower case while the handler matches "POST", so this also requires
    // http_fetch to send it in capitals. The "hdr:" prefix in the answer proves the custom header
    // arrived.
    HttpRequest post { "post", server.base() + "/echo", { { "X-Custom", "abc" } }, std::string("payload") };
    auto echoed = http_fetch(post, scope);
    ASSERT_TRUE(echoed.ok()) << echoed.error();
    EXPECT_EQ(echoed->status, 201);
    EXPECT_EQ(echoed->body, "hdr:payload");

    auto missing = http_fetch(HttpRequest { "GET", server.base() + "/nothing" }, scope);
    ASSERT_TRUE(missing.ok()); // an HTTP error status is an answer, not a failure
    EXPECT_EQ(missing->status, 404);
}

TEST(Http, OutOfScopeAddressesAreRefusedBeforeAnyConnection)
{
    LoopbackServer allowed([](const std::string&, const std::string&) { return reply(200, "ok"); });
    LoopbackServer other([](const std::string&, const std::string&) { return reply(200, "should not be reached"); });
    // Host, port and path prefix are all part of the pattern; the cases below depart from it in at
    // least one of them, or in the scheme.
    auto scope = scope_of(allowed.base() + "/public/*");

    const std::string cases[] = {
        other.base() + "/public/x",                                       // another port
        "http://localhost:" + std::to_string(other.port()) + "/public/x", // another host name
        allowed.base() + "/private",                                      // outside the path
        "http://user@127.0.0.1:" + std::to_string(other.port()) + "/public/x",
        "file:///etc/passwd",
        "ftp://127.0.0.1:" + std::to_string(other.port()) + "/public/x",
        "not a url",
    };
    for (const auto& url : cases) {
        auto r = http_fetch(HttpRequest { "GET", url }, scope);
        EXPECT_FALSE(r.ok()) << url;
    }
    auto r = http_fetch(HttpRequest { "GET", other.base() + "/public/x" }, scope);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "url not allowed on the configured scope: " + other.base() + "/public/x");
    // An empty scope allows nothing, not even the address the other scope would accept.
    EXPECT_FALSE(http_fetch(HttpRequest { "GET", allowed.base() + "/public/x" }, CommandScope {}).ok());
    // Read after all the calls, so one connection made by any of them fails the test.
    EXPECT_EQ(other.connections(), 0);
    EXPECT_EQ(allowed.connections(), 0);
}

TEST(Http, RedirectsAreFollowedOnlyInsideTheScope)
{
    LoopbackServer other([](const std::string&, const std::string&) { return reply(200, "outside"); });
    // Declared before the server whose handler refers to it, so it is destroyed after that
    // server's thread has been joined.
    std::string other_base = other.base();
    std::string self_base;
    LoopbackServer server([&](const std::string& head, const std::string&) {
        if (head.rfind("GET /in ", 0) == 0)
            return reply(302, "", "Location: /final\r\n");
        if (head.rfind("GET /out ", 0) == 0)
            return reply(302, "", "Location: " + other_base + "/x\r\n");
        if (head.rfind("GET /loop ", 0) == 0)
            return reply(302, "", "Location: /loop\r\n");
        return reply(200, "final");
    });
    auto scope = scope_of(server.base() + "/*");

    auto in = http_fetch(HttpRequest { "GET", server.base() + "/in" }, scope);
    ASSERT_TRUE(in.ok()) << in.error();
    EXPECT_EQ(in->body, "final");
    // The answer carries the address finally reached, with the relative Location resolved against
    // the server's base.
    EXPECT_EQ(in->url, server.base() + "/final");

    // The first address is in scope and its target is not, so the scope has to be checked again at
    // the redirect, before connecting.
    auto out = http_fetch(HttpRequest { "GET", server.base() + "/out" }, scope);
    ASSERT_FALSE(out.ok());
    EXPECT_NE(out.error().find("url not allowed on the configured scope"), std::string::npos);
    EXPECT_EQ(other.connections(), 0);

    // Each hop stays inside the scope, so what ends this is the limit on the number of redirects.
    auto loop = http_fetch(HttpRequest { "GET", server.base() + "/loop" }, scope);
    ASSERT_FALSE(loop.ok());
    EXPECT_NE(loop.error().find("too many redirects"), std::string::npos);
}

TEST(Http, LimitsAndBadRequests)
{
    LoopbackServer server([](const std::string& head, const std::string&) {
        if (head.rfind("GET /big ", 0) == 0)
            return reply(200, std::string(100'000, 'x'));
        return reply(200, "small");
    });
    auto scope = scope_of(server.base() + "/*");
    HttpRequest big { "GET", server.base() + "/big" };
    // The body is 100,000 bytes, ten times this limit; the call must fail rather than return a
    // shortened body.
    big.max_body_bytes = 10'000;
    auto r = http_fetch(big, scope);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "the response is larger than 10000 bytes");

    // The fetch of /big has already connected, so the checks below compare against this count
    // instead of zero.
    int before = server.connections();
    // A line break in the method or a header value would start a header line of its own, and a
    // header name may not hold a space; all three must fail without connecting.
    EXPECT_FALSE(http_fetch(HttpRequest { "GET\r\nX: y", server.base() + "/a" }, scope).ok());
    EXPECT_FALSE(
        http_fetch(HttpRequest { "GET", server.base() + "/a", { { "X-A", "v\r\nInjected: 1" } } }, scope).ok());
    EXPECT_FALSE(http_fetch(HttpRequest { "GET", server.base() + "/a", { { "Bad Name", "v" } } }, scope).ok());
    EXPECT_EQ(server.connections(), before);

    // Nobody listens on a port that was just closed: the connection error comes back as a text.
    int closed_port;
    {
        LoopbackServer gone([](const std::string&, const std::string&) { return std::string(); });
        closed_port = gone.port();
    }
    std::string base = "http://127.0.0.1:" + std::to_string(closed_port);
    // The scope covers this address, so the failure comes from the connection itself.
    auto refused = http_fetch(HttpRequest { "GET", base + "/" }, scope_of(base + "/*"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("[7] ", 0), 0u) << refused.error();
    // libcurl's own detail follows in parentheses, naming the address it could not reach.
    EXPECT_NE(refused.error().find(" (Failed to connect to 127.0.0.1 port " + std::to_string(closed_port)),
        std::string::npos)
        << refused.error();
}

}
