/*
 * Works out the user's standard folders, the current folder and the path of the running program.
 * Environment variables read here count only when they start with a slash, so empty and relative
 * values fall through to the next source. Downloads and the other user folders ask GLib first and
 * then use a fixed name under the home folder. No function here creates the folder it names.
 */
#include "platform/folders.h"

#include "base/os_error.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform::folders {

// With XDG_DATA_HOME unset and HOME=/home/u the result is /home/u/.local/share. A usable XDG value
// is returned as it stands, with nothing appended.
base::Result<std::filesystem::path> data_home()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share";
    return base::err("unknown path");
}

base::Result<std::filesystem::path> config_home()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".config";
    return base::err("unknown path: neither XDG_CONFIG_HOME nor HOME is set");
}

std::optional<std::filesystem::path> runtime_dir()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return std::filesystem::path(runtime);
    return std::nullopt;
}

std::string current_dir()
{
    std::string out;
    // Given a null buffer and size 0, glibc allocates a buffer of the needed length, which has to
    // go back through free. On failure the result stays empty.
    if (char* c = ::getcwd(nullptr, 0)) {
        out = c;
        std::free(c);
    }
    return out;
}

base::Result<std::filesystem::path> roaming_app_data() { return data_home(); }

base::Result<std::filesystem::path> local_app_data() { return data_home(); }

std::filesystem::path temp_dir()
{
    if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/')
        return tmp;
    return "/tmp";
}

base::Result<std::filesystem::path> downloads_dir()
{
    // GLib reads user-dirs.dirs once and caches it; that is the behaviour of every desktop program.
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && dir[0] == '/')
        return std::filesystem::path(dir);
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / "Downloads";
    return base::err("unknown path");
}

base::Result<std::filesystem::path> user_folder(UserFolder folder)
{
    struct Known {
        GUserDirectory which;
        const char* fallback;
    };
    // The numeric value of UserFolder picks the row, so rows and enumerators must keep the same
    // order and number.
    static constexpr Known k_known[] = {
        { G_USER_DIRECTORY_DESKTOP, "Desktop" },
        { G_USER_DIRECTORY_DOCUMENTS, "Documents" },
        { G_USER_DIRECTORY_PICTURES, "Pictures" },
        { G_USER_DIRECTORY_VIDEOS, "Videos" },
        { G_USER_DIRECTORY_MUSIC, "Music" },
        { G_USER_DIRECTORY_PUBLIC_SHARE, "Public" },
        { G_USER_DIRECTORY_TEMPLATES, "Templates" },
    };
    const Known& known = k_known[static_cast<int>(folder)];
    if (const char* dir = g_get_user_special_dir(known.which); dir && dir[0] == '/')
        return std::filesystem::path(dir);
    // g_get_home_dir can also take the folder from the user database, so this fallback works
    // without HOME, unlike the one in downloads_dir.
    if (const char* home = g_get_home_dir(); home && home[0] == '/')
        return std::filesystem::path(home) / known.fallback;
    return base::err("unknown path");
}

std::filesystem::path cache_folder() { return g_get_user_cache_dir(); }

std::filesystem::path config_folder() { return g_get_user_config_dir(); }

std::filesystem::path home_folder() { return g_get_home_dir(); }

base::Result<std::filesystem::path> executable_path()
{
    std::error_code ec;
    // If the executable file was deleted while running, Linux appends " (deleted)" to the link
    // text, and that text is returned unchanged.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return base::err(base::os_error_text(ec));
    return p;
}

}
