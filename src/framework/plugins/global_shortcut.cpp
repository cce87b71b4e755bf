#include "framework/plugins/global_shortcut.h"
#include "base/ascii.h"
#include "framework/plugins/global_shortcut_keys.h"

#include "base/log.h"
#include "framework/app.h"

#include "platform/key_grab.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace framework::plugins {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::global_shortcut";

using platform::keys::KeyGrab;

std::string trim(std::string_view s)
{
    auto b = s.find_first_not_of(" \t");
    auto e = s.find_last_not_of(" \t");
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

bool modifier(const std::string& name, unsigned& mask)
{
    mask = platform::keys::modifier_bit(name);
    return mask != 0;
}

int grab(const Accelerator& a, bool on) { return KeyGrab::grab(a.modifiers, a.keysym, on); }

}

struct GlobalShortcutPlugin::FilterData {
    App* app;
    const RegisteredShortcuts* registered;
    HeldShortcutKeys keys {};
};

namespace {

// Fires the registered shortcuts a key event of the grab stands for; true when the event was ours.
bool on_key_event(GlobalShortcutPlugin::FilterData& self, const platform::keys::KeyEvent& event)
{
    std::vector<ShortcutFired> fired;
    bool ours = event.press ? self.keys.press(*self.registered, event.code, event.symbol, event.modifiers, fired)
                            : self.keys.release(*self.registered, event.code, fired);
    for (const auto& f : fired)
        (void)self.app->emit("global-shortcut://event",
            { { "shortcut", f.shortcut }, { "id", f.id }, { "state", f.state } });
    return ours;
}

}

base::Result<Accelerator> parse_accelerator(std::string_view text)
{
    auto fail = [&](const std::string& why) { return base::err("invalid shortcut " + std::string(text) + ": " + why); };
    if (trim(text).empty())
        return fail("it is empty");
    Accelerator a;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // "+" separates parts; a "+" right after a separator (or alone) is the key itself.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || (text[i] == '+' && i > start)) {
            parts.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    bool have_key = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty())
            return fail("an empty part");
        unsigned mask = 0;
        if (i + 1 < parts.size()) {
            if (!modifier(base::ascii::to_lower(part), mask))
                return fail("unknown modifier " + part);
            a.modifiers |= mask;
            continue;
        }
        if (modifier(base::ascii::to_lower(part), mask))
            return fail("no key after the modifiers");
        unsigned long sym = platform::keys::key_symbol(part);
        if (!sym)
            return fail("unknown key " + part);
        a.keysym = sym;
        have_key = true;
    }
    if (!have_key)
        return fail("no key");
    return a;
}

GlobalShortcutPlugin::GlobalShortcutPlugin() { make_commands(); }

GlobalShortcutPlugin::~GlobalShortcutPlugin()
{
    if (KeyGrab::available())
        for (const auto& [text, entry] : m_registered)
            grab(entry.first, false);
}

base::Result<void> GlobalShortcutPlugin::start(App& app)
{
    m_app = &app;
    return {};
}

base::Result<void> GlobalShortcutPlugin::register_shortcut(const std::string& text)
{
    Accelerator a = TRY(parse_accelerator(text));
    if (m_registered.count(text))
        return {}; // registering again (a reloaded page) keeps the one grab
    if (!KeyGrab::available())
        return base::err("global shortcuts need an X11 display (start the program with GDK_BACKEND=x11)");
    if (!KeyGrab::has_key(a.keysym))
        return base::err("invalid shortcut " + text + ": the keyboard has no such key");
    if (!m_filter_installed) {
        m_filter = std::make_shared<FilterData>(FilterData { m_app, &m_registered });
        bool detectable = m_grab.listen(
            [filter = m_filter](const platform::keys::KeyEvent& e) { return on_key_event(*filter, e); });
        if (!detectable)
            base::log::warn(k_target, "the X server cannot report held keys without releases; a held shortcut repeats");
        m_filter_installed = true;
    }
    bool shared = std::any_of(m_registered.begin(), m_registered.end(),
        [&](const auto& e) { return e.second.first == a; });
    if (!shared) {
        if (int error = grab(a, true); error != 0) {
            grab(a, false);
            return base::err("the shortcut " + text + " is already in use by another program (X error "
                + std::to_string(error) + ")");
        }
    }
    m_registered.emplace(text, std::make_pair(a, m_next_id++));
    base::log::debug(k_target, "registered " + text);
    return {};
}

void GlobalShortcutPlugin::unregister_shortcut(const std::string& text)
{
    auto it = m_registered.find(text);
    if (it == m_registered.end())
        return;
    Accelerator a = it->second.first;
    m_registered.erase(it);
    bool still_used = std::any_of(m_registered.begin(), m_registered.end(),
        [&](const auto& e) { return e.second.first == a; });
    if (!still_used && KeyGrab::available())
        grab(a, false);
}

std::span<const PluginCommand> GlobalShortcutPlugin::commands() const { return m_commands; }

void GlobalShortcutPlugin::make_commands()
{
    using arg::Text;
    m_commands.push_back(PluginCommand::make("register", Runs::Main, takes(Text { "shortcut" }),
        [this](PluginCall&, const std::string& text) { return register_shortcut(text); }));
    m_commands.push_back(PluginCommand::make("unregister", Runs::Main, takes(Text { "shortcut" }),
        [this](PluginCall&, const std::string& text) { unregister_shortcut(text); }));
    m_commands.push_back(PluginCommand::make("is_registered", Runs::Main, takes(Text { "shortcut" }),
        [this](PluginCall&, const std::string& text) { return m_registered.count(text) > 0; }));
}

}
