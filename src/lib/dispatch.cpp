#include "lib/dispatch.h"

#include "framework/app.h"
#include "framework/runtime.h"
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

#include <array>
#include <functional>
#include <string_view>

namespace lib {

namespace {

using framework::Responder;

enum class Runs {
    MainThread, // inline, inside the dispatcher
    Task,       // short work on the fixed pool
    Blocking,   // waits on children, the network or the disk: the blocking pool
};

using Body = std::function<void(CommandHost&, const Args&, Responder&)>;

struct Command {
    std::string_view name;
    Runs runs;
    Body body;
};

// Answers a body's Result: its value, or its error text.
template<typename T>
void answer(Responder& r, base::Result<T> result)
{
    if (result.ok())
        r.resolve(std::move(result).value());
    else
        r.reject(result.error());
}

// Takes one argument; on failure answers the argument error and yields nothing.
#define TAKE(expr)                                                                                                     \
    ({                                                                                                                 \
        auto _taken = (expr);                                                                                          \
        if (!_taken.ok()) {                                                                                            \
            r.reject(_taken.error());                                                                                  \
            return;                                                                                                    \
        }                                                                                                              \
        std::move(_taken).value();                                                                                     \
    })

// The state every winget command reads; registered by the setup step before any call is served.
#define WINGET_PATH()                                                                                                  \
    ({                                                                                                                 \
        auto _state = host.winget_path();                                                                              \
        if (!_state) {                                                                                                 \
            r.reject("state not managed for field `WingetPath`");                                                      \
            return;                                                                                                    \
        }                                                                                                              \
        _state->path;                                                                                                  \
    })

// Commands whose only answer is null on success.
void answer_null(Responder& r, const base::Result<void>& result)
{
    if (result.ok())
        r.resolve(nullptr);
    else
        r.reject(result.error());
}

const std::array<Command, 26>& commands()
{
    static const std::array<Command, 26> table = { {
        { "update", Runs::Blocking,
            [](CommandHost&, const Args& a, Responder& r) {
                auto remote_uri_info = TAKE(a.text("remoteUriInfo"));
                auto download_url = TAKE(a.text("downloadUrl"));
                auto local_version = TAKE(a.text("localVersion"));
                auto location = TAKE(a.path("location"));
                answer(r, service::update::update(remote_uri_info, download_url, local_version, location));
            } },
        { "check_sha256", Runs::Blocking,
            [](CommandHost&, const Args& a, Responder& r) {
                auto info = TAKE(a.text("info"));
                auto update_location = TAKE(a.path("updateLocation"));
                answer(r, service::update::check_sha256(info, update_location));
            } },
        { "do_update", Runs::MainThread,
            [](CommandHost&, const Args& a, Responder& r) {
                auto update_file = TAKE(a.text("updateFile"));
                auto run_file = TAKE(a.text("runFile"));
                answer_null(r, service::do_update(update_file, run_file));
            } },
        { "change_winget_source", Runs::MainThread,
            [](CommandHost&, const Args& a, Responder& r) {
                auto source = TAKE(a.optional_text("source"));
                answer_null(r, winget::env::change_winget_source(source));
            } },
        { "language_change", Runs::MainThread,
            [](CommandHost& host, const Args& a, Responder& r) {
                auto language = TAKE(a.text("language"));
                auto done = service::setting::language_change(language,
                    [&](const std::string& event, const nlohmann::json& payload) { return host.emit(event, payload); });
                answer(r, std::move(done));
            } },
        { "appstore_search", Runs::Blocking,
            [](CommandHost& host, const Args& a, Responder& r) {
                auto name = TAKE(a.text("softwareName"));
                answer(r, service::main::appstore_search(name, WINGET_PATH()));
            } },
        { "appstore_download", Runs::Blocking,
            [](CommandHost& host, const Args& a, Responder& r) {
                auto software_uri = TAKE(a.text("softwareUri"));
                auto location_dir = TAKE(a.path("locationDir"));
                answer(r, service::main::appstore_download(software_uri, location_dir, WINGET_PATH()));
            } },
        { "appstore_download_cancel", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                service::main::appstore_download_cancel(TAKE(a.text("id")));
                r.resolve(nullptr);
            } },
        { "appstore_download_clear", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                service::main::appstore_download_clear(TAKE(a.text("id")));
                r.resolve(nullptr);
            } },
        { "appstore_download_pause", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                service::main::appstore_download_pause(TAKE(a.text("id")));
                r.resolve(nullptr);
            } },
        { "appstore_download_resume", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                service::main::appstore_download_resume(TAKE(a.text("id")));
                r.resolve(nullptr);
            } },
        { "get_progress", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                answer(r, service::main::get_progress(TAKE(a.text("id"))));
            } },
        { "appstore_detail", Runs::Blocking,
            [](CommandHost& host, const Args& a, Responder& r) {
                auto id = TAKE(a.text("softwareId"));
                answer(r, service::main::appstore_detail(id, WINGET_PATH()));
            } },
        { "winget_list", Runs::Blocking,
            [](CommandHost& host, const Args&, Responder& r) {
                answer(r, service::main::winget_list(WINGET_PATH()));
            } },
        { "open_file", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                auto operation = TAKE(a.text("operation"));
                auto file = TAKE(a.text("file"));
                auto params = TAKE(a.text("params"));
                r.resolve(service::common::open_file(operation, file, params));
            } },
        { "to_directory_path", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                r.resolve(service::common::to_directory_path(TAKE(a.path("inputPath"))));
            } },
        { "path_exists", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                r.resolve(service::common::path_exists(TAKE(a.path("pathStr"))));
            } },
        { "delete_file", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                r.resolve(service::common::delete_file(TAKE(a.path("pathStr"))));
            } },
        { "get_file_icon", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                r.resolve(service::common::get_file_icon(TAKE(a.path("path"))));
            } },
        { "get_install_info", Runs::Blocking,
            [](CommandHost&, const Args& a, Responder& r) {
                auto id = TAKE(a.text("id"));
                auto name = TAKE(a.text("name"));
                auto version = TAKE(a.text("version"));
                r.resolve(service::common::get_install_info(id, name, version));
            } },
        { "get_local_path", Runs::Task,
            [](CommandHost&, const Args&, Responder& r) { r.resolve(service::common::get_local_path()); } },
        { "create_dir", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                r.resolve(service::common::create_dir(TAKE(a.path("path"))));
            } },
        { "copy_file", Runs::Blocking,
            [](CommandHost&, const Args& a, Responder& r) {
                auto source = TAKE(a.path("source"));
                auto dest = TAKE(a.path("dest"));
                r.resolve(service::common::copy_file(source, dest));
            } },
        { "unzip_file", Runs::Blocking,
            [](CommandHost&, const Args& a, Responder& r) {
                auto source = TAKE(a.path("source"));
                auto dest = TAKE(a.path("dest"));
                r.resolve(service::common::unzip_file(source, dest));
            } },
        { "get_extension", Runs::Task,
            [](CommandHost&, const Args& a, Responder& r) {
                r.resolve(service::common::get_extension(TAKE(a.path("path"))));
            } },
        { "cmd_exec", Runs::Blocking,
            [](CommandHost&, const Args& a, Responder& r) {
                auto exe_path = TAKE(a.text("exePath"));
                auto args = TAKE(a.text_list("args"));
                auto hide_windows = TAKE(a.boolean("hideWindows"));
                auto wait = TAKE(a.u64("wait"));
                answer(r, utils::common::cmd_exec(exe_path, args, hide_windows, wait));
            } },
    } };
    return table;
}

#undef TAKE
#undef WINGET_PATH

const Command* find(const std::string& name)
{
    // Exact, case-sensitive match of the whole name.
    for (const Command& c : commands())
        if (c.name.size() == name.size() && c.name == name)
            return &c;
    return nullptr;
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

bool dispatch(CommandHost& host, framework::Invoke& call)
{
    const Command* command = find(call.cmd);
    if (!command)
        return false;

    if (command->runs == Runs::MainThread) {
        Args args(call.cmd, call.payload);
        command->body(host, args, call.responder);
        return true;
    }

    auto shared = std::make_shared<framework::Invoke>(std::move(call));
    auto task = [&host, command, shared] {
        Args args(shared->cmd, shared->payload);
        command->body(host, args, shared->responder);
    };
    if (command->runs == Runs::Blocking)
        framework::runtime::spawn_blocking(std::move(task));
    else
        framework::runtime::spawn(std::move(task));
    return true;
}

bool invoke_handler(framework::App& app, framework::Invoke& call) { return dispatch(app_host(app), call); }

}
