/*
 * Keeps one .desktop file in the user's autostart folder, and that file is the only record of
 * whether start-at-login is on. Each command first builds an entry from the app's configuration
 * and the executable's current path, then writes, deletes or inspects the file. Writing checks and
 * quotes all text before it touches the disk, so a refused argument or name leaves an earlier
 * entry as it was.
 */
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

// Builds the text for two rounds of unescaping, the string value's and then the command line's.
// The argument 5$ becomes "5\\$", which the first round turns into "5\$" and the second into 5$.
base::Result<std::string> quote(const std::string& arg)
{
    std::string out = "\"";
    for (char c : arg) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and be refused as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return base::err("the autostart entry cannot hold the argument " + arg + ": it has a control character");
        // The quoting backslash is itself escaped for the string value, so it is written twice.
        if (c == '"' || c == '`' || c == '$')
            out += "\\\\";
        if (c == '\\') {
            // Escaped once for the command line (\\) and each backslash once more for the string.
            out += "\\\\\\\\";
            // Skips the plain append below, which would add a fifth backslash.
            continue;
        }
        // A single % starts a field code such as %u in an Exec line, so 100% is written 100%%.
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
    // The suffix is joined as text because replacing the extension would cut com.example.app down
    // to com.example.
    return TRY(platform::folders::config_home()) / "autostart" / (identifier + ".desktop");
}

base::Result<void> AutostartEntry::enable() const
{
    std::string exec = TRY(desktop_exec_line(program, args));
    // A line break here would end the Name line and let the rest be read as a further key.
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
    // A status that cannot be read counts as off, while a regular file that cannot be read is an
    // error.
    if (!status.ok() || !status->is_regular())
        return false;
    auto text = io::read_file(file);
    if (!text.ok())
        return failed("cannot read " + file.string(), text.failure());
    std::istringstream in(*text);
    std::string line;
    // Either line switches off a file that exists. Lines are compared whole.
    while (std::getline(in, line))
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    return true;
}

AutostartPlugin::AutostartPlugin(std::vector<std::string> args)
    : m_args(std::move(args))
{
    // Every command works on the entry of the running executable, told anew at each call.
    auto entry = [this](const App& app) -> base::Result<AutostartEntry> {
        auto file = autostart_file(app.context().config.identifier);
        auto exe = platform::folders::executable_path();
        // When both lookups fail, the file's error is the one reported.
        if (!file.ok() || !exe.ok())
            return base::err(!file.ok() ? file.error() : exe.error());
        // The values follow the order of the struct's fields; swapping the two strings in the
        // middle would still compile.
        return AutostartEntry { *file, app.context().config.product_name, exe->string(), m_args };
    };
    m_commands.push_back(PluginCommand::make("enable", Runs::Main,
        [entry](PluginCall& c) -> base::Result<void> { return TRY(entry(c.app)).enable(); }));
    m_commands.push_back(PluginCommand::make("disable", Runs::Main,
        [entry](PluginCall& c) -> base::Result<void> { return TRY(entry(c.app)).disable(); }));
    m_commands.push_back(PluginCommand::make("is_enabled", Runs::Main,
        [entry](PluginCall& c) -> base::Result<bool> { return TRY(entry(c.app)).is_enabled(); }));
}

}
