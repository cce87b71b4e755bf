// The download worker against a real HTTP server on loopback: fresh and resumed transfers, pause,
// cancel, replacement, status handling, digests and failures.
#include "support/download_fixture.h"

#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace downloads_test;
using test_support::Route;

namespace {

// Tests that name no size of their own use this one, so pattern_sha256(k_size),
// pattern_string(k_size) and Progress(k_size, k_size) describe the same body. Change it only
// together with tests that use fixed offsets against it, such as the drop after 100000 bytes.
constexpr std::uint64_t k_size = 300000;

// The served bytes depend only on the size, so a test can compute the expected content and digest
// for itself with pattern_string(size) and pattern_sha256(size), with no installer file on disk.
Route pattern_route(std::uint64_t size = k_size)
{
    Route route;
    route.pattern_size = size;
    return route;
}

// The rate opens a time window in which a test can act on a running transfer: 400000 bytes at
// 400000 bytes per second take about one second. The content is that of pattern_route, so the
// digest for the same size still holds.
Route throttled_route(std::uint64_t size, std::uint64_t rate)
{
    Route route = pattern_route(size);
    route.bytes_per_second = rate;
    return route;
}

// Gives a bare member such as "progress":[300000,300000], without braces or a comma at either end,
// so the caller must supply both when it joins the fragment into a whole object.
std::string progress_json(std::uint64_t done, std::uint64_t total)
{
    return "\"progress\":[" + std::to_string(done) + "," + std::to_string(total) + "]";
}

}

TEST_F(DownloadTest, FreshDownloadWritesTheExactFileAndReportsFullProgress)
{
    m_server.set_route("/app.exe", pattern_route());
    std::string id = new_id();
    // The answer only says that the download has begun. The outcome appears later on the task,
    // which is why the checks on file and progress come after wait_ended.
    auto answer = download(id, m_server.url("/app.exe"), test_support::pattern_sha256(k_size));
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, "已开始下载至 " + m_dir.string());

    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    auto progress = service::main::get_progress(id);
    ASSERT_TRUE(progress.ok()) << progress.error();
    std::string path = (m_dir / (id + ".exe")).string();
    // The JSON is compared as one string, so the order of the keys and the absence of blanks
    // between them are part of what is checked, not just the values.
    EXPECT_EQ(*progress,
        R"({"id":")" + id + R"(","name":"Some App","version":"1.0",)" + progress_json(k_size, k_size)
            + R"(,"fail_reason":"","path":")" + path + R"(","type_file":"exe"})");
    EXPECT_EQ(read_file(path), test_support::pattern_string(k_size));

    // The request log shows how the file was fetched: one HEAD for the size, then a single GET
    // with no range, because no earlier file was there to continue.
    auto gets = m_server.requests("GET", "/app.exe");
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].range, "");
    EXPECT_EQ(m_server.requests("HEAD", "/app.exe").size(), 1u);
}

TEST_F(DownloadTest, PartialFileIsResumedWithARangeFromItsLength)
{
    m_server.set_route("/app.exe", pattern_route());
    std::string id = new_id();
    // The seed must be a true prefix of the served body. The worker asks for the bytes from offset
    // 1000 on and appends the remaining 299000, so a wrong prefix would survive into the file and
    // fail the digest.
    write_file(m_dir / (id + ".exe"), test_support::pattern_string(1000));

    ASSERT_TRUE(download(id, m_server.url("/app.exe"), test_support::pattern_sha256(k_size)).ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "");
    EXPECT_EQ(task->progress(), winget::download::Progress(k_size, k_size));
    EXPECT_EQ(read_file(m_dir / (id + ".exe")), test_support::pattern_string(k_size));
    auto gets = m_server.requests("GET", "/app.exe");
    ASSERT_EQ(gets.size(), 1u);
    // Without this check a worker that threw the partial file away and fetched everything again
    // would pass too, since the finished file would look the same.
    EXPECT_EQ(gets[0].range, "bytes=1000-");
}

