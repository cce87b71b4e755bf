// A download measured over a window that spans its requests: a trickle ends, in one request or in
// many, while a slow but honest line, and one paused for longer than the window, complete. The
// window is shortened here; the floor is the program's own.
#include "support/download_fixture.h"

#include "support/http_server.h"
#include "winget/download_speed.h"

#include <filesystem>

using namespace downloads_test;
using test_support::Route;
using winget::download::SpeedMeter;

namespace {

Route pattern_route(std::uint64_t size)
{
    Route route;
    route.pattern_size = size;
    return route;
}

}

// The meter alone, on a clock of its own: bytes at given moments, and whether it calls the line too
// slow at the end.
TEST(DownloadSpeedMeter, JudgesTheLastWholeWindow)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        std::vector<std::pair<std::chrono::milliseconds, std::uint64_t>> arrivals; // (when, bytes)
        std::chrono::milliseconds end;
        bool too_slow;
    };
    // A window of 10 s and a floor of 1000 bytes a second: 10,000 bytes per window.
    const std::vector<Case> cases = {
        { "nothing yet, the window not over", {}, 9s, false },
        { "nothing for a whole window", {}, 10s, true },
        { "3 bytes a second", { { 1s, 3 }, { 2s, 3 }, { 5s, 3 }, { 9s, 3 } }, 12s, true },
        { "more than a window's worth in one burst", { { 1s, 12000 } }, 10s, false },
        { "a burst, then a window of nothing", { { 1s, 50000 } }, 25s, true },
        { "a steady line above the floor", { { 2s, 4000 }, { 4s, 4000 }, { 6s, 4000 }, { 8s, 4000 } }, 10s, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SpeedMeter meter(10s, 1000);
        SpeedMeter::Clock::time_point zero {};
        meter.restart(zero);
        // Asked every quarter second, as libcurl's progress callback asks it.
        bool slow = false;
        for (auto at = 0ms; at <= c.end; at += 250ms) {
            for (const auto& [when, bytes] : c.arrivals)
                if (when == at)
                    meter.add(bytes);
            slow = meter.too_slow(zero + at);
        }
        EXPECT_EQ(slow, c.too_slow);
    }
    // A restart (a resume after a pause) begins a new window.
    SpeedMeter meter(10s, 1000);
    meter.restart({});
    meter.restart(SpeedMeter::Clock::time_point {} + 60s);
    EXPECT_FALSE(meter.too_slow(SpeedMeter::Clock::time_point {} + 65s));
}

// HEAD announces 1 MiB, the GET answers 200 and sends 3 bytes a second: every request looks alive
// to the per-request rule (1 byte a second), and before the window the download never ended.
TEST_F(DownloadTest, DownloadSpeedTrickleInOneRequestEnds)
{
    m_limits.transfer.slow_window = std::chrono::seconds(2);
    Route trickle = pattern_route(1 << 20);
    trickle.drip = std::chrono::milliseconds(333);
    m_server.set_route("/trickle.exe", trickle);
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/trickle.exe"), "").ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task)) << "the trickle kept the download alive";
    EXPECT_EQ(task->fail_reason(), "下载超时");
    EXPECT_EQ(m_server.requests("GET", "/trickle.exe").size(), 1u);
    EXPECT_LT(std::filesystem::file_size(m_dir / (id + ".exe")), 100u);
}

// Requests shorter than the window, each bringing a few bytes: no single request ever lasts a
// window, so only a measure across them sees the trickle (the short-request count is lifted here).
TEST_F(DownloadTest, DownloadSpeedTrickleAcrossManyRequestsEnds)
{
    m_limits.transfer.slow_window = std::chrono::seconds(2);
    m_limits.transfer.short_requests_base = 100000;
    Route pieces = pattern_route(1 << 20);
    pieces.slice = 4;
    pieces.drip = std::chrono::milliseconds(100);
    m_server.set_route("/pieces.exe", pieces);
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/pieces.exe"), "").ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task)) << "the trickle kept the download alive";
    EXPECT_EQ(task->fail_reason(), "下载超时");
    EXPECT_GE(m_server.requests("GET", "/pieces.exe").size(), 3u);
}

// 16 KiB a second, the slowest line the program is meant for, completes under the program's floor;
// so does a line paused for longer than a window and then resumed.
TEST_F(DownloadTest, DownloadSpeedHonestSlowLineCompletes)
{
    m_limits.transfer.slow_window = std::chrono::seconds(1);
    const std::uint64_t size = 48 * 1024;
    Route slow = pattern_route(size);
    slow.bytes_per_second = 16 * 1024;
    m_server.set_route("/slow.exe", slow);

    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/slow.exe"), test_support::pattern_sha256(size)).ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "");
    EXPECT_EQ(task->progress(), winget::download::Progress(size, size));

    std::string paused = new_id();
    ASSERT_TRUE(download(paused, m_server.url("/slow.exe"), test_support::pattern_sha256(size)).ok());
    auto held = task_of(paused);
    ASSERT_TRUE(eventually([&] { return held->progress().first > 0; }));
    service::main::appstore_download_pause(paused);
    // Paused for two windows: the time is the user's, not the line's.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    service::main::appstore_download_resume(paused);
    ASSERT_TRUE(wait_ended(held));
    EXPECT_EQ(held->fail_reason(), "");
    EXPECT_EQ(held->progress(), winget::download::Progress(size, size));
    EXPECT_EQ(read_file(m_dir / (paused + ".exe")), test_support::pattern_string(size));
}

// A symbolic link planted at the installer's name, to a file and to nowhere: the download refuses
// it with a clear text, and neither the file it points to nor the place it names is written.
TEST_F(DownloadTest, DownloadRefusesALinkPlantedAtTheInstallersName)
{
    m_server.set_route("/app.exe", pattern_route(4096));
    std::filesystem::path outside = m_dir / "outside";
    std::filesystem::create_directories(outside);
    write_file(outside / "victim.txt", "keep me");
    for (const char* target : { "victim.txt", "made-through-the-link.txt" }) {
        SCOPED_TRACE(target);
        std::string id = new_id();
        std::filesystem::path at = m_dir / (id + ".exe");
        std::filesystem::create_symlink(outside / target, at);
        ASSERT_TRUE(download(id, m_server.url("/app.exe"), "").ok());
        auto task = task_of(id);
        ASSERT_TRUE(wait_ended(task));
        EXPECT_EQ(task->fail_reason(), "无法打开目标文件: " + at.string() + " 是符号链接，拒绝通过它写入");
        EXPECT_TRUE(std::filesystem::is_symlink(at));
    }
    EXPECT_EQ(read_file(outside / "victim.txt"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(outside / "made-through-the-link.txt"));
    EXPECT_TRUE(m_server.requests("GET", "/app.exe").empty());
}
