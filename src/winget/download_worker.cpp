// The download worker: one thread per download, one libcurl easy handle per request.
#include "winget/download.h"

#include "formats/sha256.h"
#include "net/curl_handle.h"
#include "net/transfer_error.h"
#include "utils/get_fliename.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace winget::download {

namespace {

constexpr long k_max_redirects = 20;
constexpr long k_receive_buffer = 256 * 1024;
// How often a download starts over from byte 0 because the server sent the whole file for a
// ranged request. A server whose size request promised more than it sends would otherwise be asked
// for the same missing rest, and start over, for ever.
constexpr int k_max_range_restarts = 2;

// The open target file. Every chunk is written at an explicit offset, so the handle's own position
// never matters; the mutex is held across each write and each length check.
class SharedFile {
public:
    explicit SharedFile(int fd) : m_fd(fd) { }
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;
    ~SharedFile() { ::close(m_fd); }

    std::mutex& mutex() { return m_mutex; }
    int fd() const { return m_fd; }

private:
    std::mutex m_mutex;
    int m_fd;
};

// SHA-256 of a file that is being written from byte 0 onwards, computed on a thread of its own
// that reads (from the page cache) what the writer has already written. Hashing on the transfer's
// own thread would cut the download's throughput by about a third; this way both run at once.
class BackgroundHash {
    static constexpr std::uint64_t k_batch = 1 << 20;

public:
    explicit BackgroundHash(int fd)
        : m_fd(fd)
    {
        m_thread = std::thread([this] { run(); });
    }
    BackgroundHash(const BackgroundHash&) = delete;
    BackgroundHash& operator=(const BackgroundHash&) = delete;
    ~BackgroundHash()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // The bytes [0, end) are in the file.
    void advance(std::uint64_t end)
    {
        bool wake;
        {
            std::lock_guard lock(m_mutex);
            m_written = end;
            wake = m_written - m_hashed >= k_batch;
        }
        // Waking the thread for every small chunk costs more than the hashing it gets done.
        if (wake)
            m_wake.notify_one();
    }

    // The digest of [0, length) once the thread has read that far; nothing when the writer never
    // got there or a read failed (the caller then hashes the file itself).
    std::optional<std::string> finish(std::uint64_t length)
    {
        std::unique_lock lock(m_mutex);
        if (m_written != length)
            return std::nullopt;
        m_finishing = true;
        m_wake.notify_all();
        m_done.wait(lock, [&] { return m_hashed == length || m_failed; });
        if (m_failed)
            return std::nullopt;
        m_stop = true;
        m_wake.notify_all();
        lock.unlock();
        m_thread.join();
        return formats::digest_to_hex(m_sha256.finish());
    }

private:
    void run()
    {
        // Small enough to stay in the core's cache between the copy and the hashing.
        std::vector<char> buffer(256 * 1024);
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] {
                return m_stop || m_written - m_hashed >= k_batch || (m_finishing && m_written > m_hashed);
            });
            if (m_stop)
                return;
            std::uint64_t from = m_hashed;
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), m_written - from));
            lock.unlock();
            ssize_t n = ::pread(m_fd, buffer.data(), want, static_cast<off_t>(from));
            if (n > 0)
                m_sha256.update(buffer.data(), static_cast<std::size_t>(n));
            lock.lock();
            if (n <= 0 && !(n < 0 && errno == EINTR)) {
                m_failed = true;
                m_done.notify_all();
                return;
            }
            if (n > 0) {
                m_hashed += static_cast<std::uint64_t>(n);
                m_done.notify_all();
            }
        }
    }

    int m_fd;
    formats::Sha256 m_sha256;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::uint64_t m_written = 0;
    std::uint64_t m_hashed = 0;
    bool m_stop = false;
    bool m_finishing = false;
    bool m_failed = false;
    std::thread m_thread;
};

