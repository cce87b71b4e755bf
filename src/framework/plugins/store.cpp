/*
 * Keeps each opened store as a JSON object in memory and writes the whole object to its file on
 * every change. load registers a store under a number, and the other commands on a store name it
 * by that number, which StoreRef turns back into the shared Store before the handler runs.
 * Handlers change the held data first and then call save, whose error becomes the command's
 * answer. All commands are registered to run on the main thread, and the maps here have no lock of
 * their own.
 */
#include "framework/plugins/store.h"

#include "base/os_error.h"
#include "framework/app.h"
#include "framework/json_depth.h"
#include "platform/file_io.h"

namespace framework::plugins {

namespace {

namespace stdfs = std::filesystem;
namespace io = platform::file_io;

// Writes the complete object, not just the changed key. Strings that are not valid UTF-8 get
// replacement characters in the file, where the default error handler of dump would throw.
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

// A file that cannot be opened counts as an empty store, which is how a first load works before
// the file exists. A file that opens but holds no text is an error instead, because empty text is
// not JSON.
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
    // Parsing without exceptions marks bad text as discarded. Arrays and plain values are refused
    // as well, since the commands look up keys in an object.
    auto data = nlohmann::json::parse(text, nullptr, false);
    if (data.is_discarded() || !data.is_object())
        return base::err("the store " + file.string() + " is not a JSON object");
    return data;
}

// The store a call names by its resource id.
struct StoreRef {
    const char* key;
    // Points at the plug-in's own map, so stores loaded after the commands were registered are
    // found too.
    const std::map<std::uint32_t, std::shared_ptr<StorePlugin::Store>>* stores;
    static constexpr const char* type = "number";
    base::Result<std::shared_ptr<StorePlugin::Store>> decode(const PluginArgs& args) const
    {
        auto rid = TRY(args.integer(key));
        auto it = stores->find(static_cast<std::uint32_t>(rid));
        if (it == stores->end())
            return base::err("resource id " + std::to_string(rid) + " is not a store");
        return it->second;
    }
};

// A store file's plain name: no folder, no "..".
base::Result<std::string> store_name(std::string name)
{
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..". A single dot
    // would name the data folder itself.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "."
        || name.find("..") != std::string::npos)
        return base::err("invalid store path " + name + ": the name must be a plain file name");
    return name;
}

}

