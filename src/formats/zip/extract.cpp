#include "formats/zip/extract.h"

#include "platform/file_io.h"
#include "platform/process.h"

#include <atomic>
#include <cstring>

namespace zip {

namespace {

namespace io = platform::file_io;
using platform::Fd;

constexpr std::size_t k_copy_buffer = 8192;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Opens (creating it when missing) the folder `name` inside `parent`, refusing symbolic links so
// that a link planted in the output folder cannot redirect what we write. `made` tells whether this
// call created it.
base::Result<Fd> enter_folder(const Fd& parent, const std::string& name, const std::string& entry_name, bool& made)
{
    auto created = io::make_folder_at(parent, name);
    if (!created.ok() && !io::failed_with(created.failure(), std::errc::file_exists))
        return created.release_error();
    made = created.ok();
    auto fd = io::open_folder_at(parent, name);
    if (!fd.ok()) {
        if (auto st = io::link_status_at(parent, name); st.ok() && st->kind == io::FileKind::SymbolicLink)
            return base::err(
                "zip: refusing to extract \"" + entry_name + "\" through the symbolic link \"" + name + "\"");
        return fd.release_error();
    }
    return fd;
}

void record(Created* created, std::span<const std::string> components, bool folder, const Fd& fd)
{
    if (!created)
        return;
    auto st = io::status(fd);
    if (!st.ok())
        return;
    created->items.push_back({ .components = { components.begin(), components.end() },
        .folder = folder,
        .device = st->device,
        .inode = st->inode });
}

base::Result<Fd> enter_folders(const std::filesystem::path& root, std::span<const std::string> components,
    const std::string& entry_name, Created* created)
{
    Fd fd = TRY(io::open_folder(root));
    for (std::size_t i = 0; i < components.size(); ++i) {
        bool made = false;
        fd = TRY(enter_folder(fd, components[i], entry_name, made));
        if (made)
            record(created, components.first(i + 1), true, fd);
    }
    return fd;
}

std::uint32_t file_mode(const Entry& entry, const std::string& file_name, FileModes modes)
{
    if (modes == FileModes::Default)
        return 0666;
    auto unix_mode = entry.unix_mode();
    // Only a regular file's execute bits count: a link entry becomes a plain file of text.
    bool executable = unix_mode && (*unix_mode & 0170000) == 0100000 && (*unix_mode & 0111) != 0;
    bool program = file_name == "winget.exe" || executable;
    return program ? 0755 : 0644;
}

// Creates a new file with a name of its own next to the target; an exclusive create makes sure it
// is ours.
base::Result<std::pair<Fd, std::string>> create_temporary(const Fd& folder, std::uint32_t mode)
{
    static std::atomic<unsigned> counter { 0 };
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".unzip-" + std::to_string(platform::process::current_id()) + "-" + std::to_string(counter++)
            + ".part";
        auto fd = io::open_at(folder, name,
            { .access = io::Access::Write, .create = io::Create::Exclusive, .links = io::Links::Refuse, .mode = mode });
        if (fd.ok())
            return std::pair { std::move(*fd), std::move(name) };
        if (!io::failed_with(fd.failure(), std::errc::file_exists))
            return fd.release_error();
    }
    return base::err(os_error_text(std::errc::file_exists));
}

// Reads up to `size` bytes at the file's current position; fewer only at its end.
base::Result<std::size_t> read_full(const Fd& fd, std::uint8_t* data, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        std::size_t n = TRY(io::read(fd, std::span(data + got, size - got)));
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// Whether `file_name` in `folder` is a regular file (not a link) that holds exactly the entry's
// bytes, which are read to their end so that the CRC-32 check has passed as well. A file that is
// right but for its mode gets the mode. Any doubt answers false: the entry is then written anew.
bool already_right(const Archive& archive, std::size_t index, const Fd& folder, const std::string& file_name,
    FileModes modes)
{
    auto fd = io::open_at(folder, file_name, { .links = io::Links::Refuse });
    if (!fd.ok())
        return false;
    auto st = io::status(*fd);
    if (!st.ok() || !st->is_regular() || st->size != archive.entry(index).uncompressed_size)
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
        auto m = read_full(*fd, found, *n == 0 ? 1 : *n);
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
    std::uint32_t mode = file_mode(archive.entry(index), file_name, modes);
    if (modes == FileModes::Programs && st->permissions != mode && !io::set_permissions(*fd, mode).ok())
        return false;
    return true;
}

base::Result<void> extract_file(const Archive& archive, std::size_t index, EntryReader& reader, const Fd& folder,
    const std::string& file_name, FileModes modes, bool& made)
{
    std::uint32_t mode = file_mode(archive.entry(index), file_name, modes);
    // Plain names, not a structured binding: the lambda below uses them, which clang accepts only
    // from version 16 on, and the fuzz targets are built with clang 14.
    auto created = TRY(create_temporary(folder, mode));
    Fd& fd = created.first;
    const std::string& temporary = created.second;
    auto result = [&]() -> base::Result<void> {
        // The umask must not narrow the modes that make the carried programs runnable.
        if (modes == FileModes::Programs)
            TRY(io::set_permissions(fd, mode));
        std::uint8_t buffer[k_copy_buffer];
        for (;;) {
            std::size_t n = TRY(reader.read(buffer));
            if (n == 0)
                break;
            TRY(io::write_all(fd, std::span<const std::uint8_t>(buffer, n)));
        }
        TRY(io::close(std::move(fd)));
        // Only a name that held nothing is ours to take back; a file replaced stays replaced.
        made = !io::link_status_at(folder, file_name).ok();
        return io::rename_at(folder, temporary, file_name);
    }();
    if (!result.ok())
        (void)io::remove_at(folder, temporary);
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
    if (name.size() >= 2 && name[1] == ':'
        && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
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
    Existing existing, Created* created)
{
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        auto reader = TRY(archive.open_entry(i));
        const Entry& entry = archive.entry(i);
        auto components = TRY(target_components(entry.name));
        if (entry.is_directory()) {
            TRY(enter_folders(folder, components, entry.name, created));
            continue;
        }
        if (components.empty())
            return base::err("zip: refusing entry \"" + entry.name + "\": the name names no file");
        std::string file_name = components.back();
        components.pop_back();
        auto parent = TRY(enter_folders(folder, components, entry.name, created));
        if (existing == Existing::KeepIdentical && already_right(archive, i, parent, file_name, modes))
            continue;
        bool made = false;
        TRY(extract_file(archive, i, reader, parent, file_name, modes, made));
        if (made && created) {
            if (auto st = io::link_status_at(parent, file_name); st.ok()) {
                components.push_back(file_name);
                created->items.push_back(
                    { .components = std::move(components), .folder = false, .device = st->device, .inode = st->inode });
            }
        }
    }
    return {};
}

bool remove_created(const std::filesystem::path& folder, const Created& created)
{
    bool all = true;
    for (auto item = created.items.rbegin(); item != created.items.rend(); ++item) {
        if (item->components.empty())
            continue;
        auto parent = io::open_folder(folder);
        for (std::size_t i = 0; parent.ok() && i + 1 < item->components.size(); ++i)
            parent = io::open_folder_at(*parent, item->components[i]);
        if (!parent.ok()) {
            all = false;
            continue;
        }
        const std::string& name = item->components.back();
        auto st = io::link_status_at(*parent, name);
        if (!st.ok()) {
            all = all && io::failed_with(st.failure(), std::errc::no_such_file_or_directory);
            continue;
        }
        if (st->device != item->device || st->inode != item->inode || st->is_directory() != item->folder) {
            all = false;
            continue;
        }
        auto removed = item->folder ? io::remove_folder_at(*parent, name) : io::remove_at(*parent, name);
        all = all && removed.ok();
    }
    return all;
}

}
