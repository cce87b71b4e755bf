#include "framework/plugins/fs_nofollow.h"

#include "base/os_error.h"
#include "platform/file_io.h"

#include <string>
#include <vector>

namespace framework::plugins {

namespace {

namespace io = platform::file_io;
using platform::Fd;

bool is_link(const Fd& folder, const std::string& name)
{
    auto st = io::link_status_at(folder, name);
    return st.ok() && st->kind == io::FileKind::SymbolicLink;
}

// The reason an open of `name` in `folder` failed with `error`.
std::string reason(const Fd& folder, const std::string& name, const base::Error& error)
{
    if (is_link(folder, name))
        return "refusing to follow the symbolic link " + name;
    return error.text;
}

// The components of `target` below `base`; empty when they are the same folder.
std::vector<std::string> components_below(const std::filesystem::path& base, const std::filesystem::path& target)
{
    std::vector<std::string> out;
    for (const auto& part : target.lexically_relative(base))
        if (!part.empty() && part != ".")
            out.push_back(part.string());
    return out;
}

// Opens the folder `name` in `folder` without following a link; creates it first when asked.
base::Result<Fd> enter(const Fd& folder, const std::string& name, bool create)
{
    if (create)
        if (auto made = io::make_folder_at(folder, name);
            !made.ok() && !io::failed_with(made.failure(), std::errc::file_exists))
            return made.release_error();
    auto fd = io::open_folder_at(folder, name);
    if (!fd.ok())
        return base::err(reason(folder, name, fd.failure()));
    return fd;
}

// Walks from `base` through the first `count` of `parts`, answering the folder reached; `create`
// makes missing folders on the way.
base::Result<Fd> walk(const std::filesystem::path& base, const std::vector<std::string>& parts, std::size_t count,
    bool create)
{
    Fd fd = TRY(io::open_folder(base));
    for (std::size_t i = 0; i < count; ++i)
        fd = TRY(enter(fd, parts[i], create));
    return fd;
}

}

base::Result<void> write_without_links(const std::filesystem::path& base, const std::filesystem::path& target,
    std::string_view bytes, bool append)
{
    auto fail = [&](const std::string& why) { return base::err("cannot write " + target.string() + ": " + why); };
    auto parts = components_below(base, target);
    if (parts.empty())
        return fail(base::os_error_text(std::errc::is_a_directory));
    auto folder = walk(base, parts, parts.size() - 1, false);
    if (!folder.ok())
        return fail(folder.error());
    const std::string& name = parts.back();
    auto fd = io::open_at(*folder, name,
        { .access = io::Access::Write,
            .create = io::Create::IfMissing,
            .truncate = !append,
            .append = append,
            .links = io::Links::Refuse,
            .regular_only = true });
    if (!fd.ok())
        return fail(reason(*folder, name, fd.failure()));
    if (auto written = io::write_all(*fd, bytes); !written.ok())
        return fail(written.error());
    if (auto closed = io::close(std::move(*fd)); !closed.ok())
        return fail(closed.error());
    return {};
}

base::Result<void> make_folder_without_links(const std::filesystem::path& base, const std::filesystem::path& target,
    bool recursive)
{
    auto fail = [&](const std::string& why) { return base::err("cannot create " + target.string() + ": " + why); };
    auto parts = components_below(base, target);
    if (parts.empty()) {
        // The scope's folder itself: the program's own folder, reached as the system names it.
        auto made = recursive ? io::create_folders(target) : io::create_folder(target);
        if (!made.ok())
            return fail(made.error());
        return {};
    }
    auto folder = walk(base, parts, parts.size() - 1, recursive);
    if (!folder.ok())
        return fail(folder.error());
    const std::string& name = parts.back();
    auto made = io::make_folder_at(*folder, name);
    if (made.ok())
        return {};
    // As before: a folder that exists already is no error, but a link in its place is refused.
    if (io::failed_with(made.failure(), std::errc::file_exists) && enter(*folder, name, false).ok())
        return {};
    return fail(reason(*folder, name, made.failure()));
}

}
