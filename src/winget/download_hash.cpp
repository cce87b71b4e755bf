#include "winget/download_hash.h"

#include "net/transfer_error.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace winget::download {

BackgroundHash::BackgroundHash(int fd)
    : m_fd(fd)
{
    m_thread = std::thread([this] { run(); });
}

BackgroundHash::~BackgroundHash()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void BackgroundHash::advance(std::uint64_t end)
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

std::optional<std::string> BackgroundHash::finish(std::uint64_t length)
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

void BackgroundHash::run()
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

}
