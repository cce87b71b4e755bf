/*
 * Opens an address in the desktop's default handler for the page, once it has passed a check of
 * its scheme and characters. A request that names a program or fails the check is rejected at
 * once. Otherwise the responder moves to the heap, and the launch callback resolves or rejects it
 * later.
 */
#include "framework/plugins/shell.h"

#include "base/ascii.h"
#include "base/log.h"
#include "framework/permissions.h"

#include <gio/gio.h>

#include <cctype>
#include <memory>

namespace framework::plugins {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::shell";

}

base::Result<void> check_shell_address(std::string_view address)
{
    auto refuse = [&] {
        return base::err(
            "refused to open " + std::string(address) + ": only http, https, mailto and tel addresses may be opened");
    };
    auto colon = address.find(':');
    // No colon or an empty scheme: a plain file path such as "notes.txt" is refused here.
    if (colon == std::string_view::npos || colon == 0)
        return refuse();
    std::string scheme = base::ascii::to_lower(address.substr(0, colon));
    // The cast matters: where char is signed, UTF-8 bytes above 0x7f are negative and would count
    // as control characters.
    for (char c : address)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return refuse();
    if (scheme == "http" || scheme == "https")
        return permissions::parse_url(address).ok() ? base::Result<void>() : refuse();
    // Something must follow the colon: "tel:" has size 4 and its colon at 3, and 4 > 4 fails.
    if ((scheme == "mailto" || scheme == "tel") && address.size() > colon + 1)
        return {};
    return refuse();
}

ShellPlugin::ShellPlugin()
{
    // "with" names the program to open the address with, which the page may not choose.
    m_commands.push_back(PluginCommand::make("open", Runs::Main, takes(arg::Path { "path" }, arg::Json { "with" }),
        [](PluginCall&, Responder& r, const std::string& path, const nlohmann::json& with) {
            if (!with.is_null())
                return r.reject("refused to open " + path + ": choosing the program is not supported");
            if (auto ok = check_shell_address(path); !ok.ok())
                return r.reject(ok.error());
            // The desktop's handler may take a moment to answer; the page's promise waits for it.
            auto* pending = new std::shared_ptr<Responder>(std::make_shared<Responder>(std::move(r)));
            g_app_info_launch_default_for_uri_async(
                path.c_str(), nullptr, nullptr,
                +[](GObject*, GAsyncResult* result, gpointer data) {
                    // Takes the holder back, so it is freed whether the launch worked or not.
                    std::unique_ptr<std::shared_ptr<Responder>> waiting(static_cast<std::shared_ptr<Responder>*>(data));
                    g_autoptr(GError) error = nullptr;
                    if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                        (*waiting)->resolve(nullptr);
                    } else {
                        std::string text = std::string("cannot open the address: ")
                            + (error ? error->message : "unknown error");
                        base::log::warn(k_target, text);
                        (*waiting)->reject(text);
                    }
                },
                pending);
        }));
}

}
