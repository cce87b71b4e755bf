// Paths as a whole: folders made and listed, entries removed, paths resolved.
//
// These stand on std::filesystem, whose Linux form is the system calls themselves; what it adds
// (making the missing folders above, "weakly" canonical paths) is kept as it was when the callers
// used it directly. Its error codes are the system's, and come out in the form of file_io.h.
#include "platform/file_io.h"

#include "platform/linux/syscall_error.h"

namespace platform::file_io {

namespace fs = std::filesystem;
using linux_impl::syscall_error;

namespace {

base::Result<void> checked(const char* call, const std::error_code& ec)
{
    if (ec)
        return syscall_error(call, ec.value());
    return {};
}

FileKind kind_of(fs::file_type type)
{
    switch (type) {
    case fs::file_type::regular:
        return FileKind::Regular;
    case fs::file_type::directory:
        return FileKind::Directory;
    case fs::file_type::symlink:
        return FileKind::SymbolicLink;
    default:
        return FileKind::Other;
    }
}

}

bool path_exists(const fs::path& path) { return !path.empty() && file_io::status(path).ok(); }

base::Result<void> create_folder(const fs::path& path)
{
    std::error_code ec;
    fs::create_directory(path, ec);
    return checked("mkdir", ec);
}

base::Result<void> create_folders(const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    return checked("mkdir", ec);
}

base::Result<void> remove_if_present(const fs::path& path)
{
    std::error_code ec;
    fs::remove(path, ec);
    return checked("remove", ec);
}

base::Result<std::vector<FolderEntry>> list_folder(const fs::path& folder)
{
    std::vector<FolderEntry> entries;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entry_ec;
        FolderEntry entry { it->path().filename().string() };
        entry.link_kind = kind_of(it->symlink_status(entry_ec).type());
        entry.kind = entry.link_kind == FileKind::SymbolicLink ? kind_of(it->status(entry_ec).type()) : entry.link_kind;
        entries.push_back(std::move(entry));
    }
    TRY(checked("readdir", ec));
    return entries;
}

base::Result<fs::path> absolute(const fs::path& path)
{
    std::error_code ec;
    auto out = fs::absolute(path, ec);
    TRY(checked("getcwd", ec));
    return out;
}

base::Result<fs::path> weakly_canonical(const fs::path& path)
{
    std::error_code ec;
    auto out = fs::weakly_canonical(path, ec);
    TRY(checked("realpath", ec));
    return out;
}

}