TEST_F(DownloadTest, PauseKeepsFileAndProgressAndResumeFinishesTheExactFile)
{
    const std::uint64_t size = 400000;
    m_server.set_route("/slow.exe", throttled_route(size, 400000));
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/slow.exe"), test_support::pattern_sha256(size)).ok());
    auto task = task_of(id);
    // Waiting for the first bytes makes the pause strike a transfer that is under way. Without it
    // the pause could come before anything was written and there would be nothing to resume.
    ASSERT_TRUE(eventually([&] { return task->progress().first > 0; }));

    service::main::appstore_download_pause(id);
    EXPECT_TRUE(task->paused());
    // Once the transfer has stopped, neither the file nor the progress moves while paused.
    auto path = m_dir / (id + ".exe");
    // Starts at (0, 0), which cannot match the first sample because progress is already above
    // zero. The loop therefore needs at least two samples before it can call the transfer still.
    winget::download::Progress last {};
    std::uintmax_t last_size = 0;
    // A pause takes effect some time after the call returns. The loop compares progress and file
    // size with the sample before, and the 150 ms sleep keeps two samples apart, so equal values
    // mean that nothing arrived in between rather than that they were read at the same moment.
    ASSERT_TRUE(eventually([&] {
        auto now = task->progress();
        auto now_size = std::filesystem::file_size(path);
        bool still = now == last && now_size == last_size;
        last = now;
        last_size = now_size;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return still;
    }));
    // A second, longer look after the loop has settled. At 400000 bytes per second a transfer
    // still running could add about 120000 bytes in these 300 ms, which the two comparisons below
    // would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(task->progress(), last);
    EXPECT_EQ(std::filesystem::file_size(path), last_size);
    // Proves that the pause came before the end. If the file were already complete, the resume
    // below would have nothing left to fetch and the test would show little.
    EXPECT_LT(last_size, size);
    EXPECT_EQ(task->fail_reason(), "");
    // A pause stops the transfer but not the worker, which stays alive and waits. The later resume
    // therefore continues the same task object rather than starting a new one.
    EXPECT_TRUE(task->worker_running());

    service::main::appstore_download_resume(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "");
    EXPECT_EQ(task->progress(), winget::download::Progress(size, size));
    EXPECT_EQ(read_file(path), test_support::pattern_string(size));
    auto gets = m_server.requests("GET", "/slow.exe");
    // The test sets only a lower bound on the number of GETs and looks at the last one. Its range
    // must begin at the length measured while paused, so no byte is fetched twice or skipped.
    ASSERT_GE(gets.size(), 2u);
    EXPECT_EQ(gets.back().range, "bytes=" + std::to_string(last_size) + "-");
}

TEST_F(DownloadTest, PausedDownloadRestartedByANewCommandResumesFromTheFile)
{
    const std::uint64_t size = 400000;
    m_server.set_route("/slow.exe", throttled_route(size, 400000));
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/slow.exe"), test_support::pattern_sha256(size)).ok());
    // The pointer is taken before the second command because task_of(id) gives the new task
    // afterwards. Holding the old one lets the test see how it ended.
    auto first = task_of(id);
    ASSERT_TRUE(eventually([&] { return first->progress().first > 0; }));
    service::main::appstore_download_pause(id);

    // The front end restarts a paused download with a new appstore_download.
    m_server.set_route("/slow.exe", pattern_route(size));
    // The route is now unthrottled but serves the same 400000 bytes, so what the first task left
    // on disk is still a valid prefix and the second can finish quickly.
    ASSERT_TRUE(download(id, m_server.url("/slow.exe"), test_support::pattern_sha256(size)).ok());
    auto second = task_of(id);
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->cancelled());
    ASSERT_TRUE(wait_ended(second));
    EXPECT_FALSE(first->worker_running());
    // The first task was paused when it was replaced, so it ends with no reason. A task replaced
    // while its transfer runs ends with "任务中断" instead, as the replacement test further down
    // shows.
    EXPECT_EQ(first->fail_reason(), "");
    EXPECT_EQ(second->fail_reason(), "");
    EXPECT_EQ(read_file(m_dir / (id + ".exe")), test_support::pattern_string(size));
    auto gets = m_server.requests("GET", "/slow.exe");
    ASSERT_GE(gets.size(), 2u);
    // Only the presence of a range is checked. The test does not wait for the paused transfer to
    // settle, so it does not know the exact length from which the second task continued.
    EXPECT_NE(gets.back().range, "");
}

