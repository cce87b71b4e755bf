#include "framework/plugins/fs.h"

#include "framework/app.h"
#include "framework/permissions.h"
#include "framework/plugins/fs_nofollow.h"

#include "platform/file_io.h"

#include <cstdint>

namespace framework::plugins {

namespace {

namespace stdfs = std::filesystem;
namespace io = platform::file_io;

base::Error cannot_read(const stdfs::path& target, const base::Error& e)
{
    return base::err("cannot read " + target.string() + ": " + e.text);
}

// The whole content of a regular file. A FIFO or a device in the data folder would hold the call
// (and the page waiting on it) for ever, so only a regular file is opened.
base::Result<std::string> read_regular_file(const stdfs::path& target)
{
    auto data = io::read_file(target, { .regular_only = true });
    if (!data.ok())
        return cannot_read(target, data.failure());
    return data;
}

// The file or folder a call names, inside the command's scope, with the data folder that writes stay
// below.
struct Target {
    stdfs::path file;
    // The data folder, canonical; empty for a command that only looks.
    stdfs::path folder;
};

// The "path" argument resolved against the data folder and checked against the call's scope,
// before the file system is touched.
struct ScopedPath {
    const char* key;
    // Whether the command writes or lists: it then needs the data folder's canonical form.
    bool acts;
    static constexpr const char* type = "string";
    base::Result<Target> decode(const PluginArgs& args, const PluginCall& call) const
    {
        stdfs::path path = TRY(args.path(key));
        auto app_data = TRY(call.app.app_data_dir());
        // {"options": {"baseDir": "AppData"}} makes a relative path relative to the data folder.
        nlohmann::json options = args.value("options");
        if (options.is_object() && options.contains("baseDir") && path.is_relative()) {
            const auto& base = options["baseDir"];
            if (!(base.is_string() && (base == "AppData" || base == "AppConfig")))
                return base::err("forbidden path: " + path.string());
            path = app_data / path;
        }
        Target out;
        out.file = TRY(permissions::check_path_scope(call.scope, path, app_data));
        if (!acts)
            return out;
        // Writes never follow a symbolic link below the data folder: a dangling one would lead out.
        auto canonical = io::weakly_canonical(app_data);
        if (!canonical.ok())
            return base::err("forbidden path: " + path.string());
        out.folder = canonical->lexically_normal();
        return out;
    }
};

bool option(const nlohmann::json& options, const char* name)
{
    return options.is_object() && options.value(name, false);
}

std::vector<PluginCommand> make_commands()
{
    using arg::Bytes;
    using arg::Json;
    std::vector<PluginCommand> t;
    t.push_back(PluginCommand::make("exists", Runs::Main, takes(ScopedPath { "path", false }, Json { "options" }),
        [](PluginCall&, const Target& target, const nlohmann::json&) { return io::path_exists(target.file); }));
    t.push_back(PluginCommand::make("mkdir", Runs::Main, takes(ScopedPath { "path", true }, Json { "options" }),
        [](PluginCall&, const Target& target, const nlohmann::json& options) {
            return make_folder_without_links(target.folder, target.file, option(options, "recursive"));
        }));
    t.push_back(PluginCommand::make("read_dir", Runs::Main, takes(ScopedPath { "path", true }, Json { "options" }),
        [](PluginCall&, const Target& target, const nlohmann::json&) -> base::Result<nlohmann::json> {
            auto listed = io::list_folder(target.file);
            if (!listed.ok())
                return cannot_read(target.file, listed.failure());
            nlohmann::json entries = nlohmann::json::array();
            for (const auto& entry : *listed)
                entries.push_back({ { "name", entry.name }, { "isDirectory", entry.kind == io::FileKind::Directory },
                    { "isFile", entry.kind == io::FileKind::Regular },
                    { "isSymlink", entry.link_kind == io::FileKind::SymbolicLink } });
            return entries;
        }));
    t.push_back(PluginCommand::make("read_file", Runs::Main, takes(ScopedPath { "path", true }, Json { "options" }),
        [](PluginCall&, const Target& target, const nlohmann::json&) -> base::Result<nlohmann::json> {
            std::string data = TRY(read_regular_file(target.file));
            nlohmann::json bytes = nlohmann::json::array();
            for (unsigned char c : data)
                bytes.push_back(c);
            return bytes;
        }));
    t.push_back(
        PluginCommand::make("read_text_file", Runs::Main, takes(ScopedPath { "path", true }, Json { "options" }),
            [](PluginCall&, const Target& target, const nlohmann::json&) { return read_regular_file(target.file); }));
    for (const char* name : { "write_file", "write" })
        t.push_back(PluginCommand::make(name, Runs::Main,
            takes(ScopedPath { "path", true }, Json { "options" }, Bytes { "data", true }),
            [](PluginCall&, const Target& target, const nlohmann::json& options, const std::string& bytes) {
                return write_without_links(target.folder, target.file, bytes, option(options, "append"));
            }));
    return t;
}

}

FsPlugin::FsPlugin()
    : m_commands(make_commands())
{
}

}
