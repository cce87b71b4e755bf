// "plugin:path|<command>": the user's and the application's folders, and path arithmetic with
// this platform's rules (the page never splits paths itself).
#include "framework/app.h"
#include "framework/plugin_args.h"
#include "framework/plugins/core.h"
#include "platform/file_io.h"
#include "platform/folders.h"

#include <filesystem>

namespace framework::plugins {

namespace {

namespace fs = std::filesystem;

// Matches names exactly, case included, so "appdata" ends in the error at the bottom. Several
// names share a folder: AppData, AppConfig and AppLocalData give the same one, as do Data and
// LocalData.
base::Result<fs::path> base_directory(const App& app, const std::string& name)
{
    if (name == "AppData" || name == "AppConfig")
        return app.app_data_dir();
    if (name == "AppLocalData")
        return app.app_data_dir();
    if (name == "AppLog")
        return app.app_log_dir();
    // The app's own folder inside the user's cache; "Cache" gives the parent that other programs
    // use too.
    if (name == "AppCache")
        return platform::folders::cache_folder() / app.context().config.identifier;
    if (name == "Data" || name == "LocalData")
        return platform::folders::roaming_app_data();
    if (name == "Config")
        return platform::folders::config_folder();
    if (name == "Cache")
        return platform::folders::cache_folder();
    if (name == "Home")
        return platform::folders::home_folder();
    if (name == "Temp")
        return platform::folders::temp_dir();
    if (name == "Download")
        return platform::folders::downloads_dir();
    if (name == "Desktop")
        return platform::folders::user_folder(platform::folders::UserFolder::Desktop);
    if (name == "Document")
        return platform::folders::user_folder(platform::folders::UserFolder::Documents);
    if (name == "Picture")
        return platform::folders::user_folder(platform::folders::UserFolder::Pictures);
    if (name == "Video")
        return platform::folders::user_folder(platform::folders::UserFolder::Videos);
    if (name == "Audio")
        return platform::folders::user_folder(platform::folders::UserFolder::Music);
    if (name == "Public")
        return platform::folders::user_folder(platform::folders::UserFolder::Public);
    if (name == "Template")
        return platform::folders::user_folder(platform::folders::UserFolder::Templates);
    // Both names mean the folder holding the executable: /opt/app/bin/tool gives /opt/app/bin.
    if (name == "Executable" || name == "Resource") {
        auto exe = TRY(platform::folders::executable_path());
        return exe.parent_path();
    }
    return base::err("unknown base directory " + name);
}

using arg::OptionalPath;
using arg::OptionalText;
using arg::Path;
using arg::PathList;

// The folder a base directory's name stands for ("AppData", "Download", ...).
struct BaseDirectory {
    const char* key;
    static constexpr const char* type = "string";
    // Takes the call as well as the arguments because the application's folders can only be asked
    // of the app.
    base::Result<fs::path> decode(const PluginArgs& args, const PluginCall& call) const
    {
        // An absent key reads as null, so missing and mistyped values fail with the same message.
        // A text that is no known name fails later, in base_directory.
        auto dir = args.value(key);
        if (!dir.is_string())
            return args.fail(key, "expected the name of a base directory");
        return base_directory(call.app, dir.get<std::string>());
    }
};

class PathPlugin final : public Plugin {
public:
    PathPlugin()
    {
        auto& t = m_commands;
        t.push_back(PluginCommand::make("resolve_directory", Runs::Main,
            takes(BaseDirectory { "directory" }, OptionalPath { "path" }),
            [](PluginCall&, fs::path base, const std::optional<std::string>& extra) {
                // Appending an empty path would add a trailing separator, turning /home/u into
                // /home/u/.
                if (extra && !extra->empty())
                    base /= *extra;
                return base.string();
            }));
        t.push_back(PluginCommand::make("join", Runs::Main, takes(PathList { "paths" }),
            [](PluginCall&, const std::vector<std::string>& paths) {
                // The parts are joined but not tidied: "a", "..", "b" gives a/../b. An absolute
                // part drops what came before it, so "/a", "/b" gives /b, and an empty list gives
                // an empty text.
                fs::path out;
                for (const auto& p : paths)
                    out /= p;
                return out.string();
            }));
        t.push_back(PluginCommand::make("resolve", Runs::Main, takes(PathList { "paths" }),
            [](PluginCall&, const std::vector<std::string>& paths) -> base::Result<std::string> {
                fs::path out;
                for (const auto& p : paths)
                    out /= p;
                // Made absolute before it is normalized, so that leading ".." parts have folders
                // to cancel: ../b in /w/x becomes /w/x/../b and then /w/b. Normalizing works on
                // the text alone and follows no symbolic links.
                return TRY(platform::file_io::absolute(out)).lexically_normal().string();
            }));
        // Purely textual, without a look at the disk: a/./b/../c gives a/c, and a/.. gives a
        // single dot.
        t.push_back(PluginCommand::make("normalize", Runs::Main, takes(Path { "path" }),
            [](PluginCall&, const fs::path& p) { return p.lexically_normal().string(); }));
        t.push_back(PluginCommand::make("dirname", Runs::Main, takes(Path { "path" }),
            [](PluginCall&, const fs::path& p) -> base::Result<std::string> {
                // A bare file name has no parent part, and the root is its own parent, so each
                // needs its own test. For /a/b the answer is /a; for /a/ it is /a too, since only
                // the separator goes.
                if (!p.has_parent_path() || p.parent_path() == p)
                    return base::err("path has no parent: " + p.string());
                return p.parent_path().string();
            }));
        t.push_back(PluginCommand::make("basename", Runs::Main, takes(Path { "path" }, OptionalText { "ext" }),
            [](PluginCall&, const fs::path& p, std::optional<std::string> ext) {
                std::string name = p.filename().string();
                // With "notes.txt" and ".txt" the last 4 of 9 characters match and "notes" is
                // left. The size must be strictly greater, so a file named just ".txt" keeps its
                // name; the test also stops the subtraction from wrapping below zero.
                if (ext && name.size() > ext->size() && name.compare(name.size() - ext->size(), ext->size(), *ext) == 0)
                    name.resize(name.size() - ext->size());
                return name;
            }));
        t.push_back(PluginCommand::make("extname", Runs::Main, takes(Path { "path" }),
            [](PluginCall&, const fs::path& p) -> base::Result<std::string> {
                auto ext = p.extension().string();
                // Tested before the dot is cut off, since substr(1) throws on an empty text. For
                // a.tar.gz the answer is gz. A name like .bashrc counts as having no extension,
                // while "a." has one consisting of the dot alone and answers an empty text.
                if (ext.empty())
                    return base::err("path has no extension");
                return ext.substr(1);
            }));
        t.push_back(PluginCommand::make("is_absolute", Runs::Main, takes(Path { "path" }),
            [](PluginCall&, const fs::path& p) { return p.is_absolute(); }));
    }
    std::string_view name() const override { return "path"; }
    std::span<const PluginCommand> commands() const override { return m_commands; }

private:
    std::vector<PluginCommand> m_commands;
};

}

std::unique_ptr<Plugin> make_path_plugin() { return std::make_unique<PathPlugin>(); }

}
