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

// The whole content of a regular file. A FIFO or a device in the data folder would hold the call
// (and the page waiting on it) for ever, so only a regular file is opened.
base::Result<std::string> read_regular_file(const stdfs::path& target)
{
    auto fail = [&](const base::Error& e) { return base::err("cannot read " + target.string() + ": " + e.text); };
    auto fd = io::open(target, { .regular_only = true });
    if (!fd.ok())
        return fail(fd.failure());
    std::string data;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        auto n = io::read(*fd, buffer);
        if (!n.ok())
            return fail(n.failure());
        if (*n == 0)
            return data;
        data.append(reinterpret_cast<const char*>(buffer), *n);
    }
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
    std::error_code ec;
    if (command == "exists")
        return nlohmann::json(stdfs::exists(target, ec));
    // Writes never follow a symbolic link below the data folder: a dangling one would lead out.
    auto folder = stdfs::weakly_canonical(app_data, ec).lexically_normal();
    if (ec)
        return base::err("forbidden path: " + path.string());
    if (command == "mkdir") {
        bool recursive = options.is_object() && options.value("recursive", false);
        TRY(make_folder_without_links(folder, target, recursive));
        return nlohmann::json(nullptr);
    }
    if (command == "read_dir") {
        nlohmann::json entries = nlohmann::json::array();
        for (auto it = stdfs::directory_iterator(target, ec); !ec && it != stdfs::directory_iterator();
             it.increment(ec))
            entries.push_back({ { "name", it->path().filename().string() }, { "isDirectory", it->is_directory() },
                { "isFile", it->is_regular_file() }, { "isSymlink", it->is_symlink() } });
        if (ec)
            return base::err("cannot read " + target.string() + ": " + ec.message());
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