TEST_F(DownloadTest, CancelStopsARunningOrPausedDownloadAndDeletesItsFile)
{
    // 2000000 bytes at 200000 per second take about ten seconds, so the download cannot finish by
    // itself between its first bytes and the cancel.
    const std::uint64_t size = 2000000;
    m_server.set_route("/slow.exe", throttled_route(size, 200000));
    for (bool pause_first : { false, true }) {
        SCOPED_TRACE(pause_first ? "paused" : "running");
        std::string id = new_id();
        ASSERT_TRUE(download(id, m_server.url("/slow.exe"), "").ok());
        auto task = task_of(id);
        ASSERT_TRUE(eventually([&] { return task->progress().first > 0; }));
        if (pause_first)
            service::main::appstore_download_pause(id);

        service::main::appstore_download_cancel(id);
        // The id is unknown as soon as the cancel returns, even if the worker is still winding
        // down. The task pointer taken earlier is what allows the test to wait for the end.
        auto progress = service::main::get_progress(id);
        ASSERT_FALSE(progress.ok());
        EXPECT_EQ(progress.error(), "未找到下载任务: " + id);
        // The file check must follow this wait. Until the worker has ended it may still have the
        // file in use, so an earlier look would prove nothing about the final state.
        ASSERT_TRUE(wait_ended(task));
        EXPECT_TRUE(task->cancelled());
        EXPECT_FALSE(std::filesystem::exists(m_dir / (id + ".exe")));
        // A running transfer is interrupted; a paused one simply ends.
        EXPECT_EQ(task->fail_reason(), pause_first ? "" : "任务中断");
    }
}

TEST_F(DownloadTest, ClearForgetsTheTaskAndKeepsTheFile)
{
    m_server.set_route("/app.exe", pattern_route());
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/app.exe"), "").ok());
    ASSERT_TRUE(wait_ended(task_of(id)));
    // Called after the task has ended, so only the record goes. Cancel, by contrast, removes the
    // record and the file together.
    service::main::appstore_download_clear(id);
    EXPECT_EQ(service::main::get_progress(id).error(), "未找到下载任务: " + id);
    EXPECT_EQ(read_file(m_dir / (id + ".exe")), test_support::pattern_string(k_size));
}

TEST_F(DownloadTest, ReplacingARunningTaskStopsItsWorkerBeforeTheNewOneWrites)
{
    const std::uint64_t size = 600000;
    m_server.set_route("/slow.exe", throttled_route(size, 300000));
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/slow.exe"), test_support::pattern_sha256(size)).ok());
    auto first = task_of(id);
    ASSERT_TRUE(eventually([&] { return first->progress().first > 0; }));

    // The second command comes while the first transfer is running: 600000 bytes at 300000 per
    // second take about two seconds. Both tasks share an id and so write to the same file.
    ASSERT_TRUE(download(id, m_server.url("/slow.exe"), test_support::pattern_sha256(size)).ok());
    auto second = task_of(id);
    EXPECT_TRUE(first->cancelled());
    EXPECT_FALSE(second->cancelled());
    ASSERT_TRUE(wait_ended(second));
    EXPECT_FALSE(first->worker_running());
    // The first task was interrupted in mid-transfer, so it carries the reason, while its
    // successor must end without one. The interruption must not leak from one task to the other.
    EXPECT_EQ(first->fail_reason(), "任务中断");
    EXPECT_EQ(second->fail_reason(), "");
    EXPECT_EQ(second->progress(), winget::download::Progress(size, size));
    // If the two workers had written at the same time, their bytes would overlap in the file. An
    // exact match in content and length shows that the second began only from a settled file.
    EXPECT_EQ(read_file(m_dir / (id + ".exe")), test_support::pattern_string(size));
}

