#include "framework/plugins/fs.h"

#include "framework/app.h"
#include "framework/permissions.h"
#include "framework/plugin_args.h"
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

base::Result<nlohmann::json> run(App& app, const std::string& command, const PluginArgs& args,
    const CommandScope& scope)
{
    stdfs::path path = TRY(args.path("path"));
    auto app_data = TRY(app.app_data_dir());
    // {"options": {"baseDir": "AppData"}} makes a relative path relative to the data folder.
    nlohmann::json options = args.value("options");
    if (options.is_object() && options.contains("baseDir") && path.is_relative()) {
        const auto& base = options["baseDir"];
        if (!(base.is_string() && (base == "AppData" || base == "AppConfig")))
            return base::err("forbidden path: " + path.string());
        path = app_data / path;
    }
    stdfs::path target = TRY(permissions::check_path_scope(scope, path, app_data));
    if (command == "exists")
        return nlohmann::json(io::path_exists(target));
    // Writes never follow a symbolic link below the data folder: a dangling one would lead out.
    auto canonical = io::weakly_canonical(app_data);
    if (!canonical.ok())
        return base::err("forbidden path: " + path.string());
    auto folder = canonical->lexically_normal();
    if (command == "mkdir") {
        bool recursive = options.is_object() && options.value("recursive", false);
        TRY(make_folder_without_links(folder, target, recursive));
        return nlohmann::json(nullptr);
    }
    if (command == "read_dir") {
        auto listed = io::list_folder(target);
        if (!listed.ok())
            return cannot_read(target, listed.failure());
        nlohmann::json entries = nlohmann::json::array();
        for (const auto& entry : *listed)
            entries.push_back({ { "name", entry.name }, { "isDirectory", entry.kind == io::FileKind::Directory },
                { "isFile", entry.kind == io::FileKind::Regular },
                { "isSymlink", entry.link_kind == io::FileKind::SymbolicLink } });
        return entries;
    }
    if (command == "read_file" || command == "read_text_file") {
        std::string data = TRY(read_regular_file(target));
        if (command == "read_text_file")
            return nlohmann::json(data);
        nlohmann::json bytes = nlohmann::json::array();
        for (unsigned char c : data)
            bytes.push_back(c);
        return bytes;
    }
    if (command == "write_file" || command == "write") {
        std::string bytes = TRY(args.bytes("data", PluginArgs::Bytes::TextOrList));
        bool append = options.is_object() && options.value("append", false);
        TRY(write_without_links(folder, target, bytes, append));
        return nlohmann::json(nullptr);
    }
    return base::err("");
}

}

bool FsPlugin::handle(App& app, const std::string& command, Invoke& call, const CommandScope& scope)
{
    static constexpr std::string_view k_commands[] = { "exists", "mkdir", "read_dir", "read_file", "read_text_file",
        "write_file", "write" };
    if (std::find(std::begin(k_commands), std::end(k_commands), command) == std::end(k_commands))
        return false;
    PluginArgs args("plugin:fs|" + command, call.payload);
    auto result = run(app, command, args, scope);
    if (result.ok())
        call.responder.resolve(*result);
    else
        call.responder.reject(result.error());
    return true;
}

}
