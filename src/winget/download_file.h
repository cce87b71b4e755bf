// The worker's target file: one descriptor shared by the transfer, the hashing and the resume
// decisions, with its length and the emptying that starts a download over from byte 0.
#pragma once

#include "base/result.h"
#include "platform/fd.h"

#include <cstdint>
#include <mutex>
#include <utility>

namespace winget::download {

// The open target file. Every chunk is written at an explicit offset, so the handle's own position
// never matters; the mutex is held across each write and each length check.
class SharedFile {
public:
    explicit SharedFile(platform::Fd fd)
        : m_fd(std::move(fd))
    {
    }
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;
    ~SharedFile() = default;

    std::mutex& mutex() { return m_mutex; }
    const platform::Fd& fd() const { return m_fd; }

private:
    std::mutex m_mutex;
    platform::Fd m_fd;
};

// The file's current length; 0 when it cannot be read. Takes the file's mutex.
std::uint64_t file_length(SharedFile& file);

// Empties the file so a download starts again from byte 0. Error: "清空文件失败: " and the
// system's message. Takes the file's mutex.
base::Result<void> empty_file(SharedFile& file);

}
