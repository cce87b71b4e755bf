/*
 * Measures and empties the download's target file through its open descriptor, each under the
 * file's mutex, so neither falls in the middle of a chunk write.
 */
#include "winget/download_file.h"

#include "platform/file_io.h"

namespace winget::download {

namespace io = platform::file_io;

std::uint64_t file_length(SharedFile& file)
{
    std::lock_guard lock(file.mutex());
    auto status = io::status(file.fd());
    return status.ok() ? status.value().size : 0;
}

base::Result<void> empty_file(SharedFile& file)
{
    std::lock_guard lock(file.mutex());
    // A failed status read falls through to the truncation.
    if (auto status = io::status(file.fd()); status.ok() && status.value().size == 0)
        return {};
    if (auto emptied = io::truncate(file.fd(), 0); !emptied.ok())
        return base::err("清空文件失败: " + emptied.error());
    return {};
}

}
