// Files read or written whole.
#include "platform/file_io.h"

namespace platform::file_io {

// Each read asks for no more than what is left, so the result never exceeds at_most, and a longer
// file is cut there without an error. With at_most 100,000 the first request is for 65,536 bytes
// and, if that is filled, the next for 34,464.
base::Result<std::string> read_all(const Fd& fd, std::size_t at_most)
{
    std::string data;
    std::uint8_t buffer[64 * 1024];
    while (data.size() < at_most) {
        std::size_t want = std::min(sizeof buffer, at_most - data.size());
        std::size_t got = TRY(read(fd, std::span(buffer, want)));
        if (got == 0)
            break;
        data.append(reinterpret_cast<const char*>(buffer), got);
    }
    return data;
}

base::Result<std::string> read_file(const std::filesystem::path& path, const OpenOptions& options)
{
    Fd fd = TRY(open(path, options));
    return read_all(fd);
}

base::Result<void> write_file(const std::filesystem::path& path, std::string_view bytes)
{
    Fd fd = TRY(open(path, { .access = Access::Write, .create = Create::IfMissing, .truncate = true }));
    TRY(write_all(fd, bytes));
    // Closing explicitly lets an error that shows up only at close reach the caller.
    return close(std::move(fd));
}

}