TEST_F(DownloadTest, ServerIgnoringTheRangeRestartsTheFileFromByteZero)
{
    Route route = pattern_route();
    // The server answers a ranged request with the whole body. Appending that to the 5000 bytes on
    // disk would give 305000 bytes with the wrong start.
    route.honour_range = false;
    m_server.set_route("/app.exe", route);
    std::string id = new_id();
    // A partial file whose bytes are not even the right ones: nothing of it may survive.
    write_file(m_dir / (id + ".exe"), std::string(5000, 'x'));
    ASSERT_TRUE(download(id, m_server.url("/app.exe"), test_support::pattern_sha256(k_size)).ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "");
    EXPECT_EQ(read_file(m_dir / (id + ".exe")), test_support::pattern_string(k_size));
    auto gets = m_server.requests("GET", "/app.exe");
    // The first GET asks for bytes=5000- and its answer does not fit the request, so the worker
    // empties the file and asks again with no range. That is why two GETs are expected for one
    // download.
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].range, "bytes=5000-");
    EXPECT_EQ(gets[1].range, "");
}

TEST_F(DownloadTest, ErrorStatusEndsTheDownloadWithoutKeepingTheErrorPage)
{
    Route missing;
    missing.status = 404;
    missing.body = "<html>no such installer</html>";
    m_server.set_route("/gone.exe", missing);
    Route failing;
    failing.status = 500;
    failing.body = "<html>oops</html>";
    // The size request succeeds for this route, so the error first shows on the GET. This
    // separates the handling of a bad status on the transfer from that on the size request.
    failing.head_status = 200;
    m_server.set_route("/broken.exe", failing);

    struct Case {
        const char* path;
        const char* reason;
    };
    for (auto c : { Case { "/gone.exe", "HTTP 错误 404" }, Case { "/broken.exe", "HTTP 错误 500" } }) {
        SCOPED_TRACE(c.path);
        std::string id = new_id();
        ASSERT_TRUE(download(id, m_server.url(c.path), "").ok());
        auto task = task_of(id);
        ASSERT_TRUE(wait_ended(task));
        EXPECT_EQ(task->fail_reason(), c.reason);
        // The file exists but is empty. Had the HTML body been written, a later download under the
        // same id would take its length as an offset and resume behind it.
        EXPECT_EQ(std::filesystem::file_size(m_dir / (id + ".exe")), 0u);
    }
}

TEST_F(DownloadTest, ServerRefusingHeadStillDownloadsInOneRequest)
{
    Route route = pattern_route();
    // A refused HEAD must not end the download. The size is then not known beforehand, yet
    // progress still ends at (300000, 300000), so the total has to come from the download itself.
    route.head_status = 405;
    m_server.set_route("/app.exe", route);
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/app.exe"), test_support::pattern_sha256(k_size)).ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "");
    EXPECT_EQ(task->progress(), winget::download::Progress(k_size, k_size));
    EXPECT_EQ(read_file(m_dir / (id + ".exe")), test_support::pattern_string(k_size));
}

