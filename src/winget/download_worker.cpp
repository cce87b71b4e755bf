// The download worker: one thread per download, one libcurl easy handle per request. The loop
// here decides, after each request, whether the file is complete, must start over or has failed;
// the requests themselves, the target file and the digest live beside it.
#include "winget/download.h"

#include "net/body_bound.h"
#include "net/curl_handle.h"
#include "net/transfer_error.h"
#include "platform/file_io.h"
#include "utils/get_fliename.h"
#include "winget/download_file.h"
#include "winget/download_hash.h"
#include "winget/download_transfer.h"

#include <optional>
#include <thread>

namespace winget::download {

namespace {

// How often a download starts over from byte 0 because the server sent the whole file for a
// ranged request. A server whose size request promised more than it sends would otherwise be asked
// for the same missing rest, and start over, for ever.
constexpr int k_max_range_restarts = 2;

enum class Step { Continue, End };

class Worker {
public:
    Worker(std::string url, std::shared_ptr<DownloadTask> task, std::shared_ptr<SharedFile> file, std::string expected,
        const net::TransferLimits& limits)
        : m_url(std::move(url))
        , m_task(std::move(task))
        , m_file(std::move(file))
        , m_expected(std::move(expected))
        , m_limits(limits)
        , m_speed(limits.slow_window, limits.slow_floor)
    {
    }

    void run()
    {
        auto outcome = request_size(m_url, *m_task, m_limits, m_size);
        if (outcome != SizeOutcome::Known)
            return;
        // An announced 2^63 - 1 bytes is no bound: a size above the cap is refused like a body past it.
        if (auto bound = net::body_bound(m_size > 0 ? std::optional(m_size) : std::nullopt, m_limits.unknown_size_cap);
            !bound) {
            fail("下载失败: " + bound.error());
            return;
        }
        m_task->set_progress(0, m_size);
        m_speed.restart(SpeedMeter::Clock::now());
        while (!m_task->cancelled() && !m_task->completed()) {
            if (step() == Step::End)
                return;
        }
    }

private:
    Step fail(std::string text)
    {
        m_task->set_fail_reason(std::move(text));
        return Step::End;
    }

    // One pass of the loop: the completion test, then one transfer.
    Step step()
    {
        std::uint64_t length = file_length(*m_file);
        if (m_size > 0 && length >= m_size)
            return finish(length);
        if (m_size == 0 && length > 0) {
            // Without a known length a ranged resume cannot be trusted: fetch the whole file.
            if (auto emptied = empty_file(*m_file); !emptied)
                return fail(emptied.error());
            length = 0;
        }
        return transfer(length);
    }

    // The file has its full length (or, without a known size, the one request has ended).
    Step finish(std::uint64_t length)
    {
        // An empty file is no installer, whatever digest was expected, and the page only takes a
        // download of some length for finished: (0, 0) would leave it waiting for ever.
        if (length == 0)
            return fail("下载失败: 服务器返回了空文件");
        if (!m_expected.empty()) {
            std::string actual;
            std::optional<std::string> streamed;
            if (m_hash)
                streamed = m_hash->finish(length);
            m_hash.reset();
            if (streamed) {
                actual = *streamed;
            } else {
                auto hashed = hash_file(*m_file, *m_task);
                if (!hashed)
                    return m_task->cancelled() ? Step::End : fail("校验文件失败: " + hashed.error());
                actual = *hashed;
            }
            if (!utils::get_fliename::same_digest(actual, m_expected)) {
                // A file that was already there is simply replaced; one that this worker
                // downloaded gets one more attempt before the download fails.
                if (m_transferred) {
                    if (m_restarts_left == 0)
                        return fail("文件校验失败: SHA256 不匹配");
                    --m_restarts_left;
                }
                if (auto emptied = empty_file(*m_file); !emptied)
                    return fail(emptied.error());
                m_task->set_progress(0, m_size);
                // The check of the whole file took time no byte could arrive in.
                m_speed.restart(SpeedMeter::Clock::now());
                return Step::Continue;
            }
        }
        std::uint64_t total = m_size > 0 ? m_size : length;
        m_task->set_progress(total, total);
        m_task->set_completed();
        return Step::End;
    }

