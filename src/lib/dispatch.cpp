#include "lib/dispatch.h"

#include "framework/app.h"
#include "lib/args.h"
#include "service/common/files.h"
#include "service/common/icon.h"
#include "service/common/install_info.h"
#include "service/common/unzip.h"
#include "service/main/catalogue.h"
#include "service/main/download.h"
#include "service/setting.h"
#include "service/update.h"
#include "service/update_script.h"
#include "utils/common/cmd_exec.h"
#include "winget/env.h"

#include <functional>
#include <optional>
#include <vector>

namespace lib {

namespace {

using framework::Runs;
using framework::takes;
using namespace framework::arg;

// The path of the unpacked winget, which every catalogue command runs: state the setup step
// registers before any call is served, not an argument of the call.
struct WingetPathState {
    static constexpr const char* key = nullptr;
    static constexpr const char* type = "";
    base::Result<std::string> decode(const Args&, std::reference_wrapper<CommandHost> host) const
    {
        auto state = host.get().winget_path();
        if (!state)
            return base::err("state not managed for field `WingetPath`");
        return state->path;
    }
};

std::vector<Row> make_table()
{
    std::vector<Row> table;
    auto add = [&](Row row) { table.push_back(std::move(row)); };
    add(Row::make("update", Runs::Blocking,
        takes(Text { "remoteUriInfo" }, Text { "downloadUrl" }, Text { "localVersion" }, Path { "location" }),
        [](CommandHost&, const std::string& remote_uri_info, const std::string& download_url,
            const std::string& local_version, const std::string& location) {
            return service::update::update(remote_uri_info, download_url, local_version, location);
        }));
    add(Row::make("check_sha256", Runs::Blocking, takes(Text { "info" }, Path { "updateLocation" }),
        [](CommandHost&, const std::string& info, const std::string& update_location) {
            return service::update::check_sha256(info, update_location);
        }));
    add(Row::make("do_update", Runs::Main, takes(Text { "updateFile" }, Text { "runFile" }),
        [](CommandHost&, const std::string& update_file, const std::string& run_file) {
            return service::do_update(update_file, run_file);
        }));
    add(Row::make("change_winget_source", Runs::Main, takes(OptionalText { "source" }),
        [](CommandHost&, const std::optional<std::string>& source) {
            return winget::env::change_winget_source(source);
        }));
    add(Row::make("language_change", Runs::Main, takes(Text { "language" }),
        [](CommandHost& host, const std::string& language) {
            return service::setting::language_change(language,
                [&](const std::string& event, const nlohmann::json& payload) { return host.emit(event, payload); });
        }));
    add(Row::make("appstore_search", Runs::Blocking, takes(Text { "softwareName" }, WingetPathState {}),
        [](CommandHost&, const std::string& name, const std::string& winget) {
            return service::main::appstore_search(name, winget);
        }));
    add(Row::make("appstore_download", Runs::Blocking,
        takes(Text { "softwareUri" }, Path { "locationDir" }, WingetPathState {}),
        [](CommandHost&, const std::string& software_uri, const std::string& location_dir, const std::string& winget) {
            return service::main::appstore_download(software_uri, location_dir, winget);
        }));
    add(Row::make("appstore_download_cancel", Runs::Task, takes(Text { "id" }),
        [](CommandHost&, const std::string& id) { service::main::appstore_download_cancel(id); }));
    add(Row::make("appstore_download_clear", Runs::Task, takes(Text { "id" }),
        [](CommandHost&, const std::string& id) { service::main::appstore_download_clear(id); }));
    add(Row::make("appstore_download_pause", Runs::Task, takes(Text { "id" }),
        [](CommandHost&, const std::string& id) { service::main::appstore_download_pause(id); }));
    add(Row::make("appstore_download_resume", Runs::Task, takes(Text { "id" }),
        [](CommandHost&, const std::string& id) { service::main::appstore_download_resume(id); }));
    add(Row::make("get_progress", Runs::Task, takes(Text { "id" }),
        [](CommandHost&, const std::string& id) { return service::main::get_progress(id); }));
    add(Row::make("appstore_detail", Runs::Blocking, takes(Text { "softwareId" }, WingetPathState {}),
        [](CommandHost&, const std::string& id, const std::string& winget) {
            return service::main::appstore_detail(id, winget);
        }));
    add(Row::make("winget_list", Runs::Blocking, takes(WingetPathState {}),
        [](CommandHost&, const std::string& winget) { return service::main::winget_list(winget); }));
    add(Row::make("open_file", Runs::Task, takes(Text { "operation" }, Text { "file" }, Text { "params" }),
        [](CommandHost&, const std::string& operation, const std::string& file, const std::string& params) {
            return service::common::open_file(operation, file, params);
        }));
    add(Row::make("to_directory_path", Runs::Task, takes(Path { "inputPath" }),
        [](CommandHost&, const std::string& input_path) { return service::common::to_directory_path(input_path); }));
    add(Row::make("path_exists", Runs::Task, takes(Path { "pathStr" }),
        [](CommandHost&, const std::string& path) { return service::common::path_exists(path); }));
    add(Row::make("delete_file", Runs::Task, takes(Path { "pathStr" }),
        [](CommandHost&, const std::string& path) { return service::common::delete_file(path); }));
    add(Row::make("get_file_icon", Runs::Task, takes(Path { "path" }),
        [](CommandHost&, const std::string& path) { return service::common::get_file_icon(path); }));
    add(Row::make("get_install_info", Runs::Blocking, takes(Text { "id" }, Text { "name" }, Text { "version" }),
        [](CommandHost&, const std::string& id, const std::string& name, const std::string& version) {
            return service::common::get_install_info(id, name, version);
        }));
    add(Row::make("get_local_path", Runs::Task, [](CommandHost&) { return service::common::get_local_path(); }));
    add(Row::make("create_dir", Runs::Task, takes(Path { "path" }),
        [](CommandHost&, const std::string& path) { return service::common::create_dir(path); }));
    add(Row::make("copy_file", Runs::Blocking, takes(Path { "source" }, Path { "dest" }),
        [](CommandHost&, const std::string& source, const std::string& dest) {
            return service::common::copy_file(source, dest);
        }));
    add(Row::make("unzip_file", Runs::Blocking, takes(Path { "source" }, Path { "dest" }),
        [](CommandHost&, const std::string& source, const std::string& dest) {
            return service::common::unzip_file(source, dest);
        }));
    add(Row::make("get_extension", Runs::Task, takes(Path { "path" }),
        [](CommandHost&, const std::string& path) { return service::common::get_extension(path); }));
    add(Row::make("cmd_exec", Runs::Blocking,
        takes(Text { "exePath" }, TextList { "args" }, Boolean { "hideWindows" }, Unsigned { "wait" }),
        [](CommandHost&, const std::string& exe_path, const std::vector<std::string>& args, bool hide_windows,
            std::uint64_t wait) { return utils::common::cmd_exec(exe_path, args, hide_windows, wait); }));
    return table;
}

class AppHost final : public CommandHost {
public:
    explicit AppHost(framework::App& app)
        : m_app(app)
    {
    }
    std::shared_ptr<const winget::WingetPath> winget_path() override { return m_app.state().get<winget::WingetPath>(); }
    base::Result<void> emit(const std::string& event, const nlohmann::json& payload) override
    {
        return m_app.emit(event, payload);
    }

private:
    framework::App& m_app;
};

// Each task keeps a host that outlives the call: the application lives until the process ends.
CommandHost& app_host(framework::App& app)
{
    static AppHost* host = new AppHost(app);
    return *host;
}

}

std::span<const Row> commands()
{
    static const std::vector<Row> table = make_table();
    return table;
}

bool dispatch(CommandHost& host, framework::Invoke& call)
{
    // Exact, case-sensitive match of the whole name.
    const Row* row = framework::find_command(commands(), call.cmd);
    if (!row)
        return false;
    framework::run_command(*row, std::ref(host), Args(call.cmd, call.payload), std::move(call.responder));
    return true;
}

bool invoke_handler(framework::App& app, framework::Invoke& call) { return dispatch(app_host(app), call); }

}
