/*
 * Wraps the POSIX file calls so that a failure comes back as a result naming the call. Opening
 * turns the options into flags, makes the system call and hands the raw descriptor to a checking
 * helper, which wraps it in an Fd. The functions ending in _at that take a folder resolve a name
 * against that open descriptor instead of the working directory. Reads and writes start again
 * after a signal; a read may return fewer bytes than asked for, while a write goes on until the
 * whole span is out.
 */
#include "platform/file_io.h"

#include "platform/linux/syscall_error.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform::file_io {

using linux_impl::syscall_error;

namespace {

// Devices, sockets and FIFOs match none of the tests and keep the default kind of FileStatus.
FileStatus from_stat(const struct stat& st)
{
    FileStatus out;
    if (S_ISREG(st.st_mode))
        out.kind = FileKind::Regular;
    else if (S_ISDIR(st.st_mode))
        out.kind = FileKind::Directory;
    else if (S_ISLNK(st.st_mode))
        out.kind = FileKind::SymbolicLink;
    out.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // Drops the file type bits and keeps the permissions with set-user-ID, set-group-ID and
    // sticky: 0100644 becomes 0644.
    out.permissions = st.st_mode & 07777;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.modified = std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return out;
}

int open_flags(const OpenOptions& o)
{
    // Close-on-exec is set in the open itself, so a program started by another thread at that
    // moment cannot inherit the descriptor.
    int flags = O_CLOEXEC;
    flags |= o.access == Access::Read ? O_RDONLY : o.access == Access::Write ? O_WRONLY : O_RDWR;
    if (o.create != Create::No)
        flags |= O_CREAT;
    if (o.create == Create::Exclusive)
        flags |= O_EXCL;
    if (o.truncate)
        flags |= O_TRUNC;
    if (o.append)
        flags |= O_APPEND;
    // Concerns the last part of the path only; links among the folders above it are still
    // followed.
    if (o.links == Links::Refuse)
        flags |= O_NOFOLLOW;
    // Without this, opening a FIFO could wait for its other end before its type can be looked at;
    // checked_open clears the flag again.
    if (o.regular_only)
        flags |= O_NONBLOCK;
    return flags;
}

base::Result<Fd> checked(const char* call, int fd)
{
    if (fd < 0)
        return syscall_error(call);
    return Fd(fd);
}

base::Error not_regular() { return base::err("not a regular file"); }

// Keeps a descriptor opened with regular_only when it is a regular file, and lets it block again
// like any other; refuses everything else.
base::Result<Fd> checked_open(const char* call, int raw, const OpenOptions& options)
{
    if (raw < 0 && options.regular_only && errno == ENXIO) // a FIFO without a reader
        return not_regular();
    Fd fd = TRY(checked(call, raw));
    if (!options.regular_only)
        return fd;
    struct stat st { };
    // Asks the descriptor, not the path, so the answer is about the very file opened even if the
    // name has since been given to another.
    if (::fstat(fd.get(), &st) != 0)
        return syscall_error("fstat");
    if (!S_ISREG(st.st_mode))
        return not_regular();
    // F_SETFL replaces the status flags as a set, so the present ones are read first; otherwise
    // O_APPEND would be lost.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return syscall_error("fcntl");
    return fd;
}

}

base::Result<FileStatus> status(const std::filesystem::path& path)
{
    struct stat st { };
    if (::stat(path.c_str(), &st) != 0)
        return syscall_error("stat");
    return from_stat(st);
}

base::Result<FileStatus> status(const Fd& fd)
{
    struct stat st { };
    if (::fstat(fd.get(), &st) != 0)
        return syscall_error("fstat");
    return from_stat(st);
}

base::Result<FileStatus> link_status_at(const Fd& folder, const std::string& name)
{
    struct stat st { };
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return syscall_error("fstatat");
    return from_stat(st);
}

base::Result<Fd> open(const std::filesystem::path& path, const OpenOptions& options)
{
    // The mode counts only when the call creates the file, and the process's umask is taken off
    // it.
    return checked_open("open", ::open(path.c_str(), open_flags(options), static_cast<mode_t>(options.mode)), options);
}

base::Result<Fd> open_at(const Fd& folder, const std::string& name, const OpenOptions& options)
{
    return checked_open("openat",
        ::openat(folder.get(), name.c_str(), open_flags(options), static_cast<mode_t>(options.mode)), options);
}

