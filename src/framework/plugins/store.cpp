#include "framework/plugins/store.h"

#include "base/os_error.h"
#include "framework/app.h"
#include "framework/json_depth.h"
#include "framework/plugin_args.h"
#include "platform/file_io.h"

namespace framework::plugins {

namespace {

namespace stdfs = std::filesystem;
namespace io = platform::file_io;

base::Result<void> save(const StorePlugin::Store& store)
{
    // A folder that cannot be made shows as the file that cannot be written.
    (void)io::create_folders(store.file.parent_path());
    // Compact: indentation grows with the depth of every line, so an indented file can be hundreds
    // of times larger than the values it holds.
    auto replaced = io::write_file_replacing(store.file,
        store.data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), 0644);
    if (!replaced.ok())
        return base::err(
            "cannot write " + store.file.string() + ": " + base::os_error_message(replaced.failure().code));
    return {};
}

base::Result<nlohmann::json> read(const stdfs::path& file)
{
    auto fd = io::open(file);
    if (!fd.ok())
        return nlohmann::json::object();
    // A folder opens but reads nothing: its text is empty.
    auto read = io::read_all(*fd);
    std::string text = read.ok() ? std::move(*read) : std::string();
    // The page can write files into the data folder: a store file gets the same depth bound as
    // a message.
    if (json_nests_deeper_than(text, k_max_json_depth))
        return base::err(
            "the store " + file.string() + " is nested deeper than " + std::to_string(k_max_json_depth) + " levels");
    auto data = nlohmann::json::parse(text, nullptr, false);
    if (data.is_discarded() || !data.is_object())
        return base::err("the store " + file.string() + " is not a JSON object");
    return data;
}

}

base::Result<nlohmann::json> StorePlugin::run(App& app, const std::string& command, const PluginArgs& args)
{
    if (command == "load" || command == "get_store") {
        std::string name = TRY(args.path("path"));
        if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "."
            || name.find("..") != std::string::npos)
            return base::err("invalid store path " + name + ": the name must be a plain file name");
        stdfs::path file = TRY(app.app_data_dir()) / name;
        for (const auto& [rid, s] : m_stores)
            if (s->file == file)
                return nlohmann::json(rid);
        if (command == "get_store")
            return nlohmann::json(nullptr);
        auto store = std::make_shared<Store>();
        store->file = file;
        store->data = TRY(read(file));
        m_stores.emplace(m_next, store);
        return nlohmann::json(m_next++);
    }

    auto rid = TRY(args.integer("rid"));
    auto it = m_stores.find(static_cast<std::uint32_t>(rid));
    if (it == m_stores.end())
        return base::err("resource id " + std::to_string(rid) + " is not a store");
    Store& s = *it->second;
    auto changed = [&]() -> base::Result<nlohmann::json> {
        TRY(save(s));
        return nlohmann::json(nullptr);
    };

    if (command == "get") {
        std::string key = TRY(args.text("key"));
        bool has = s.data.contains(key);
        return nlohmann::json::array({ has ? s.data[key] : nlohmann::json(nullptr), has });
    }
    if (command == "has")
        return nlohmann::json(s.data.contains(TRY(args.text("key"))));
    if (command == "set") {
        s.data[TRY(args.text("key"))] = args.value("value");
        return changed();
    }
    if (command == "delete") {
        bool removed = s.data.erase(TRY(args.text("key"))) > 0;
        TRY(changed());
        return nlohmann::json(removed);
    }
    if (command == "clear" || command == "reset") {
        s.data = nlohmann::json::object();
        return changed();
    }
    if (command == "keys" || command == "values" || command == "entries") {
        nlohmann::json out = nlohmann::json::array();
        for (auto& [k, v] : s.data.items())
            out.push_back(command == "keys" ? nlohmann::json(k)
                    : command == "values"   ? v
                                            : nlohmann::json::array({ k, v }));
        return out;
    }
    if (command == "length")
        return nlohmann::json(s.data.size());
    if (command == "save")
        return changed();
    if (command == "reload") {
        s.data = TRY(read(s.file));
        return nlohmann::json(nullptr);
    }
    return base::err("");
}

bool StorePlugin::handle(App& app, const std::string& command, Invoke& call, const CommandScope&)
{
    static constexpr std::string_view k_commands[] = { "load", "get_store", "get", "has", "set", "delete", "clear",
        "reset", "keys", "values", "entries", "length", "save", "reload" };
    if (std::find(std::begin(k_commands), std::end(k_commands), command) == std::end(k_commands))
        return false;
    PluginArgs args("plugin:store|" + command, call.payload);
    auto result = run(app, command, args);
    if (result.ok())
        call.responder.resolve(*result);
    else
        call.responder.reject(result.error());
    return true;
}

}
