/*
 * Two sources behind one interface: one copies from memory, the other reads an open file at
 * explicit offsets. Both check the range against their size first, so a read past the end fails
 * before any byte is copied.
 */
#include "formats/zip/source.h"

#include "platform/file_io.h"

#include <cstring>

namespace zip {

// Comparing against size - offset avoids the overflow offset + length could have; the first test
// keeps the subtraction from wrapping.
static bool range_fits(std::uint64_t size, std::uint64_t offset, std::uint64_t length)
{
    return offset <= size && length <= size - offset;
}

static base::Error past_end() { return base::err("zip: unexpected end of archive"); }

base::Result<void> MemorySource::read_exact(std::uint64_t offset, std::span<std::uint8_t> dst) const
{
    if (!range_fits(m_bytes.size(), offset, dst.size()))
        return past_end();
    // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!dst.empty())
        std::memcpy(dst.data(), m_bytes.data() + offset, dst.size());
    return {};
}

base::Result<std::unique_ptr<FileSource>> FileSource::open(const std::filesystem::path& path)
{
    namespace io = platform::file_io;
    auto fd = TRY(io::open(path));
    auto st = TRY(io::status(fd));
    if (!st.is_regular())
        return base::err(os_error_text(st.is_directory() ? std::errc::is_a_directory : std::errc::invalid_argument));
    return std::unique_ptr<FileSource>(new FileSource(std::move(fd), st.size));
}

FileSource::~FileSource() = default;

base::Result<void> FileSource::read_exact(std::uint64_t offset, std::span<std::uint8_t> dst) const
{
    if (!range_fits(m_size, offset, dst.size()))
        return past_end();
    std::size_t done = 0;
    // One read may deliver less than asked, so the rest is requested from where it stopped.
    while (done < dst.size()) {
        std::size_t n = TRY(platform::file_io::read_at(m_fd, offset + done, dst.subspan(done)));
        if (n == 0)
            return past_end(); // the file shrank since it was opened
        done += n;
    }
    return {};
}

}