TEST_F(DownloadTest, DroppedConnectionFailsAndTheNextDownloadResumesWhereItStopped)
{
    Route route = pattern_route();
    // The connection breaks after 100000 of 300000 bytes. The route is not changed for the second
    // download, so the test relies on the server letting the ranged request run to its end.
    route.drop_after = 100000;
    m_server.set_route("/app.exe", route);
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/app.exe"), test_support::pattern_sha256(k_size)).ok());
    auto first = task_of(id);
    ASSERT_TRUE(wait_ended(first));
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    // The detail after the code is left open, and the whole reason is printed if the prefix
    // differs.
    EXPECT_EQ(first->fail_reason().rfind("HTTP 错误 18: [18] ", 0), 0u) << first->fail_reason();
    auto length = std::filesystem::file_size(m_dir / (id + ".exe"));
    EXPECT_GT(length, 0u);
    // An upper bound rather than an exact length, because bytes sent by the server just before the
    // break need not all have reached the file. The next range is built from the length actually
    // found.
    EXPECT_LE(length, 100000u);

    ASSERT_TRUE(download(id, m_server.url("/app.exe"), test_support::pattern_sha256(k_size)).ok());
    auto second = task_of(id);
    ASSERT_TRUE(wait_ended(second));
    EXPECT_EQ(second->fail_reason(), "");
    EXPECT_EQ(read_file(m_dir / (id + ".exe")), test_support::pattern_string(k_size));
    auto gets = m_server.requests("GET", "/app.exe");
    // Two downloads and two GETs: a dropped connection ends the task at once, with no silent
    // retry. What was received stays on disk for the next command.
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[1].range, "bytes=" + std::to_string(length) + "-");
}

TEST_F(DownloadTest, RefusedConnectionFailsTheSizeRequest)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves the port at 0, which asks the system for a free one at bind.
    // getsockname then reads back the port it chose, so no fixed number can collide with another
    // service.
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd); // nothing listens on this port now
    // The port is stored in network byte order, so it needs ntohs before it is printed into the
    // address.
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/app.exe";

    std::string id = new_id();
    ASSERT_TRUE(download(id, url, "").ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason().rfind("获取文件大小失败: [7] Couldn't connect to server (", 0), 0u)
        << task->fail_reason();
    // The total is still zero because the size request never got an answer, so the failed task
    // cannot be mistaken for a finished one.
    EXPECT_EQ(task->progress(), winget::download::Progress(0, 0));
    // The file is created before the size request and stays empty.
    EXPECT_EQ(std::filesystem::file_size(m_dir / (id + ".exe")), 0u);
}

TEST_F(DownloadTest, OnlyHttpAndHttpsAddressesAreFetched)
{
    write_file(m_dir / "secret.txt", "not for the network");
    for (std::string url :
        { "file://" + (m_dir / "secret.txt").string(), std::string("ftp://127.0.0.1/x"), std::string("") }) {
        SCOPED_TRACE(url);
        std::string id = new_id();
        ASSERT_TRUE(download(id, url, "").ok());
        auto task = task_of(id);
        ASSERT_TRUE(wait_ended(task));
        // The refusal happens at the size request, before any body is fetched. The empty target
        // below shows that the local text was not copied through.
        EXPECT_EQ(task->fail_reason().rfind("获取文件大小失败: [", 0), 0u) << task->fail_reason();
        EXPECT_EQ(std::filesystem::file_size(m_dir / (id + ".exe")), 0u);
    }
}

TEST_F(DownloadTest, RedirectIsFollowed)
{
    m_server.set_route("/app.exe", pattern_route());
    Route redirect;
    // The target is given as a path without a host, so the client must resolve it against the
    // address it first asked for. The digest belongs to the final body, not to the redirect's
    // answer.
    redirect.redirect_to = "/app.exe";
    m_server.set_route("/latest", redirect);
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/latest"), test_support::pattern_sha256(k_size)).ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "");
    EXPECT_EQ(read_file(m_dir / (id + ".exe")), test_support::pattern_string(k_size));
}

TEST_F(DownloadTest, BodyWithoutALengthIsFetchedInOneRequest)
{
    for (auto framing : { Route::Framing::Chunked, Route::Framing::Close }) {
        SCOPED_TRACE(framing == Route::Framing::Chunked ? "chunked" : "close-delimited");
        Route route = pattern_route();
        route.framing = framing;
        // Each framing has its own path, so the request log holds just the one GET of this round
        // and the count of 1 holds in both.
        std::string path = framing == Route::Framing::Chunked ? "/chunked.exe" : "/close.exe";
        m_server.set_route(path, route);
        std::string id = new_id();
        // A stale partial file cannot be trusted without a length: the body replaces it.
        write_file(m_dir / (id + ".exe"), "stale");
        ASSERT_TRUE(download(id, m_server.url(path), test_support::pattern_sha256(k_size)).ok());
        auto task = task_of(id);
        ASSERT_TRUE(wait_ended(task));
        EXPECT_EQ(task->fail_reason(), "");
        // The total is set at the end from what was received, so a finished download reports
        // 300000 of 300000 even though the server never announced a length.
        EXPECT_EQ(task->progress(), winget::download::Progress(k_size, k_size));
        EXPECT_EQ(read_file(m_dir / (id + ".exe")), test_support::pattern_string(k_size));
        auto gets = m_server.requests("GET", path);
        ASSERT_EQ(gets.size(), 1u);
        EXPECT_EQ(gets[0].range, "");
    }
}

