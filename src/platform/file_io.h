// Files and folders through owned descriptors: each system call wrapped once.
//
// Every error is a base::Error whose text is the system's message in the program's one form
// ("No such file or directory (os error 2)", see base/os_error.h), whose `syscall` names the call
// that failed and whose `code` is the system's error number, so callers can tell "exists already"
// (std::errc::file_exists) from other failures without touching errno. Interrupted calls are
// repeated inside. Descriptors are opened close-on-exec.
//
// Thread-safety: every function may be called from any thread; calls on one descriptor from two
// threads at once are as safe as the system call (reads and writes at an offset are).
#pragma once

#include "base/result.h"
#include "platform/fd.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform::file_io {

enum class FileKind { Regular, Directory, SymbolicLink, Other };

struct FileStatus {
    FileKind kind = FileKind::Other;
    std::uint64_t size = 0;
    std::uint32_t permissions = 0; // the mode's permission bits (07777)
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::filesystem::file_time_type modified {}; // the last modification time

    bool is_regular() const { return kind == FileKind::Regular; }
    bool is_directory() const { return kind == FileKind::Directory; }
    // Whether both name the same file (the same device and inode).
    bool same_file(const FileStatus& other) const { return device == other.device && inode == other.inode; }
};

// Whether an error is the system's `code`: `failed_with(r.failure(), std::errc::file_exists)`.
inline bool failed_with(const base::Error& e, std::errc code) { return e.code == static_cast<int>(code); }

// The status of `path`, following links (stat).
base::Result<FileStatus> status(const std::filesystem::path& path);
// The status of an open file (fstat).
base::Result<FileStatus> status(const Fd& fd);
// The status of `name` in `folder`, a link itself rather than what it points to (fstatat).
base::Result<FileStatus> link_status_at(const Fd& folder, const std::string& name);

// Whether `path` can be reached: its status can be read, links followed. The empty path is none.
// The program's one "path exists".
bool path_exists(const std::filesystem::path& path);

enum class Access { Read, Write, ReadWrite };
enum class Create { No, IfMissing, Exclusive };
enum class Links { Follow, Refuse };

struct OpenOptions {
    Access access = Access::Read;
    Create create = Create::No;
    bool truncate = false;
    bool append = false;
    // Refuse: the last component must not be a symbolic link (the open fails).
    Links links = Links::Follow;
    std::uint32_t mode = 0666; // for a created file, narrowed by the umask
    // Only a regular file is opened: the open never waits (for the other end of a FIFO, for a
    // device), and anything else is refused with the error "not a regular file".
    bool regular_only = false;
};

// Opens a file (open/openat).
base::Result<Fd> open(const std::filesystem::path& path, const OpenOptions& options = {});
base::Result<Fd> open_at(const Fd& folder, const std::string& name, const OpenOptions& options = {});

// Opens a folder for the *_at calls. `open_folder_at` refuses a link in the place of `name`.
base::Result<Fd> open_folder(const std::filesystem::path& path);
base::Result<Fd> open_folder_at(const Fd& folder, const std::string& name);

// Creates the folder `name` in `folder` (mode 0777 before the umask). Error "exists" included.
base::Result<void> make_folder_at(const Fd& folder, const std::string& name);

