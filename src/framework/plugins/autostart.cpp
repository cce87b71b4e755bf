#include "framework/plugins/autostart.h"

#include "base/os_error.h"

#include "framework/app.h"
#include "platform/file_io.h"
#include "platform/folders.h"

#include <sstream>

namespace framework::plugins {

namespace {

namespace fs = std::filesystem;
namespace io = platform::file_io;

base::Result<std::string> quote(const std::string& arg)
{
    std::string out = "\"";
    for (char c : arg) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return base::err("the autostart entry cannot hold the argument " + arg + ": it has a control character");
        // The quoting backslash is itself escaped for the string value, so it is written twice.
        if (c == '"' || c == '`' || c == '$')
            out += "\\\\";
        if (c == '\\') {
            // Escaped once for the command line (\\) and each backslash once more for the string.
            out += "\\\\\\\\";
            continue;
        }
        if (c == '%') {
            out += "%%";
            continue;
        }
        out += c;
    }
    out += '"';
    return out;
}

// The plug-in's one form of a failed file call: what it could not do and the system's message.
base::Error failed(const std::string& what, const base::Error& e)
{
    return base::err(what + ": " + base::os_error_message(e.code));
}

}

base::Result<std::string> desktop_exec_line(const std::string& program, const std::vector<std::string>& args)
{
    std::string line = TRY(quote(program));
    for (const auto& a : args)
        line += " " + TRY(quote(a));
    return line;
}

base::Result<fs::path> autostart_file(const std::string& identifier)
{
    return TRY(platform::folders::config_home()) / "autostart" / (identifier + ".desktop");
}

base::Result<void> AutostartEntry::enable() const
{
    std::string exec = TRY(desktop_exec_line(program, args));
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20)
            return base::err("the autostart entry cannot hold the name " + name);
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Version=1.0\n"
         << "Name=" << name << "\n"
         << "Exec=" << exec << "\n"
         << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";

    if (auto made = io::create_folders(file.parent_path()); !made.ok())
        return failed("cannot create " + file.parent_path().string(), made.failure());
    if (auto replaced = io::write_file_replacing(file, text.str(), 0644); !replaced.ok())
        return failed("cannot write " + file.string(), replaced.failure());
    return {};
}

base::Result<void> AutostartEntry::disable() const
{
    if (auto removed = io::remove_if_present(file); !removed.ok())
        return failed("cannot remove " + file.string(), removed.failure());
    return {};
}

base::Result<bool> AutostartEntry::is_enabled() const
{
    auto status = io::status(file);
    if (!status.ok() || !status->is_regular())
        return false;
    auto text = io::read_file(file);
    if (!text.ok())
        return failed("cannot read " + file.string(), text.failure());
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line))
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    return true;
}

bool AutostartPlugin::handle(App& app, const std::string& command, Invoke& call, const CommandScope&)
{
    if (command != "enable" && command != "disable" && command != "is_enabled")
        return false;
    auto& r = call.responder;
    auto file = autostart_file(app.context().config.identifier);
    auto exe = platform::folders::executable_path();
    if (!file.ok() || !exe.ok())
        return r.reject(!file.ok() ? file.error() : exe.error()), true;
    AutostartEntry entry { *file, app.context().config.product_name, exe->string(), m_args };
    if (command == "is_enabled") {
        auto on = entry.is_enabled();
        return on.ok() ? r.resolve(*on) : r.reject(on.error()), true;
    }
    auto done = command == "enable" ? entry.enable() : entry.disable();
    return done.ok() ? r.resolve(nullptr) : r.reject(done.error()), true;
}

}