// Handlers keep `this` or a pointer to m_stores, so the plug-in must stay at the same address for
// as long as its commands can run.
StorePlugin::StorePlugin()
{
    using arg::Json;
    using arg::Path;
    using arg::Text;
    using StorePtr = std::shared_ptr<Store>;
    auto& t = m_commands;
    // The resource id of the store already open on that file, if any.
    auto open_store = [this](App& app, std::string path) -> base::Result<std::pair<stdfs::path, nlohmann::json>> {
        std::string name = TRY(store_name(std::move(path)));
        stdfs::path file = TRY(app.app_data_dir()) / name;
        for (const auto& [rid, s] : m_stores)
            if (s->file == file)
                return std::make_pair(file, nlohmann::json(rid));
        // A null id tells load that the file is not open yet; the path comes along so that load
        // need not work it out again.
        return std::make_pair(file, nlohmann::json(nullptr));
    };
    t.push_back(PluginCommand::make("load", Runs::Main, takes(Path { "path" }),
        [this, open_store](PluginCall& c, std::string path) -> base::Result<nlohmann::json> {
            auto [file, existing] = TRY(open_store(c.app, std::move(path)));
            // Loading a file twice answers the first id, so there is one copy of the data and two
            // copies cannot overwrite each other's changes.
            if (!existing.is_null())
                return existing;
            auto store = std::make_shared<Store>();
            store->file = file;
            // A failed read returns here, before the store is registered and before an id is used
            // up.
            store->data = TRY(read(file));
            m_stores.emplace(m_next, store);
            // Ids count up from 1, and no command removes a store, so an id the page holds stays
            // usable.
            return nlohmann::json(m_next++);
        }));
    t.push_back(PluginCommand::make("get_store", Runs::Main, takes(Path { "path" }),
        [open_store](PluginCall& c, std::string path) -> base::Result<nlohmann::json> {
            // Answers null for a store that is not open, and never reads its file.
            return TRY(open_store(c.app, std::move(path))).second;
        }));
    const StoreRef rid { "rid", &m_stores };
    t.push_back(PluginCommand::make("get", Runs::Main, takes(rid, Text { "key" }),
        [](PluginCall&, const StorePtr& s, const std::string& key) {
            bool has = s->data.contains(key);
            // The second element tells a stored null from a missing key: with {"a":null}, "a"
            // gives [null,true] and "b" gives [null,false]. The test comes first because data[key]
            // would insert a missing key.
            return nlohmann::json::array({ has ? s->data[key] : nlohmann::json(nullptr), has });
        }));
    t.push_back(PluginCommand::make("has", Runs::Main, takes(rid, Text { "key" }),
        [](PluginCall&, const StorePtr& s, const std::string& key) { return s->data.contains(key); }));
    t.push_back(PluginCommand::make("set", Runs::Main, takes(rid, Text { "key" }, Json { "value" }),
        [](PluginCall&, const StorePtr& s, const std::string& key, nlohmann::json value) {
            s->data[key] = std::move(value);
            return save(*s);
        }));
    t.push_back(PluginCommand::make("delete", Runs::Main, takes(rid, Text { "key" }),
        [](PluginCall&, const StorePtr& s, const std::string& key) -> base::Result<bool> {
            // The file is written even when the key was absent. A failed write answers its error
            // instead of the boolean.
            bool removed = s->data.erase(key) > 0;
            TRY(save(*s));
            return removed;
        }));
    // Both names do the same: they empty the store and write the empty object.
    for (const char* command : { "clear", "reset" })
        t.push_back(PluginCommand::make(command, Runs::Main, takes(rid), [](PluginCall&, const StorePtr& s) {
            s->data = nlohmann::json::object();
            return save(*s);
        }));
    // Objects of this JSON type iterate in sorted key order, so keys, values and entries line up
    // by position. After setting b to 1 and a to 2, keys gives ["a","b"] and values gives [2,1].
    t.push_back(PluginCommand::make("keys", Runs::Main, takes(rid), [](PluginCall&, const StorePtr& s) {
        nlohmann::json out = nlohmann::json::array();
        for (auto& [k, v] : s->data.items())
            out.push_back(k);
        return out;
    }));
    t.push_back(PluginCommand::make("values", Runs::Main, takes(rid), [](PluginCall&, const StorePtr& s) {
        nlohmann::json out = nlohmann::json::array();
        for (auto& [k, v] : s->data.items())
            out.push_back(v);
        return out;
    }));
    t.push_back(PluginCommand::make("entries", Runs::Main, takes(rid), [](PluginCall&, const StorePtr& s) {
        nlohmann::json out = nlohmann::json::array();
        for (auto& [k, v] : s->data.items())
            out.push_back(nlohmann::json::array({ k, v }));
        return out;
    }));
    t.push_back(PluginCommand::make("length", Runs::Main, takes(rid),
        [](PluginCall&, const StorePtr& s) { return s->data.size(); }));
    // Set and the other changes save by themselves; this brings the file up to the held data after
    // a write that failed.
    t.push_back(
        PluginCommand::make("save", Runs::Main, takes(rid), [](PluginCall&, const StorePtr& s) { return save(*s); }));
    t.push_back(
        PluginCommand::make("reload", Runs::Main, takes(rid), [](PluginCall&, const StorePtr& s) -> base::Result<void> {
            // When the read fails, TRY returns before the assignment and the held data stays. A
            // file that cannot be opened empties the store.
            s->data = TRY(read(s->file));
            return {};
        }));
}

}
