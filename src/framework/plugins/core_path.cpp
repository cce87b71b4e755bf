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

base::Result<fs::path> base_directory(const App& app, const std::string& name)
{
    if (name == "AppData" || name == "AppConfig")
        return app.app_data_dir();
    if (name == "AppLocalData")
        return app.app_data_dir();
    if (name == "AppLog")
        return app.app_log_dir();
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
    if (name == "Executable" || name == "Resource") {
        auto exe = TRY(platform::folders::executable_path());
        return exe.parent_path();
    }
    return base::err("unknown base directory " + name);
}

class PathPlugin final : public Plugin {
public:
    std::string_view name() const override { return "path"; }

    bool handle(App& app, const std::string& command, Invoke& call, const CommandScope&) override
    {
        PluginArgs args("plugin:path|" + command, call.payload);
        auto result = run(app, command, args);
        if (!result)
            return false;
        if (result->ok())
            call.responder.resolve(**result);
        else
            call.responder.reject(result->error());
        return true;
    }

private:
    std::optional<base::Result<nlohmann::json>> run(App& app, const std::string& command, const PluginArgs& args)
    {
        auto one_path = [&]() -> base::Result<fs::path> { return fs::path(TRY(args.path("path"))); };
        if (command == "resolve_directory") {
            return [&]() -> base::Result<nlohmann::json> {
                auto dir = args.value("directory");
                if (!dir.is_string())
                    return args.fail("directory", "expected the name of a base directory");
                fs::path base = TRY(base_directory(app, dir.get<std::string>()));
                auto extra = TRY(args.optional_path("path"));
                if (extra && !extra->empty())
                    base /= *extra;
                return nlohmann::json(base.string());
            }();
        }
        if (command == "join" || command == "resolve") {
            return [&]() -> base::Result<nlohmann::json> {
                fs::path out;
                for (const auto& p : TRY(args.path_list("paths")))
                    out /= p;
                if (command == "resolve")
                    out = TRY(platform::file_io::absolute(out)).lexically_normal();
                return nlohmann::json(out.string());
            }();
        }
        if (command == "normalize")
            return [&]() -> base::Result<nlohmann::json> {
                return nlohmann::json(TRY(one_path()).lexically_normal().string());
            }();
        if (command == "dirname")
            return [&]() -> base::Result<nlohmann::json> {
                auto p = TRY(one_path());
                if (!p.has_parent_path() || p.parent_path() == p)
                    return base::err("path has no parent: " + p.string());
                return nlohmann::json(p.parent_path().string());
            }();
        if (command == "basename")
            return [&]() -> base::Result<nlohmann::json> {
                auto p = TRY(one_path());
                std::string name = p.filename().string();
                auto ext = TRY(args.optional_text("ext"));
                if (ext && name.size() > ext->size() && name.compare(name.size() - ext->size(), ext->size(), *ext) == 0)
                    name.resize(name.size() - ext->size());
                return nlohmann::json(name);
            }();
        if (command == "extname")
            return [&]() -> base::Result<nlohmann::json> {
                auto ext = TRY(one_path()).extension().string();
                if (ext.empty())
                    return base::err("path has no extension");
                return nlohmann::json(ext.substr(1));
            }();
        if (command == "is_absolute")
            return [&]() -> base::Result<nlohmann::json> { return nlohmann::json(TRY(one_path()).is_absolute()); }();
        return std::nullopt;
    }
};

}

std::unique_ptr<Plugin> make_path_plugin() { return std::make_unique<PathPlugin>(); }

}
