// Writing a file whole by renaming a fresh one over it.
#include "platform/file_io.h"

#include "platform/linux/syscall_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::file_io {

using linux_impl::syscall_error;

namespace {

// A fresh file named `pattern` with its XXXXXX filled in; `pattern` receives the name.
base::Result<Fd> make_temporary(std::string& pattern)
{
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return syscall_error("mkostemp");
    return Fd(fd);
}

// Copies the rest of `in` to `out`: copy_file_range where the file system has it, reads and
// writes where it has not.
base::Result<void> copy_contents(const Fd& in, const Fd& out)
{
    for (;;) {
        ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
        if (n == 0)
            return {};
        if (n > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
            return syscall_error("copy_file_range");
        break;
    }
    std::uint8_t buffer[1 << 16];
    for (;;) {
        std::size_t got = TRY(read(in, buffer));
        if (got == 0)
            return {};
        TRY(write_all(out, std::span<const std::uint8_t>(buffer, got)));
    }
}

// Gives `to` the access and modification times of `from`.
base::Result<void> copy_times(const Fd& from, const Fd& to)
{
    struct stat st { };
    if (::fstat(from.get(), &st) != 0)
        return syscall_error("fstat");
    timespec times[2] = { st.st_atim, st.st_mtim };
    if (::futimens(to.get(), times) != 0)
        return syscall_error("futimens");
    return {};
}

}

base::Result<void> write_file_replacing(const std::filesystem::path& target, std::string_view bytes, std::uint32_t mode)
{
    std::string temp = target.string() + ".XXXXXX";
    Fd fd = TRY(make_temporary(temp));
    auto written = [&]() -> base::Result<void> {
        TRY(write_all(fd, bytes));
        TRY(set_permissions(fd, mode));
        TRY(close(std::move(fd)));
        return file_io::rename(temp, target);
    }();
    if (!written.ok())
        ::unlink(temp.c_str());
    return written;
}

base::Result<void> copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target)
{
    Fd in = TRY(open(source));
    std::string temp = (target.parent_path() / ".halvorn-copy-XXXXXX").string();
    Fd out = TRY(make_temporary(temp));
    auto copied = [&]() -> base::Result<void> {
        TRY(copy_contents(in, out));
        auto source_status = TRY(status(in));
        // As before: mode and times are carried over where the system allows it; the copy is kept
        // when it does not.
        (void)set_permissions(out, source_status.permissions);
        (void)copy_times(in, out);
        // The source is usually deleted next: the copy must be on disk before it is the only one.
        TRY(sync(out));
        TRY(close(std::move(out)));
        return file_io::rename(temp, target);
    }();
    if (!copied.ok())
        ::unlink(temp.c_str());
    return copied;
}

}
