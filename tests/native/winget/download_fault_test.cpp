// Broken and hostile servers: whatever a server does, every download ends, either complete (the
// page's 100 per cent: bytes done equal to a non-zero total) or with a failure text, within a
// bounded number of requests and without writing more than it may.
#include "support/download_fixture.h"

#include "support/http_server.h"

using namespace downloads_test;
using test_support::Route;

namespace {

struct FaultCase {
    const char* what;
    Route route;
    std::string sha256;         // the digest winget reports; empty when unknown
    std::string fail_prefix;    // how the failure text begins; empty: the download completes
    std::uint64_t max_file = 0; // the most bytes the file may hold when the worker has ended
    std::size_t max_gets = 0;   // the most GET requests the download may make
};

Route pattern_route(std::uint64_t size)
{
    Route route;
    route.pattern_size = size;
    return route;
}

Route framed(std::uint64_t size, Route::Framing framing)
{
    Route route = pattern_route(size);
    route.framing = framing;
    return route;
}

// A HEAD that announces `announced` bytes for a body of `size`.
Route lying_size(std::uint64_t announced, std::uint64_t size, bool honour_range,
    Route::Framing framing = Route::Framing::Length)
{
    Route route = pattern_route(size);
    route.head_length = announced;
    route.honour_range = honour_range;
    route.framing = framing;
    return route;
}

Route empty_route(Route::Framing framing)
{
    Route route;
    route.framing = framing;
    return route;
}

// Pattern bytes without end, after a HEAD that announces `announced` bytes (none: no length).
Route endless_route(std::optional<std::uint64_t> announced)
{
    Route route;
    route.endless = true;
    route.head_length = announced;
    return route;
}

constexpr std::uint64_t k_mib = 1024 * 1024;

const std::string k_empty_sha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

}

TEST_F(DownloadTest, EveryFaultyServerEndsTheDownloadWithinItsBounds)
{
    const std::uint64_t size = 200000;
    // The cap for a body of unknown size is generous in the program; 3 MiB keeps this test quick.
    m_limits.transfer.unknown_size_cap = 3 * k_mib;
    const std::vector<FaultCase> cases = {
        // The size request promises more than the body holds; asked for the rest, the server sends the
        // whole short body again. Starting over can never finish, so the tries are counted.
        { "size that lies, range ignored", lying_size(2 * size, size, false), "", "HTTP 错误 33: [33] ", size, 6 },
        { "size that lies, range ignored, body without a length",
            lying_size(2 * size, size, false, Route::Framing::Close), "", "HTTP 错误 33: [33] ", size, 6 },
        { "size that lies, range ignored, body without a length, digest known",
            lying_size(2 * size, size, false, Route::Framing::Close), test_support::pattern_sha256(2 * size),
            "HTTP 错误 33: [33] ", size, 6 },
        // Asked for the rest of a body it does not have, an honest server refuses the range.
        { "size that lies, range honoured", lying_size(2 * size, size, true), "", "HTTP 错误 416", size, 2 },
        // An empty answer is no installer, and the page can only finish a download of some length.
        { "empty body", Route {}, "", "下载失败: 服务器返回了空文件", 0, 1 },
        { "empty body without a length", empty_route(Route::Framing::Chunked), "", "下载失败: 服务器返回了空文件", 0,
            1 },
        { "empty body with the digest of nothing", Route {}, k_empty_sha256, "下载失败: 服务器返回了空文件", 0, 1 },
        // A body longer than the size request announced: nothing past the announced size is kept.
        { "announces 1 MiB, then an endless body", endless_route(k_mib), "",
            "下载失败: 服务器发送的数据多于它报告的文件大小", k_mib, 1 },
        { "announces 1 MiB, then an endless body, digest known", endless_route(k_mib),
            test_support::pattern_sha256(k_mib), "下载失败: 服务器发送的数据多于它报告的文件大小", k_mib, 1 },
        { "announces 2 MiB, sends 3 MiB", lying_size(2 * k_mib, 3 * k_mib, true), "",
            "下载失败: 服务器发送的数据多于它报告的文件大小", 2 * k_mib, 1 },
        { "announces 2 MiB, sends 3 MiB without a length",
            lying_size(2 * k_mib, 3 * k_mib, true, Route::Framing::Close), "",
            "下载失败: 服务器发送的数据多于它报告的文件大小", 2 * k_mib, 1 },
        // Without an announced size the body stops at the cap.
        { "no size, endless body", endless_route(std::nullopt), "",
            "下载失败: 服务器未报告文件大小，且数据已超过 3 MiB 的上限", 3 * k_mib, 1 },
        { "no size, body without a length beyond the cap", framed(4 * k_mib, Route::Framing::Chunked), "",
            "下载失败: 服务器未报告文件大小，且数据已超过 3 MiB 的上限", 3 * k_mib, 1 },
        // An announced size above the cap is no bound: refused before any body is asked for.
        { "announces 2^63 - 1 bytes, then an endless body", endless_route((std::uint64_t { 1 } << 63) - 1), "",
            "下载失败: 服务器报告的文件大小 9223372036854775807 字节 超过了 3 MiB 的上限", 0, 0 },
        { "announces one byte more than the cap", endless_route(3 * k_mib + 1), "",
            "下载失败: 服务器报告的文件大小 3145729 字节 超过了 3 MiB 的上限", 0, 0 },
        // A well-behaved server, for contrast.
        { "honest server", pattern_route(size), test_support::pattern_sha256(size), "", size, 1 },
    };

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        std::string path = "/fault" + std::to_string(i) + ".exe";
        m_server.set_route(path, c.route);
        std::string id = new_id();
        ASSERT_TRUE(download(id, m_server.url(path), c.sha256).ok());
        auto task = task_of(id);
        ASSERT_TRUE(wait_ended(task)) << "the download never ended";

        auto [done, total] = task->progress();
        std::string reason = task->fail_reason();
        if (c.fail_prefix.empty()) {
            EXPECT_EQ(reason, "");
            EXPECT_GT(total, 0u);
            EXPECT_EQ(done, total);
        } else {
            EXPECT_EQ(reason.rfind(c.fail_prefix, 0), 0u) << reason;
            EXPECT_FALSE(total > 0 && done >= total) << "a failed download shows 100 per cent";
        }
        auto file_size = std::filesystem::file_size(m_dir / (id + ".exe"));
        EXPECT_LE(file_size, c.max_file);
        // The progress never stands behind the file (only the last byte waits for the end).
        EXPECT_GE(done + 1, file_size) << "progress " << done;
        EXPECT_LE(m_server.requests("GET", path).size(), c.max_gets);
    }
}