TEST_F(DownloadTest, StalledTransferEndsWithTimeout)
{
    // Limits must be set before the download starts. A drip of 3000 ms leaves a gap longer than
    // the one second of low speed allowed, so the worker gives up rather than waiting for the next
    // piece.
    m_limits.transfer.low_speed_time = std::chrono::seconds(1);
    Route route = pattern_route();
    route.drip = std::chrono::milliseconds(3000);
    m_server.set_route("/stall.exe", route);
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/stall.exe"), "").ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "下载超时");
}

TEST_F(DownloadTest, SizeRequestHasATimeLimit)
{
    // The server holds its headers back for five seconds against a limit of one. The failure
    // therefore belongs to the size request and carries its prefix, unlike the stalled body, which
    // ends with "下载超时".
    m_limits.transfer.size_request_timeout = std::chrono::seconds(1);
    Route route = pattern_route();
    route.header_delay = std::chrono::seconds(5);
    m_server.set_route("/silent.exe", route);
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/silent.exe"), "").ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason().rfind("获取文件大小失败: [28] ", 0), 0u) << task->fail_reason();
}

TEST_F(DownloadTest, DigestMismatchRestartsOnceThenFails)
{
    m_server.set_route("/app.exe", pattern_route());
    std::string id = new_id();
    // Sixty-four hex digits have the form of a SHA-256 but do not match the served body, so this
    // is a real mismatch and not a malformed digest.
    std::string wrong(64, 'a');
    ASSERT_TRUE(download(id, m_server.url("/app.exe"), wrong).ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "文件校验失败: SHA256 不匹配");
    // The front end never sees 100 per cent for a file that failed its check.
    EXPECT_LT(task->progress().first, task->progress().second);
    auto gets = m_server.requests("GET", "/app.exe");
    // The first GET fails the check, the file is fetched once more from zero, and the second
    // mismatch ends the task. Neither has a range: bytes that failed the digest must not serve as
    // a base for resuming.
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].range, "");
    EXPECT_EQ(gets[1].range, "");
}

TEST_F(DownloadTest, FullLengthFileWithTheWrongDigestIsDownloadedAgainFromZero)
{
    m_server.set_route("/app.exe", pattern_route());
    std::string id = new_id();
    // Same length as the served body but different bytes, so the size alone says that nothing is
    // missing. Only the digest can reveal that the file is wrong.
    write_file(m_dir / (id + ".exe"), std::string(k_size, 'x'));
    ASSERT_TRUE(download(id, m_server.url("/app.exe"), test_support::pattern_sha256(k_size)).ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "");
    EXPECT_EQ(task->progress(), winget::download::Progress(k_size, k_size));
    EXPECT_EQ(read_file(m_dir / (id + ".exe")), test_support::pattern_string(k_size));
    auto gets = m_server.requests("GET", "/app.exe");
    // The mismatch is found on the existing file before any transfer, so one GET is enough. It has
    // no range, since one starting at byte 300000 would ask for data past the end.
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].range, "");
}

TEST_F(DownloadTest, FullLengthFileWithoutAKnownDigestReportsFullProgress)
{
    m_server.set_route("/app.exe", pattern_route());
    std::string id = new_id();
    write_file(m_dir / (id + ".exe"), std::string(k_size, 'x'));
    ASSERT_TRUE(download(id, m_server.url("/app.exe"), "").ok());
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "");
    EXPECT_EQ(task->progress(), winget::download::Progress(k_size, k_size));
    // The x bytes are not what the server holds, but without a digest the length is the only
    // evidence. A full-length file counts as finished, and the body is never requested.
    EXPECT_TRUE(m_server.requests("GET", "/app.exe").empty());
}

