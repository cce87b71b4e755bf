#include "winget/download_file.h"

#include "net/transfer_error.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace winget::download {

SharedFile::~SharedFile() { ::close(m_fd); }

std::uint64_t file_length(SharedFile& file)
{
    std::lock_guard lock(file.mutex());
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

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

}
