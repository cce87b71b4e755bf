#include "lib/dispatch.h"

#include "framework/app.h"
#include "framework/runtime.h"
#include "lib/args.h"
#include "service/setting.h"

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
#define TAKE(expr)                                 \
    ({                                             \
        auto _taken = (expr);                      \
        if (!_taken.ok()) {                        \
            r.reject(_taken.error());              \
            return;                                \
        }                                          \
        std::move(_taken).value();                 \
    })

// The state every winget command reads; registered by the setup step before any call is served.
#define WINGET_PATH()                                                                 \
    ({                                                                                \
        auto _state = host.winget_path();                                             \
        if (!_state) {                                                                \
            r.reject("state not managed for field `WingetPath`");                     \
            return;                                                                   \
        }                                                                             \
        _state->path;                                                                 \
    })

void not_available(Responder& r, std::string_view name)
{
    r.reject("command " + std::string(name) + " is not available yet");
}

const std::array<Command, 26>& commands()
{
    static const std::array<Command, 26> table = { {
        { "update", Runs::Blocking, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("remoteUriInfo"));
             TAKE(a.text("downloadUrl"));
             TAKE(a.text("localVersion"));
             TAKE(a.text("location"));
             not_available(r, "update");
         } },
        { "check_sha256", Runs::Blocking, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("info"));
             TAKE(a.text("updateLocation"));
             not_available(r, "check_sha256");
         } },
        { "do_update", Runs::MainThread, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("updateFile"));
             TAKE(a.text("runFile"));
             not_available(r, "do_update");
         } },
        { "change_winget_source", Runs::MainThread, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.optional_text("source"));
             not_available(r, "change_winget_source");
         } },
        { "language_change", Runs::MainThread, [](CommandHost& host, const Args& a, Responder& r) {
             auto language = TAKE(a.text("language"));
             auto done = service::setting::language_change(language, [&](const std::string& event, const nlohmann::json& payload) {
                 return host.emit(event, payload);
             });
             answer(r, std::move(done));
         } },
        { "appstore_search", Runs::Blocking, [](CommandHost& host, const Args& a, Responder& r) {
             TAKE(a.text("softwareName"));
             WINGET_PATH();
             not_available(r, "appstore_search");
         } },
        { "appstore_download", Runs::Blocking, [](CommandHost& host, const Args& a, Responder& r) {
             TAKE(a.text("softwareUri"));
             TAKE(a.text("locationDir"));
             WINGET_PATH();
             not_available(r, "appstore_download");
         } },
        { "appstore_download_cancel", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("id"));
             not_available(r, "appstore_download_cancel");
         } },
        { "appstore_download_clear", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("id"));
             not_available(r, "appstore_download_clear");
         } },
        { "appstore_download_pause", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("id"));
             not_available(r, "appstore_download_pause");
         } },
        { "appstore_download_resume", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("id"));
             not_available(r, "appstore_download_resume");
         } },
        { "get_progress", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("id"));
             not_available(r, "get_progress");
         } },
        { "appstore_detail", Runs::Blocking, [](CommandHost& host, const Args& a, Responder& r) {
             TAKE(a.text("softwareId"));
             WINGET_PATH();
             not_available(r, "appstore_detail");
         } },
        { "winget_list", Runs::Blocking, [](CommandHost& host, const Args&, Responder& r) {
             WINGET_PATH();
             not_available(r, "winget_list");
         } },
        { "open_file", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("operation"));
             TAKE(a.text("file"));
             TAKE(a.text("params"));
             not_available(r, "open_file");
         } },
        { "to_directory_path", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("inputPath"));
             not_available(r, "to_directory_path");
         } },
        { "path_exists", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("pathStr"));
             not_available(r, "path_exists");
         } },
        { "delete_file", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("pathStr"));
             not_available(r, "delete_file");
         } },
        { "get_file_icon", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("path"));
             not_available(r, "get_file_icon");
         } },
        { "get_install_info", Runs::Blocking, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("id"));
             TAKE(a.text("name"));
             TAKE(a.text("version"));
             not_available(r, "get_install_info");
         } },
        { "get_local_path", Runs::Task, [](CommandHost&, const Args&, Responder& r) {
             not_available(r, "get_local_path");
         } },
        { "create_dir", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("path"));
             not_available(r, "create_dir");
         } },
        { "copy_file", Runs::Blocking, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("source"));
             TAKE(a.text("dest"));
             not_available(r, "copy_file");
         } },
        { "unzip_file", Runs::Blocking, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("source"));
             TAKE(a.text("dest"));
             not_available(r, "unzip_file");
         } },
        { "get_extension", Runs::Task, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("path"));
             not_available(r, "get_extension");
         } },
        { "cmd_exec", Runs::Blocking, [](CommandHost&, const Args& a, Responder& r) {
             TAKE(a.text("exePath"));
             TAKE(a.text_list("args"));
             TAKE(a.boolean("hideWindows"));
             TAKE(a.u64("wait"));
             not_available(r, "cmd_exec");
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
    base::Result<void> emit(const std::string& event, const nlohmann::json& payload) override { return m_app.emit(event, payload); }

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