TEST_F(DownloadTest, WriteFailureEndsWithTheWriteError)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system, so a full disk cannot be simulated";
    m_server.set_route("/app.exe", pattern_route());
    auto& manager = winget::download::ensure_manager();
    std::string id = new_id();
    // Starts through the manager because the target here is a device, not the usual file in m_dir.
    // On Linux a write to /dev/full fails as if the disk were full, while opening it succeeds.
    manager.start_download(id, "Some App", "1.0", m_server.url("/app.exe"), "/dev/full", "exe", "", m_limits.transfer);
    remember(id);
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason().rfind("HTTP 错误 23: [23] ", 0), 0u) << task->fail_reason();
}

TEST_F(DownloadTest, MissingFolderFailsWithoutATransfer)
{
    m_server.set_route("/app.exe", pattern_route());
    auto& manager = winget::download::ensure_manager();
    std::string id = new_id();
    manager.start_download(id, "Some App", "1.0", m_server.url("/app.exe"), (m_dir / "nowhere" / "a.exe").string(),
        "exe", "", m_limits.transfer);
    remember(id);
    auto task = task_of(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "无法打开目标文件: No such file or directory (os error 2)");
    // The log is empty for any method and path, so not even a HEAD was sent. The target is opened
    // first, and a failure there ends the task before the network is used.
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(DownloadTest, EndlessBodyWithoutALengthRunsUntilCancelled)
{
    Route route;
    route.endless = true;
    m_server.set_route("/endless.exe", route);
    std::string id = new_id();
    ASSERT_TRUE(download(id, m_server.url("/endless.exe"), "").ok());
    auto task = task_of(id);
    // More than a million bytes show that a body without a known length keeps flowing. The body
    // never ends by itself, so the cancel below is the only way out.
    ASSERT_TRUE(eventually([&] { return task->progress().first > 1000000; }));
    // Without a length the total stays unknown, so the front end never takes it for finished.
    EXPECT_EQ(task->progress().second, 0u);
    service::main::appstore_download_cancel(id);
    ASSERT_TRUE(wait_ended(task));
    EXPECT_EQ(task->fail_reason(), "任务中断");
    EXPECT_FALSE(std::filesystem::exists(m_dir / (id + ".exe")));
}

TEST_F(DownloadTest, CancelRightAfterTheStartLeavesNoFile)
{
    // The cancel deletes the file while the worker may be about to create it; whichever comes
    // first, no file may remain. Short spins of varying length between the two sweep the moment
    // of the cancel across the worker's start.
    m_server.set_route("/app.exe", pattern_route());
    auto& manager = winget::download::ensure_manager();
    const int tries = 400;
    int left_behind = 0;
    for (int i = 0; i < tries; ++i) {
        std::string id = new_id();
        std::string path = (m_dir / (id + ".exe")).string();
        manager.start_download(id, "Some App", "1.0", m_server.url("/app.exe"), path, "exe", "", m_limits.transfer);
        auto task = task_of(id);
        ASSERT_NE(task, nullptr);
        // The delay is i % 200 microseconds, so 400 tries sweep 0 to 199 twice, one microsecond at
        // a time.
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(i % 200);
        // A busy wait, because a sleep this short would overshoot by more than the steps being
        // tested and blur the sweep.
        while (std::chrono::steady_clock::now() < until) { }
        service::main::appstore_download_cancel(id);
        ASSERT_TRUE(wait_ended(task));
        if (std::filesystem::exists(path))
            ++left_behind;
    }
    // Failures are counted over the whole run rather than ending it at the first, so the message
    // shows how often the race was lost.
    EXPECT_EQ(left_behind, 0) << "of " << tries << " tries";
}
