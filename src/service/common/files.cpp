#include "service/common/files.h"

#include "base/utf8.h"
#include "base/white_space.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/shell.h"

#include <glib.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace service::common {

namespace {

namespace io = platform::file_io;

// The components of a path text as ranges into it. Repeated separators and "." components are
// skipped (but a leading "." of a relative path is kept), so that "a//b/./" has the components a
// and b, the way the front end's paths are read everywhere else.
struct Components {
    std::size_t root_end = 0;                               // length of the leading separators (0 for a relative path)
    std::vector<std::pair<std::size_t, std::size_t>> parts; // [begin, end)
};

Components components_of(std::string_view s)
{
    Components c;
    while (c.root_end < s.size() && s[c.root_end] == '/')
        ++c.root_end;
    std::size_t i = c.root_end;
    while (i < s.size()) {
        std::size_t end = s.find('/', i);
        if (end == std::string_view::npos)
            end = s.size();
        std::string_view part = s.substr(i, end - i);
        bool leading_dot = part == "." && c.root_end == 0 && i == 0;
        if (!part.empty() && (part != "." || leading_dot))
            c.parts.emplace_back(i, end);
        i = end + 1;
    }
    return c;
}

// The last component when it is a name (not "." or ".."), else nothing.
std::optional<std::string_view> file_name(std::string_view s)
{
    auto c = components_of(s);
    if (c.parts.empty())
        return std::nullopt;
    auto [b, e] = c.parts.back();
    std::string_view name = s.substr(b, e - b);
    if (name == "." || name == "..")
        return std::nullopt;
    return name;
}

std::optional<io::FileStatus> stat_of(std::string_view path)
{
    auto st = io::status(std::string(path));
    if (!st.ok())
        return std::nullopt;
    return *st;
}

// Nothing but Unicode White_Space, the blanks a trim of the front end's text removes.
bool is_blank(std::string_view s) { return base::trim_white_space(s).empty(); }

std::string without_nul(const std::string& s) { return s.find('\0') == std::string::npos ? s : std::string(); }

}

std::int32_t open_file(const std::string& operation, const std::string& file, const std::string& params)
{
    return platform::shell::shell_execute(without_nul(operation), without_nul(file), without_nul(params));
}

std::string directory_of(std::string_view path)
{
    if (auto st = stat_of(path); st && st->is_directory())
        return std::string(path);
    auto c = components_of(path);
    if (c.parts.empty())
        return std::string(path);
    if (c.parts.size() == 1)
        return std::string(path.substr(0, c.root_end));
    return std::string(path.substr(0, c.parts[c.parts.size() - 2].second));
}

std::string to_directory_path(const std::string& input_path) { return directory_of(input_path); }

bool check_path_exists(std::string_view path) { return io::path_exists(std::filesystem::path(path)); }

bool path_exists(const std::string& path_str) { return check_path_exists(path_str); }

bool delete_if_file(std::string_view path)
{
    if (is_blank(path))
        return true;
    auto st = stat_of(path);
    if (!st)
        return true;
    if (!st->is_regular())
        return false;
    return io::remove(std::string(path)).ok();
}

bool delete_file(const std::string& path_str) { return delete_if_file(path_str); }

std::string current_exe_dir()
{
    auto exe = platform::folders::executable_path();
    if (!exe.ok() || !exe->has_parent_path() || exe->parent_path() == *exe)
        return {};
    return base::utf8::decode_lossy(exe->parent_path().string());
}

std::string get_local_path() { return current_exe_dir(); }

bool create_dir(const std::string& path)
{
    if (path.empty())
        return true;
    (void)io::create_folders(path);
    // Success is the folder being there, whoever made it.
    auto st = stat_of(path);
    return st && st->is_directory();
}

std::string move_file_into_dir(std::string_view source, std::string_view dest)
{
    auto source_st = stat_of(source);
    if (!source_st || !source_st->is_regular())
        return {};
    auto dest_st = stat_of(dest);
    if (!dest_st || !dest_st->is_directory())
        return {};
    auto name = file_name(source);
    if (!name)
        return {};
    std::string dest_dir(dest);
    std::string target = dest_dir + (dest_dir.ends_with('/') ? "" : "/") + std::string(*name);

    // Copying a file onto itself would empty it before reading it; the move is already done in
    // effect, but the source must not then be deleted either.
    if (auto target_st = stat_of(target); target_st && target_st->same_file(*source_st))
        return {};
    // Through a temporary file renamed over the target, so a failed copy never leaves a partial
    // file; mode and modification time follow the source, as the system's copy keeps them.
    if (!io::copy_file_replacing(std::string(source), target).ok())
        return {};
    if (!io::remove(std::string(source)).ok())
        return {};
    return target;
}

std::string copy_file(const std::string& source, const std::string& dest) { return move_file_into_dir(source, dest); }

std::string extension_of(std::string_view path)
{
    auto st = stat_of(path);
    if (!st)
        return {};
    if (st->is_directory())
        return "folder";
    if (!st->is_regular())
        return {};
    auto name = file_name(path);
    if (!name)
        return {};
    auto dot = name->rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    std::string ext = base::utf8::decode_lossy(name->substr(dot + 1));
    g_autofree gchar* lower = g_utf8_strdown(ext.c_str(), static_cast<gssize>(ext.size()));
    return lower;
}

std::string get_extension(const std::string& path) { return extension_of(path); }

}