// What the two callbacks of one transfer share with the worker.
struct TransferState {
    std::shared_ptr<DownloadTask> task;
    std::shared_ptr<SharedFile> file;
    BackgroundHash* hash = nullptr; // set when the file is hashed while it is written
    CURL* curl = nullptr;
    std::uint64_t start = 0;  // the file's length when the transfer started
    std::uint64_t offset = 0; // where the next chunk goes
    std::uint64_t size = 0;   // from the size request; 0 when unknown
    std::uint64_t limit = 0;  // the most bytes the file may hold: the size, or the cap without one
    bool over_limit = false;  // the body ran past the limit; its surplus was not written
    bool status_checked = false;
    long bad_status = 0;       // a response status that does not fit the request
    bool range_ignored = false; // a ranged request answered with the whole file
    bool write_failed = false;
};

std::uint64_t to_u64(double value)
{
    if (std::isnan(value) || value <= 0)
        return 0;
    if (value >= 18446744073709551615.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

// "16 GiB", "3 MiB" or "1000 字节": a byte count as a person would write it.
std::string byte_count_text(std::uint64_t bytes)
{
    constexpr std::uint64_t k_mib = 1024 * 1024;
    constexpr std::uint64_t k_gib = 1024 * k_mib;
    if (bytes >= k_gib && bytes % k_gib == 0)
        return std::to_string(bytes / k_gib) + " GiB";
    if (bytes >= k_mib && bytes % k_mib == 0)
        return std::to_string(bytes / k_mib) + " MiB";
    return std::to_string(bytes) + " 字节";
}

std::uint64_t file_length(SharedFile& file)
{
    std::lock_guard lock(file.mutex());
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// Empties the file so a download starts again from byte 0; the error text on failure.
base::Result<void> empty_file(SharedFile& file)
{
    std::lock_guard lock(file.mutex());
    struct stat st {};
    if (::fstat(file.fd(), &st) == 0 && st.st_size == 0)
        return {};
    if (::ftruncate(file.fd(), 0) != 0)
        return base::err("清空文件失败: " + net::os_error_text(errno));
    return {};
}

// SHA-256 of the whole file read through the worker's own handle.
base::Result<std::string> hash_file(SharedFile& file, const DownloadTask& task)
{
    formats::Sha256 sha256;
    std::vector<char> buffer(1 << 20);
    std::uint64_t offset = 0;
    for (;;) {
        if (task.cancelled())
            return base::err("任务中断");
        ssize_t n;
        {
            std::lock_guard lock(file.mutex());
            n = ::pread(file.fd(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return base::err("读取文件失败: " + net::os_error_text(errno));
        }
        if (n == 0)
            break;
        sha256.update(buffer.data(), static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return formats::digest_to_hex(sha256.finish());
}

// Accepts the response status the first time body data arrives: 200 for a request from byte 0,
// 206 for a ranged one. Anything else is never written into the installer file.
bool status_fits(TransferState& state)
{
    if (state.status_checked)
        return state.bad_status == 0 && !state.range_ignored;
    state.status_checked = true;
    long status = 0;
    curl_easy_getinfo(state.curl, CURLINFO_RESPONSE_CODE, &status);
    if (state.start > 0 && status == 200)
        state.range_ignored = true;
    else if (status != (state.start > 0 ? 206 : 200))
        state.bad_status = status;
    return state.bad_status == 0 && !state.range_ignored;
}

// libcurl write callback: writes one received chunk at the running offset.
std::size_t write_chunk(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& state = *static_cast<TransferState*>(user);
    std::size_t length = size * count;
    if (state.task->paused() || state.task->cancelled())
        return CURL_WRITEFUNC_PAUSE; // the progress callback then ends the transfer
    if (!status_fits(state))
        return 0;
    // Nothing is written past the limit: a body longer than announced ends the transfer (libcurl's
    // write error) and what runs over is dropped.
    std::size_t keep = length;
    if (state.offset >= state.limit)
        keep = 0;
    else if (length > state.limit - state.offset)
        keep = static_cast<std::size_t>(state.limit - state.offset);
    std::lock_guard lock(state.file->mutex());
    std::size_t written = 0;
    while (written < keep) {
        ssize_t n = ::pwrite(state.file->fd(), data + written, keep - written,
            static_cast<off_t>(state.offset + written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            state.write_failed = true;
            return 0;
        }
        written += static_cast<std::size_t>(n);
    }
    state.offset += keep;
    if (state.hash)
        state.hash->advance(state.offset);
    if (keep < length) {
        state.over_limit = true;
        return 0;
    }
    return length;
}

// Stores (done, size) as the task's progress, done kept within the limit.
void store_progress(const TransferState& state, std::uint64_t done)
{
    done = std::min(done, state.limit);
    // 100 per cent is the page's sign that the download is over, so only the worker's last step
    // reports it: a complete file may still fail its digest, or the body may run on past the size.
    if (state.size > 0 && done >= state.size)
        done = state.size - 1;
    state.task->set_progress(done, state.size);
}

// libcurl progress callback: stores (start + received, size) and stops a paused or cancelled task.
int update_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto& state = *static_cast<TransferState*>(user);
    store_progress(state, state.start + to_u64(static_cast<double>(received)));
    return (state.task->paused() || state.task->cancelled()) ? 1 : 0;
}

int abort_when_cancelled(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<DownloadTask*>(user)->cancelled() ? 1 : 0;
}

enum class SizeOutcome { Known, Failed, Cancelled };

// The HEAD request. A response that is not 2xx gives no size (some servers refuse HEAD but serve
// GET); the GET that follows then reports the status itself.
SizeOutcome request_size(const std::string& url, DownloadTask& task, const net::TransferLimits& limits, std::uint64_t& size)
{
    size = 0;
    auto handle = net::CurlHandle::create();
    if (!handle) {
        task.set_fail_reason("获取文件大小失败: " + handle.error());
        return SizeOutcome::Failed;
    }
    if (auto set = handle->set_url(url); !set) {
        task.set_fail_reason("获取文件大小失败: " + set.error());
        return SizeOutcome::Failed;
    }
    CURL* curl = handle->get();
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, k_max_redirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.size_request_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abort_when_cancelled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &task);
    CURLcode code = handle->perform();
    if (code == CURLE_ABORTED_BY_CALLBACK && task.cancelled())
        return SizeOutcome::Cancelled;
    if (code != CURLE_OK) {
        task.set_fail_reason("获取文件大小失败: " + handle->error_text(code));
        return SizeOutcome::Failed;
    }
    long status = handle->response_code();
    if (status >= 200 && status < 300) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
            size = static_cast<std::uint64_t>(length);
    }
    return SizeOutcome::Known;
}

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
    {
    }

    void run()
    {
        auto outcome = request_size(m_url, *m_task, m_limits, m_size);
        if (outcome != SizeOutcome::Known)
            return;
        m_task->set_progress(0, m_size);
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
            curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(curl, CURLOPT_MAXREDIRS, k_max_redirects);
            curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(start));
            curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_limits.connect_timeout.count()));
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, m_limits.low_speed_limit);
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_limits.low_speed_time.count()));
            curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, k_receive_buffer);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, update_progress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_chunk);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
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
                return fail("下载失败: 服务器发送的数据多于它报告的文件大小");
            return fail("下载失败: 服务器未报告文件大小，且数据已超过 " + byte_count_text(state.limit) + " 的上限");
        }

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
                return Step::Continue;
            }
            return fail("任务中断");
        case CURLE_OPERATION_TIMEDOUT:
            return fail("下载超时");
        default:
            return fail("HTTP 错误 " + std::to_string(static_cast<int>(code)) + ": " + error);
        }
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
    int fd = -1;
    int open_error = 0;
    bool opened = task->create_unless_cancelled([&] {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        open_error = errno;
    });
    if (!opened)
        return;
    if (fd < 0) {
        task->set_fail_reason("无法打开目标文件: " + net::os_error_text(open_error));
        return;
    }
    auto file = std::make_shared<SharedFile>(fd);
    Worker(url, task, std::move(file), expected_sha256, limits).run();
}

}