TEST_F(DownloadTest, FullProgressOnlyOnceTheDownloadHasEndedComplete)
{
    // The page takes 100 per cent for the end of a download. A body that runs past the announced
    // size, with a pause right at that size, must not show it before the download fails.
    const std::uint64_t size = 100000;
    Route route = lying_size(size, 2 * size, true);
    route.bytes_per_second = 500000; // slices of 10000 bytes every 20 ms
    m_server.set_route("/long.exe", route);
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/long.exe"), "").ok());
    auto task = task_of(id);
    ASSERT_NE(task, nullptr);
    bool shown_full = false;
    while (task->worker_running()) {
        auto [done, total] = task->progress();
        if (total > 0 && done >= total && task->fail_reason().empty())
            shown_full = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(shown_full);
    EXPECT_EQ(task->fail_reason(), "下载失败: 服务器发送的数据多于它报告的文件大小");
    EXPECT_TRUE(read_file(m_dir / (id + ".exe")) == test_support::pattern_string(size)) << "not the announced bytes";
}

// A server that answers each request with a byte or two: every request succeeds, so only the count
// of requests that end before the file is complete can end the download. Pieces of a size real
// servers cut answers into still make a download that completes.
TEST_F(DownloadTest, ADownloadWhoseRequestsBringTooLittleEnds)
{
    m_limits.transfer.short_requests_base = 3;
    m_limits.transfer.short_requests_per_mib = 2;
    const std::uint64_t size = 64 * 1024;
    Route creeping = pattern_route(size);
    creeping.slice = 1;
    m_server.set_route("/creep.exe", creeping);
    Route pieces = pattern_route(size);
    pieces.slice = 16 * 1024;
    m_server.set_route("/pieces.exe", pieces);

    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/creep.exe"), test_support::pattern_sha256(size)).ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task)) << "the download never ended";
    EXPECT_EQ(task->fail_reason(), "下载失败: 服务器每次请求返回的数据过少（6 次请求仍未完成）");
    EXPECT_EQ(m_server.requests("GET", "/creep.exe").size(), 6u);
    EXPECT_EQ(std::filesystem::file_size(m_dir / (id + ".exe")), 6u);

    std::string honest = new_id();
    ASSERT_TRUE(download(honest, m_server.url("/pieces.exe"), test_support::pattern_sha256(size)).ok());
    auto whole = task_of(honest);
    ASSERT_TRUE(wait_ended(whole));
    EXPECT_EQ(whole->fail_reason(), "");
    EXPECT_EQ(whole->progress(), std::make_pair(size, size));
    EXPECT_EQ(m_server.requests("GET", "/pieces.exe").size(), 4u);
}
