// The worker's verification: the SHA-256 of the target file, streamed while it is written or read
// back whole at the end.
#pragma once

#include "base/result.h"
#include "formats/sha256.h"
#include "winget/download_file.h"
#include "winget/download_task.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace winget::download {

// SHA-256 of a file that is being written from byte 0 onwards, computed on a thread of its own
// that reads (from the page cache) what the writer has already written. Hashing on the transfer's
// own thread would cut the download's throughput by about a third; this way both run at once.
class BackgroundHash {
    static constexpr std::uint64_t k_batch = 1 << 20;

public:
    // `fd` must outlive the hash (the worker's SharedFile owns it).
    explicit BackgroundHash(const platform::Fd& fd);
    BackgroundHash(const BackgroundHash&) = delete;
    BackgroundHash& operator=(const BackgroundHash&) = delete;
    ~BackgroundHash();

    // The bytes [0, end) are in the file.
    void advance(std::uint64_t end);

    // The digest of [0, length) once the thread has read that far; nothing when the writer never
    // got there or a read failed (the caller then hashes the file itself).
    std::optional<std::string> finish(std::uint64_t length);

private:
    void run();

    const platform::Fd& m_fd;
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

// SHA-256 of the whole file read through the worker's own handle, in lower-case hexadecimal.
// Errors: "任务中断" when the task is cancelled meanwhile, "读取文件失败: " and the system's message.
base::Result<std::string> hash_file(SharedFile& file, const DownloadTask& task);

}
