#include "formats/zip/extract.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zip {

namespace {

constexpr std::size_t k_copy_buffer = 8192;

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) { }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

base::Error os_error() { return base::err(os_error_text(errno)); }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Opens (creating it when missing) the folder `name` inside `parent`, refusing symbolic links so
// that a link planted in the output folder cannot redirect what we write.
base::Result<Fd> enter_folder(const Fd& parent, const std::string& name, const std::string& entry_name)
{
    if (::mkdirat(parent.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
        return os_error();
    Fd fd(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        int e = errno;
        struct stat st {};
        if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return base::err("zip: refusing to extract \"" + entry_name + "\" through the symbolic link \"" + name + "\"");
        return base::err(os_error_text(e));
    }
    return fd;
}

base::Result<Fd> enter_folders(const std::filesystem::path& root, std::span<const std::string> components,
    const std::string& entry_name)
{
    Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return os_error();
    for (const auto& component : components)
        fd = TRY(enter_folder(fd, component, entry_name));
    return fd;
}

base::Result<void> write_all(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return os_error();
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

mode_t file_mode(const Entry& entry, const std::string& file_name, FileModes modes)
{
    if (modes == FileModes::Default)
        return 0666;
    auto unix_mode = entry.unix_mode();
    // Only a regular file's execute bits count: a link entry becomes a plain file of text.
    bool executable = unix_mode && (*unix_mode & 0170000) == 0100000 && (*unix_mode & 0111) != 0;
    bool program = file_name == "winget.exe" || executable;
    return program ? 0755 : 0644;
}

// Creates a new file with a name of its own next to the target; O_EXCL makes sure it is ours.
base::Result<std::pair<Fd, std::string>> create_temporary(const Fd& folder, mode_t mode)
{
    static std::atomic<unsigned> counter { 0 };
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".unzip-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".part";
        Fd fd(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.get() >= 0)
            return std::pair { std::move(fd), std::move(name) };
        if (errno != EEXIST)
            return os_error();
    }
    return base::err(os_error_text(EEXIST));
}

// Reads up to `size` bytes at the file's current position; fewer only at its end.
base::Result<std::size_t> read_full(int fd, std::uint8_t* data, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return os_error();
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// Whether `file_name` in `folder` is a regular file (not a link) that holds exactly the entry's
// bytes, which are read to their end so that the CRC-32 check has passed as well. A file that is
// right but for its mode gets the mode. Any doubt answers false: the entry is then written anew.
bool already_right(const Archive& archive, std::size_t index, const Fd& folder, const std::string& file_name,
    FileModes modes)
{
    Fd fd(::openat(folder.get(), file_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)
        || static_cast<std::uint64_t>(st.st_size) != archive.entry(index).uncompressed_size)
        return false;
    auto reader = archive.open_entry(index);
    if (!reader.ok())
        return false;
    std::uint8_t wanted[k_copy_buffer];
    std::uint8_t found[k_copy_buffer];
    for (;;) {
        auto n = reader->read(wanted);
        if (!n.ok())
            return false;
        auto m = read_full(fd.get(), found, *n == 0 ? 1 : *n);
        if (!m.ok())
            return false;
        if (*n == 0) {
            if (*m != 0)
                return false;
            break;
        }
        if (*m != *n || std::memcmp(wanted, found, *n) != 0)
            return false;
    }
    mode_t mode = file_mode(archive.entry(index), file_name, modes);
    if (modes == FileModes::Programs && (st.st_mode & 07777) != mode && ::fchmod(fd.get(), mode) != 0)
        return false;
    return true;
}

base::Result<void> extract_file(const Archive& archive, std::size_t index, EntryReader& reader, const Fd& folder,
    const std::string& file_name, FileModes modes)
{
    mode_t mode = file_mode(archive.entry(index), file_name, modes);
    // Named members, not a structured binding: the lambda below captures them, which clang-based
    // tools before version 16 refuse for bindings.
    auto created = TRY(create_temporary(folder, mode));
    Fd& fd = created.first;
    const std::string& temporary = created.second;
    auto result = [&]() -> base::Result<void> {
        // The umask must not narrow the modes that make the carried programs runnable.
        if (modes == FileModes::Programs && ::fchmod(fd.get(), mode) != 0)
            return os_error();
        std::uint8_t buffer[k_copy_buffer];
        for (;;) {
            std::size_t n = TRY(reader.read(buffer));
            if (n == 0)
                break;
            TRY(write_all(fd.get(), buffer, n));
        }
        int rc = ::close(fd.get());
        fd = Fd();
        if (rc != 0)
            return os_error();
        if (::renameat(folder.get(), temporary.c_str(), folder.get(), file_name.c_str()) != 0)
            return os_error();
        return {};
    }();
    if (!result.ok())
        ::unlinkat(folder.get(), temporary.c_str(), 0);
    return result;
}

}

base::Result<std::vector<std::string>> target_components(std::string_view name)
{
    auto refused = [&](const char* why) {
        return base::err("zip: refusing entry \"" + std::string(name) + "\": " + why);
    };
    if (name.find('\0') != std::string_view::npos)
        return refused("the name holds a NUL character");
    if (!name.empty() && is_separator(name.front()))
        return refused("the name is absolute");
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return refused("the name starts with a drive");
    std::vector<std::string> components;
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t end = at;
        while (end < name.size() && !is_separator(name[end]))
            ++end;
        std::string_view component = name.substr(at, end - at);
        if (component == "..") {
            if (components.empty())
                return refused("the name leads outside the folder");
            components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.emplace_back(component);
        }
        at = end + 1;
    }
    return components;
}

base::Result<void> extract_all(const Archive& archive, const std::filesystem::path& folder, FileModes modes,
    Existing existing)
{
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        auto reader = TRY(archive.open_entry(i));
        const Entry& entry = archive.entry(i);
        auto components = TRY(target_components(entry.name));
        if (entry.is_directory()) {
            TRY(enter_folders(folder, components, entry.name));
            continue;
        }
        if (components.empty())
            return base::err("zip: refusing entry \"" + entry.name + "\": the name names no file");
        std::string file_name = components.back();
        components.pop_back();
        auto parent = TRY(enter_folders(folder, components, entry.name));
        if (existing == Existing::KeepIdentical && already_right(archive, i, parent, file_name, modes))
            continue;
        TRY(extract_file(archive, i, reader, parent, file_name, modes));
    }
    return {};
}

}
