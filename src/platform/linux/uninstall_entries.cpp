// Desktop entries as uninstall entries.
//
// Linux has no uninstall registry; what a desktop lists as installed programs are the desktop
// entries (.desktop files) of the XDG data folders. Each file is one entry, named by its desktop
// file id (its path below applications/, "/" written as "-"), and its keys of the
// [Desktop Entry] group stand for the registry values:
//
//   DisplayName      Name (the untranslated one, as package catalogues print it)
//   DisplayIcon      Icon, as written (a theme name or a file path)
//   InstallLocation  Path (the working folder) when set; otherwise the folder of the Exec
//                    program when Exec names it by an absolute path; otherwise empty
//   UninstallString  X-UninstallString, a key our installers may write; otherwise empty
//   Publisher        X-Publisher;  DisplayVersion  X-DisplayVersion;  InstallDate  X-InstallDate
//
// Root 0 is the user's folder, root 1 the system's folders in $XDG_DATA_DIRS order, the way XDG
// lets the user's entries take precedence. Entries come sorted by id, as the registry enumerates
// its subkeys in sorted order.
#include "platform/uninstall_entries.h"

#include "platform/folders.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace platform {

namespace {

namespace fs = std::filesystem;

struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

constexpr const char* group = "Desktop Entry";

std::vector<fs::path> root_folders(std::size_t root)
{
    std::vector<fs::path> folders;
    if (root == 0) {
        if (auto home = folders::data_home(); home.ok())
            folders.push_back(*home / "applications");
        return folders;
    }
    std::string dirs = "/usr/local/share:/usr/share";
    if (const char* xdg = std::getenv("XDG_DATA_DIRS"); xdg && xdg[0] != '\0')
        dirs = xdg;
    std::size_t at = 0;
    while (at <= dirs.size()) {
        auto colon = dirs.find(':', at);
        auto dir = dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        if (!dir.empty() && dir[0] == '/')
            folders.push_back(fs::path(dir) / "applications");
        if (colon == std::string::npos)
            break;
        at = colon + 1;
    }
    return folders;
}

// Desktop file id to file, for one root; the first folder that has an id wins.
std::map<std::string, fs::path> scan(std::size_t root)
{
    std::map<std::string, fs::path> files;
    for (const auto& folder : root_folders(root)) {
        std::error_code ec;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const auto& p = it->path();
            if (p.extension() != ".desktop" || !it->is_regular_file(ec))
                continue;
            std::string id = p.lexically_relative(folder).generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            files.emplace(std::move(id), p);
        }
    }
    return files;
}

KeyFile load(const fs::path& file)
{
    KeyFile key_file(g_key_file_new());
    if (!g_key_file_load_from_file(key_file.get(), file.c_str(), G_KEY_FILE_NONE, nullptr))
        return nullptr;
    if (!g_key_file_has_group(key_file.get(), group))
        return nullptr;
    return key_file;
}

std::string string_key(GKeyFile* key_file, const char* key)
{
    g_autofree gchar* value = g_key_file_get_string(key_file, group, key, nullptr);
    if (!value)
        return {};
    return g_utf8_validate(value, -1, nullptr) ? value : "";
}

std::string install_location(GKeyFile* key_file)
{
    if (auto path = string_key(key_file, "Path"); !path.empty())
        return path;
    auto exec = string_key(key_file, "Exec");
    g_auto(GStrv) argv = nullptr;
    if (exec.empty() || !g_shell_parse_argv(exec.c_str(), nullptr, &argv, nullptr))
        return {};
    if (argv[0] && argv[0][0] == '/')
        return fs::path(argv[0]).parent_path().string();
    return {};
}

// The folders are listed once, when the store is made; the files are read on demand.
class DesktopEntries final : public UninstallEntries {
public:
    DesktopEntries()
        : m_roots { scan(0), scan(1) }
    {
    }

    std::size_t root_count() const override { return m_roots.size(); }

    std::vector<std::string> entry_names(std::size_t root) const override
    {
        std::vector<std::string> names;
        if (root < m_roots.size())
            for (auto& [id, file] : m_roots[root])
                names.push_back(id);
        return names;
    }

    std::string value(std::size_t root, const std::string& entry, std::string_view name) const override
    {
        if (root >= m_roots.size())
            return {};
        auto found = m_roots[root].find(entry);
        if (found == m_roots[root].end())
            return {};
        auto key_file = load(found->second);
        if (!key_file)
            return {};
        if (name == "DisplayName")
            return string_key(key_file.get(), "Name");
        if (name == "DisplayIcon")
            return string_key(key_file.get(), "Icon");
        if (name == "InstallLocation")
            return install_location(key_file.get());
        if (name == "UninstallString")
            return string_key(key_file.get(), "X-UninstallString");
        if (name == "Publisher")
            return string_key(key_file.get(), "X-Publisher");
        if (name == "DisplayVersion")
            return string_key(key_file.get(), "X-DisplayVersion");
        if (name == "InstallDate")
            return string_key(key_file.get(), "X-InstallDate");
        return {};
    }

private:
    std::vector<std::map<std::string, fs::path>> m_roots;
};

}

std::unique_ptr<UninstallEntries> system_uninstall_entries() { return std::make_unique<DesktopEntries>(); }

}