// One read at the current position: the count read, 0 only at the end.
base::Result<std::size_t> read(const Fd& fd, std::span<std::uint8_t> into);
// One read at `offset` (pread): the count read, 0 only at the end.
base::Result<std::size_t> read_at(const Fd& fd, std::uint64_t offset, std::span<std::uint8_t> into);
// Writes all of `bytes` at the current position (or the end, for a file opened to append).
base::Result<void> write_all(const Fd& fd, std::span<const std::uint8_t> bytes);
base::Result<void> write_all(const Fd& fd, std::string_view bytes);
// Writes all of `bytes` at `offset` (pwrite).
base::Result<void> write_all_at(const Fd& fd, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// Tells the system the file is read from start to end (a hint: failures are ignored).
void advise_sequential(const Fd& fd);
base::Result<void> truncate(const Fd& fd, std::uint64_t size);
base::Result<void> set_permissions(const Fd& fd, std::uint32_t mode);
base::Result<void> sync(const Fd& fd);
// Closes the descriptor and reports the system's answer (a failed close can mean lost data).
base::Result<void> close(Fd fd);

base::Result<void> rename(const std::filesystem::path& from, const std::filesystem::path& to);
base::Result<void> rename_at(const Fd& folder, const std::string& from, const std::string& to);
// Removes a file (not a folder).
base::Result<void> remove(const std::filesystem::path& path);
base::Result<void> remove_at(const Fd& folder, const std::string& name);
// Removes the empty folder `name` in `folder` (unlinkat with AT_REMOVEDIR).
base::Result<void> remove_folder_at(const Fd& folder, const std::string& name);

// The bytes the user may still write on the file system that holds `folder` (statvfs).
base::Result<std::uint64_t> free_space(const std::filesystem::path& folder);

// What the file system that holds `folder` has in all and has left for the user (statvfs).
struct SpaceInfo {
    std::uint64_t total_bytes = 0;
    std::uint64_t free_bytes = 0;
    std::uint64_t block_size = 0; // the unit a file's size is rounded up to on the disk
    // Files and folders it can hold; 0 in total for file systems that set no bound (btrfs).
    std::uint64_t total_inodes = 0;
    std::uint64_t free_inodes = 0;
};
base::Result<SpaceInfo> space(const std::filesystem::path& folder);

// Whether an open with Links::Refuse failed because the last component is a symbolic link (the
// system's ELOOP).
inline bool refused_link(const base::Error& e) { return failed_with(e, std::errc::too_many_symbolic_link_levels); }

// Creates the folder `path` (mkdir, mode 0777 before the umask). A folder already there is no
// error; anything else in its place is "File exists".
base::Result<void> create_folder(const std::filesystem::path& path);
// Creates the folder `path` and every missing folder above it. A folder already there is no error;
// anything else in its place is "Not a directory".
base::Result<void> create_folders(const std::filesystem::path& path);
// Removes a file or an empty folder (remove); one that is not there is no error.
base::Result<void> remove_if_present(const std::filesystem::path& path);

struct FolderEntry {
    std::string name;
    FileKind link_kind = FileKind::Other; // the entry itself
    FileKind kind = FileKind::Other;      // what a link points to (Other when that cannot be read)
};

// The entries of `folder` in the system's listing order, without "." and "..". Error: the folder
// cannot be opened (opendir) or listed (readdir).
base::Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);

// `path` made absolute against the working folder (getcwd).
base::Result<std::filesystem::path> absolute(const std::filesystem::path& path);
// `path` absolute with the symbolic links of its existing part followed, the rest kept as written
// (realpath on the longest part that exists).
base::Result<std::filesystem::path> weakly_canonical(const std::filesystem::path& path);

// Reads from the current position to the end, or until `at_most` bytes.
base::Result<std::string> read_all(const Fd& fd, std::size_t at_most = std::numeric_limits<std::size_t>::max());
// The whole content of the file `path`, opened with `options` (for reading).
base::Result<std::string> read_file(const std::filesystem::path& path, const OpenOptions& options = {});
// Creates `path` or empties it, and writes `bytes` (mode 0666 before the umask). Error as open,
// write and close.
base::Result<void> write_file(const std::filesystem::path& path, std::string_view bytes);

// Whether `path` is a regular file the user may run.
bool is_runnable(const std::filesystem::path& path);

// Writes `bytes` to a fresh file beside `target`, gives it `mode`, and renames it over `target`,
// so `target` holds either its old content or all of the new one. The fresh file is removed on
// failure.
base::Result<void> write_file_replacing(const std::filesystem::path& target, std::string_view bytes,
    std::uint32_t mode);

// Copies the regular file `source` to `target` the same way (a fresh file in the folder of
// `target`, renamed over it once complete and on disk). Mode and modification time follow the
// source.
base::Result<void> copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target);

}