    Step transfer(std::uint64_t start)
    {
        // Only a download from byte 0 can be hashed as it arrives; others are hashed at the end.
        m_hash.reset();
        if (start == 0 && !m_expected.empty())
            m_hash = std::make_unique<BackgroundHash>(m_file->fd());
        TransferState state;
        state.task = m_task;
        state.file = m_file;
        state.hash = m_hash.get();
        state.start = start;
        state.offset = start;
        state.size = m_size;
        state.limit = m_size > 0 ? m_size : m_limits.unknown_size_cap;
        state.speed = &m_speed;

        CURLcode code = CURLE_OK;
        long status = 0;
        std::string error;
        {
            // The handle lives for this one request and is released before the next decision.
            auto handle = net::CurlHandle::create();
            if (!handle)
                return fail("HTTP 错误 " + std::to_string(CURLE_OUT_OF_MEMORY) + ": " + handle.error());
            if (auto set = handle->set_url(m_url); !set)
                return fail("HTTP 错误 " + std::to_string(CURLE_URL_MALFORMAT) + ": " + set.error());
            CURL* curl = handle->get();
            state.curl = curl;
            if (CURLcode set = prepare_transfer(curl, state, m_limits); set != CURLE_OK)
                return fail("HTTP 错误 " + std::to_string(set) + ": " + handle->error_text(set));
            code = handle->perform();
            status = handle->response_code();
            error = handle->error_text(code);
        }
        bool delivered = state.offset > start;
        if (delivered)
            m_transferred = true;
        // libcurl calls the progress callback at intervals; a transfer that ends in a write error
        // gets no last call, so the bytes it wrote since the previous one are reported here.
        store_progress(state, state.offset);
        if (state.over_limit) {
            if (m_size > 0)
                return fail("下载失败: " + net::longer_than_announced_text());
            return fail("下载失败: " + net::past_cap_text(state.limit));
        }
        // Far too slow over the window: ended like a transfer that stalled.
        if (state.too_slow && !m_task->cancelled() && !m_task->paused())
            return fail("下载超时");

        // libcurl ends a ranged request answered with a whole file exactly as long as the range's
        // start without an error and without a body; that is a range ignored all the same.
        if (code == CURLE_OK && start > 0 && status == 200 && !delivered)
            state.range_ignored = true;
        if (state.range_ignored || code == CURLE_RANGE_ERROR) {
            // The server sent (or would send) the whole file for a ranged request: begin anew, a
            // few times at most.
            if (m_range_restarts == k_max_range_restarts) {
                if (code != CURLE_RANGE_ERROR)
                    error = net::transfer_error_text(CURLE_RANGE_ERROR, nullptr);
                return fail("HTTP 错误 " + std::to_string(static_cast<int>(CURLE_RANGE_ERROR)) + ": " + error);
            }
            ++m_range_restarts;
            if (auto emptied = empty_file(*m_file); !emptied)
                return fail(emptied.error());
            m_task->set_progress(0, m_size);
            return Step::Continue;
        }
        if (state.bad_status != 0)
            return fail("HTTP 错误 " + std::to_string(state.bad_status));
        switch (code) {
        case CURLE_OK:
            if (status != (start > 0 ? 206 : 200))
                return fail("HTTP 错误 " + std::to_string(status));
            if (m_size == 0)
                return finish(state.offset);
            if (!delivered)
                return fail("下载失败: 服务器未返回更多数据"); // would otherwise ask again forever
            if (state.offset < m_size && ++m_short_requests > allowed_short_requests())
                return fail("下载失败: 服务器每次请求返回的数据过少（" + std::to_string(m_short_requests)
                    + " 次请求仍未完成）");
            // A pause before the next range request spares a struggling server; a file that is
            // already complete needs no next request, so it goes straight to its check.
            if (state.offset < m_size)
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return Step::Continue;
        case CURLE_ABORTED_BY_CALLBACK:
            if (m_task->cancelled())
                return m_task->paused() ? Step::End : fail("任务中断");
            if (m_task->paused()) {
                m_task->wait_while_paused();
                // Time spent paused is the user's, not the line's.
                m_speed.restart(SpeedMeter::Clock::now());
                return Step::Continue;
            }
            return fail("任务中断");
        case CURLE_OPERATION_TIMEDOUT:
            return fail("下载超时");
        default:
            return fail("HTTP 错误 " + std::to_string(static_cast<int>(code)) + ": " + error);
        }
    }

    // How many requests may end before the file is complete, for the announced size.
    std::uint64_t allowed_short_requests() const
    {
        constexpr std::uint64_t k_mib = 1024 * 1024;
        std::uint64_t mib = m_size / k_mib + (m_size % k_mib != 0);
        return m_limits.short_requests_base + m_limits.short_requests_per_mib * mib;
    }

    std::string m_url;
    std::shared_ptr<DownloadTask> m_task;
    std::shared_ptr<SharedFile> m_file;
    std::string m_expected;
    net::TransferLimits m_limits;
    std::uint64_t m_size = 0;
    std::unique_ptr<BackgroundHash> m_hash;
    bool m_transferred = false;
    int m_restarts_left = 1;
    int m_range_restarts = 0;
    std::uint64_t m_short_requests = 0;
    SpeedMeter m_speed;
};

}

void run_download(const std::string& path, const std::string& url, const std::shared_ptr<DownloadTask>& task,
    const std::string& expected_sha256, const net::TransferLimits& limits, std::shared_ptr<DownloadTask> predecessor)
{
    // Clears the worker mark on every way out, after the file has been closed.
    struct StoppedMark {
        DownloadTask& task;
        ~StoppedMark() { task.set_worker_running(false); }
    } stopped { *task };

    // The worker of a replaced task may still be finishing a chunk; never write the same file at once.
    if (predecessor) {
        while (!predecessor->wait_worker_stopped(std::chrono::seconds(1))) { }
        predecessor.reset();
    }
    // A cancel deletes the file; one that came first leaves nothing to create.
    namespace io = platform::file_io;
    std::optional<base::Result<platform::Fd>> fd;
    // A symbolic link at the installer's name was planted by someone else: writing through it would
    // put the installer's bytes into whatever file it points to.
    bool opened = task->create_unless_cancelled([&] {
        fd = io::open(path,
            io::OpenOptions { .access = io::Access::ReadWrite,
                .create = io::Create::IfMissing,
                .links = io::Links::Refuse,
                .mode = 0644 });
    });
    if (!opened)
        return;
    if (!fd->ok()) {
        if (io::refused_link(fd->failure()))
            task->set_fail_reason("无法打开目标文件: " + path + " 是符号链接，拒绝通过它写入");
        else
            task->set_fail_reason("无法打开目标文件: " + fd->error());
        return;
    }
    auto file = std::make_shared<SharedFile>(std::move(*fd).value());
    Worker(url, task, std::move(file), expected_sha256, limits).run();
}

}
