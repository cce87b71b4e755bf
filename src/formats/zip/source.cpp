#include "formats/zip/source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zip {

static bool range_fits(std::uint64_t size, std::uint64_t offset, std::uint64_t length)
{
    return offset <= size && length <= size - offset;
}

static base::Error past_end() { return base::err("zip: unexpected end of archive"); }

base::Result<void> MemorySource::read_exact(std::uint64_t offset, std::span<std::uint8_t> dst) const
{
    if (!range_fits(m_bytes.size(), offset, dst.size()))
        return past_end();
    if (!dst.empty())
        std::memcpy(dst.data(), m_bytes.data() + offset, dst.size());
    return {};
}

base::Result<std::unique_ptr<FileSource>> FileSource::open(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return base::err(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return base::err(os_error_text(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return base::err(os_error_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    }
    return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(st.st_size)));
}

FileSource::~FileSource() { ::close(m_fd); }

base::Result<void> FileSource::read_exact(std::uint64_t offset, std::span<std::uint8_t> dst) const
{
    if (!range_fits(m_size, offset, dst.size()))
        return past_end();
    std::size_t done = 0;
    while (done < dst.size()) {
        ssize_t n = ::pread(m_fd, dst.data() + done, dst.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return base::err(os_error_text(errno));
        }
        if (n == 0)
            return past_end(); // the file shrank since it was opened
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}
