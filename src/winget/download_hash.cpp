/*
 * Computes a downloaded file's SHA-256, either on a second thread that follows the writer or by
 * reading the file whole. The writer raises m_written through advance, run hashes up to it and
 * raises m_hashed, and finish waits for the two to meet; m_mutex guards both counters and the
 * flags. After finish has returned a digest it must not be called again, because the thread is
 * already joined.
 */
#include "winget/download_hash.h"

#include "platform/file_io.h"

#include <algorithm>
#include <span>
#include <vector>

namespace winget::download {

BackgroundHash::BackgroundHash(const platform::Fd& fd)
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
        // The difference is unsigned, so `end` must not fall below what is already hashed, or it
        // would wrap to a huge backlog.
        wake = m_written - m_hashed >= k_batch;
    }
    // Waking the thread for every small chunk costs more than the hashing it gets done.
    if (wake)
        m_wake.notify_one();
}

std::optional<std::string> BackgroundHash::finish(std::uint64_t length)
{
    std::unique_lock lock(m_mutex);
    // On a mismatch the thread keeps running; the destructor stops it.
    if (m_written != length)
        return std::nullopt;
    m_finishing = true;
    m_wake.notify_all();
    m_done.wait(lock, [&] { return m_hashed == length || m_failed; });
    if (m_failed)
        return std::nullopt;
    m_stop = true;
    m_wake.notify_all();
    // run needs the mutex to leave its wait, so joining with it held would deadlock.
    lock.unlock();
    m_thread.join();
    // A refused digest call counts as a failed read: the caller then hashes the file itself and
    // reports what fails there.
    auto digest = m_sha256.finish();
    if (!digest.ok())
        return std::nullopt;
    return formats::digest_to_hex(*digest);
}

void BackgroundHash::run()
{
    // Small enough to stay in the core's cache between the copy and the hashing.
    std::vector<std::uint8_t> buffer(256 * 1024);
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A file of 2.5 MiB ends with less than a batch pending, which only m_finishing lets
        // through.
        m_wake.wait(lock,
            [&] { return m_stop || m_written - m_hashed >= k_batch || (m_finishing && m_written > m_hashed); });
        if (m_stop)
            return;
        std::uint64_t from = m_hashed;
        // One pass takes at most 256 KiB: with 1 MiB pending it leaves 768 KiB, and the thread
        // waits until the backlog reaches 1 MiB again or finish is called.
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), m_written - from));
        // Reading and hashing run unlocked so that advance does not hold up the writer.
        lock.unlock();
        auto read = platform::file_io::read_at(m_fd, from, std::span(buffer.data(), want));
        std::size_t n = read.ok() ? read.value() : 0;
        if (n > 0)
            m_sha256.update(buffer.data(), n);
        lock.lock();
        // Zero bytes means a read error or a file shorter than m_written; retrying could loop
        // forever.
        if (n == 0) {
            m_failed = true;
            m_done.notify_all();
            return;
        }
        m_hashed += n;
        m_done.notify_all();
    }
}

base::Result<std::string> hash_file(SharedFile& file, const DownloadTask& task)
{
    formats::Sha256 sha256;
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t offset = 0;
    for (;;) {
        if (task.cancelled())
            return base::err("任务中断");
        std::size_t n = 0;
        {
            // Locked for one read at a time, so other users of the file can get in between.
            std::lock_guard lock(file.mutex());
            auto read = platform::file_io::read_at(file.fd(), offset, buffer);
            if (!read.ok())
                return base::err("读取文件失败: " + read.error());
            n = read.value();
        }
        if (n == 0)
            break;
        sha256.update(buffer.data(), n);
        offset += n;
    }
    return formats::digest_to_hex(TRY(sha256.finish()));
}

}