base::Result<Fd> open_folder(const std::filesystem::path& path)
{
    return checked("open", ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

base::Result<Fd> open_folder_at(const Fd& folder, const std::string& name)
{
    // Unlike open_folder, this refuses a symbolic link in the folder's place, so a walk down the
    // tree cannot be led elsewhere by its last step.
    return checked("openat", ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

base::Result<void> make_folder_at(const Fd& folder, const std::string& name)
{
    // An existing entry of that name is an error (EEXIST), not a success.
    if (::mkdirat(folder.get(), name.c_str(), 0777) != 0)
        return syscall_error("mkdirat");
    return {};
}

base::Result<std::size_t> read(const Fd& fd, std::span<std::uint8_t> into)
{
    for (;;) {
        ssize_t n = ::read(fd.get(), into.data(), into.size());
        // For a non-empty buffer, 0 means the end of the file.
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return syscall_error("read");
    }
}

// Leaves the descriptor's own position alone, so it does not disturb read() on the same
// descriptor.
base::Result<std::size_t> read_at(const Fd& fd, std::uint64_t offset, std::span<std::uint8_t> into)
{
    for (;;) {
        ssize_t n = ::pread(fd.get(), into.data(), into.size(), static_cast<off_t>(offset));
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            return syscall_error("pread");
    }
}

base::Result<void> write_all(const Fd& fd, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return syscall_error("write");
        }
        // The system may take only part: if 4 of 10 bytes went out, the next round offers the
        // other 6.
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

base::Result<void> write_all(const Fd& fd, std::string_view bytes)
{
    return write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// The descriptor must not be in append mode: Linux then writes at the end of the file whatever the
// offset.
base::Result<void> write_all_at(const Fd& fd, std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::pwrite(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return syscall_error("pwrite");
        }
        offset += static_cast<std::uint64_t>(n);
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// A length of 0 means up to the end of the file. This is only a hint, so its result is not looked
// at.
void advise_sequential(const Fd& fd) { ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL); }

// Growing a file fills the new part with zeros; the descriptor's position does not move.
base::Result<void> truncate(const Fd& fd, std::uint64_t size)
{
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
        return syscall_error("ftruncate");
    return {};
}

// The umask does not apply here, unlike the mode given when opening.
base::Result<void> set_permissions(const Fd& fd, std::uint32_t mode)
{
    if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0)
        return syscall_error("fchmod");
    return {};
}

base::Result<void> sync(const Fd& fd)
{
    if (::fsync(fd.get()) != 0)
        return syscall_error("fsync");
    return {};
}

base::Result<void> close(Fd fd)
{
    // The Fd gives up the number first, so it is not closed twice. EINTR is not retried, as Linux
    // has already freed the number, which another thread may have been given.
    if (::close(fd.release()) != 0)
        return syscall_error("close");
    return {};
}

base::Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // An existing target file is replaced in one step; both paths must be on the same file system.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return syscall_error("rename");
    return {};
}

base::Result<void> rename_at(const Fd& folder, const std::string& from, const std::string& to)
{
    if (::renameat(folder.get(), from.c_str(), folder.get(), to.c_str()) != 0)
        return syscall_error("renameat");
    return {};
}

base::Result<void> remove(const std::filesystem::path& path)
{
    if (::unlink(path.c_str()) != 0)
        return syscall_error("unlink");
    return {};
}

base::Result<void> remove_at(const Fd& folder, const std::string& name)
{
    if (::unlinkat(folder.get(), name.c_str(), 0) != 0)
        return syscall_error("unlinkat");
    return {};
}

base::Result<void> remove_folder_at(const Fd& folder, const std::string& name)
{
    // Removes an empty folder only; remove_at, without this flag, refuses folders.
    if (::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR) != 0)
        return syscall_error("unlinkat");
    return {};
}

base::Result<SpaceInfo> space(const std::filesystem::path& folder)
{
    struct statvfs st { };
    if (::statvfs(folder.c_str(), &st) != 0)
        return syscall_error("statvfs");
    // Block counts are in units of f_frsize, so 1000 blocks of 4096 make 4096000 bytes. The free
    // figures are those open to ordinary users, without the blocks reserved for root.
    auto unit = static_cast<std::uint64_t>(st.f_frsize);
    return SpaceInfo {
        .total_bytes = static_cast<std::uint64_t>(st.f_blocks) * unit,
        .free_bytes = static_cast<std::uint64_t>(st.f_bavail) * unit,
        .block_size = unit,
        .total_inodes = static_cast<std::uint64_t>(st.f_files),
        .free_inodes = static_cast<std::uint64_t>(st.f_favail),
    };
}

base::Result<std::uint64_t> free_space(const std::filesystem::path& folder)
{
    struct statvfs st { };
    if (::statvfs(folder.c_str(), &st) != 0)
        return syscall_error("statvfs");
    return static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
}

bool is_runnable(const std::filesystem::path& path)
{
    struct stat st { };
    // The regular file test is needed because execute permission on a folder means it may be
    // searched.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}
