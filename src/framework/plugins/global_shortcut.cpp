#include "framework/plugins/global_shortcut.h"
#include "base/ascii.h"
#include "framework/plugins/global_shortcut_keys.h"

#include "base/log.h"
#include "framework/app.h"
#include "framework/plugin_args.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace framework::plugins {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::global_shortcut";

// NumLock (Mod2) and CapsLock (Lock) are states, not part of a combination.
constexpr unsigned k_lock_masks[] = { 0, LockMask, Mod2Mask, LockMask | Mod2Mask };
constexpr unsigned k_relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

std::string trim(std::string_view s)
{
    auto b = s.find_first_not_of(" \t");
    auto e = s.find_last_not_of(" \t");
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

bool modifier(const std::string& name, unsigned& mask)
{
    static const std::pair<const char*, unsigned> k_mods[] = {
        { "control", ControlMask }, { "ctrl", ControlMask }, { "cmdorctrl", ControlMask }, { "commandorcontrol", ControlMask },
        { "cmdorcontrol", ControlMask }, { "commandorctrl", ControlMask }, { "shift", ShiftMask }, { "alt", Mod1Mask },
        { "option", Mod1Mask }, { "altgr", Mod1Mask }, { "super", Mod4Mask }, { "meta", Mod4Mask }, { "cmd", Mod4Mask },
        { "command", Mod4Mask },
    };
    for (const auto& [n, m] : k_mods)
        if (name == n) {
            mask = m;
            return true;
        }
    return false;
}

unsigned long key(const std::string& raw)
{
    if (raw.size() == 1) {
        unsigned char c = static_cast<unsigned char>(base::ascii::to_lower(raw[0]));
        if (c >= 'a' && c <= 'z')
            return XK_a + (c - 'a');
        if (c >= '0' && c <= '9')
            return XK_0 + (c - '0');
        static const std::pair<char, unsigned long> k_punct[] = { { '`', XK_grave }, { '-', XK_minus }, { '=', XK_equal },
            { '[', XK_bracketleft }, { ']', XK_bracketright }, { '\\', XK_backslash }, { ';', XK_semicolon },
            { '\'', XK_apostrophe }, { ',', XK_comma }, { '.', XK_period }, { '/', XK_slash } };
        for (const auto& [ch, sym] : k_punct)
            if (c == static_cast<unsigned char>(ch))
                return sym;
        return 0;
    }
    std::string name = base::ascii::to_lower(raw);
    if (name.size() == 4 && name.compare(0, 3, "key") == 0 && name[3] >= 'a' && name[3] <= 'z')
        return XK_a + (name[3] - 'a');
    if (name.size() == 6 && name.compare(0, 5, "digit") == 0 && std::isdigit(static_cast<unsigned char>(name[5])))
        return XK_0 + (name[5] - '0');
    if (name.size() >= 2 && name[0] == 'f' && std::all_of(name.begin() + 1, name.end(), ::isdigit) && name.size() <= 3) {
        int n = std::stoi(name.substr(1));
        if (n >= 1 && n <= 24)
            return XK_F1 + (n - 1);
        return 0;
    }
    static const std::pair<const char*, unsigned long> k_named[] = { { "backquote", XK_grave }, { "minus", XK_minus },
        { "equal", XK_equal }, { "bracketleft", XK_bracketleft }, { "bracketright", XK_bracketright },
        { "backslash", XK_backslash }, { "semicolon", XK_semicolon }, { "quote", XK_apostrophe }, { "comma", XK_comma },
        { "period", XK_period }, { "slash", XK_slash }, { "space", XK_space }, { "enter", XK_Return }, { "return", XK_Return },
        { "tab", XK_Tab }, { "escape", XK_Escape }, { "esc", XK_Escape }, { "backspace", XK_BackSpace },
        { "delete", XK_Delete }, { "insert", XK_Insert }, { "home", XK_Home }, { "end", XK_End }, { "pageup", XK_Page_Up },
        { "pagedown", XK_Page_Down }, { "up", XK_Up }, { "arrowup", XK_Up }, { "down", XK_Down }, { "arrowdown", XK_Down },
        { "left", XK_Left }, { "arrowleft", XK_Left }, { "right", XK_Right }, { "arrowright", XK_Right },
        { "printscreen", XK_Print }, { "pause", XK_Pause } };
    for (const auto& [n, sym] : k_named)
        if (name == n)
            return sym;
    return 0;
}

Display* x_display()
{
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

// Grabs (or releases) a combination on the root window in every lock state. Answers the X
// error code of the grab (0 when it worked).
int grab(const Accelerator& a, bool on)
{
    Display* dpy = x_display();
    GdkDisplay* gdk = gdk_display_get_default();
    KeyCode code = XKeysymToKeycode(dpy, a.keysym);
    ::Window root = DefaultRootWindow(dpy);
    gdk_x11_display_error_trap_push(gdk);
    for (unsigned extra : k_lock_masks) {
        if (on)
            XGrabKey(dpy, code, a.modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(dpy, code, a.modifiers | extra, root);
    }
    XSync(dpy, False);
    return gdk_x11_display_error_trap_pop(gdk);
}

}

struct GlobalShortcutPlugin::FilterData {
    App* app;
    const RegisteredShortcuts* registered;
    HeldShortcutKeys keys {};
};

namespace {

GdkFilterReturn on_x_event(GdkXEvent* raw, GdkEvent*, gpointer data)
{
    auto* xev = static_cast<XEvent*>(raw);
    if (xev->type != KeyPress && xev->type != KeyRelease)
        return GDK_FILTER_CONTINUE;
    auto* self = static_cast<GlobalShortcutPlugin::FilterData*>(data);
    unsigned code = xev->xkey.keycode;
    std::vector<ShortcutFired> fired;
    bool ours = false;
    if (xev->type == KeyRelease) {
        ours = self->keys.release(*self->registered, code, fired);
    } else {
        unsigned long sym = XkbKeycodeToKeysym(xev->xkey.display, static_cast<KeyCode>(code), 0, 0);
        ours = self->keys.press(*self->registered, code, sym, xev->xkey.state & k_relevant, fired);
    }
    for (const auto& f : fired)
        (void)self->app->emit("global-shortcut://event", { { "shortcut", f.shortcut }, { "id", f.id }, { "state", f.state } });
    return ours ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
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
        unsigned long sym = part == "+" ? XK_plus : key(part);
        if (!sym)
            return fail("unknown key " + part);
        a.keysym = sym;
        have_key = true;
    }
    if (!have_key)
        return fail("no key");
    return a;
}

GlobalShortcutPlugin::GlobalShortcutPlugin() = default;

GlobalShortcutPlugin::~GlobalShortcutPlugin()
{
    if (m_filter_installed)
        gdk_window_remove_filter(gdk_get_default_root_window(), on_x_event, m_filter.get());
    if (x_display())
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
        return {};  // registering again (a reloaded page) keeps the one grab
    Display* dpy = x_display();
    if (!dpy)
        return base::err("global shortcuts need an X11 display (start the program with GDK_BACKEND=x11)");
    if (XKeysymToKeycode(dpy, a.keysym) == 0)
        return base::err("invalid shortcut " + text + ": the keyboard has no such key");
    if (!m_filter_installed) {
        // Held keys repeat their press only, not press and release pairs, so a held key is seen
        // as down until its one release.
        Bool detectable = False;
        XkbSetDetectableAutoRepeat(dpy, True, &detectable);
        if (!detectable)
            base::log::warn(k_target, "the X server cannot report held keys without releases; a held shortcut repeats");
        m_filter = std::make_shared<FilterData>(FilterData { m_app, &m_registered });
        gdk_window_add_filter(gdk_get_default_root_window(), on_x_event, m_filter.get());
        m_filter_installed = true;
    }
    bool shared = std::any_of(m_registered.begin(), m_registered.end(), [&](const auto& e) { return e.second.first == a; });
    if (!shared) {
        if (int error = grab(a, true); error != 0) {
            grab(a, false);
            return base::err("the shortcut " + text + " is already in use by another program (X error " + std::to_string(error) + ")");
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
    bool still_used = std::any_of(m_registered.begin(), m_registered.end(), [&](const auto& e) { return e.second.first == a; });
    if (!still_used && x_display())
        grab(a, false);
}

bool GlobalShortcutPlugin::handle(App&, const std::string& command, Invoke& call, const CommandScope&)
{
    PluginArgs args("plugin:global-shortcut|" + command, call.payload);
    auto& r = call.responder;
    if (command != "register" && command != "unregister" && command != "is_registered")
        return false;
    auto text = args.text("shortcut");
    if (!text.ok())
        return r.reject(text.error()), true;
    if (command == "register") {
        auto done = register_shortcut(*text);
        return done.ok() ? r.resolve(nullptr) : r.reject(done.error()), true;
    }
    if (command == "unregister") {
        unregister_shortcut(*text);
        return r.resolve(nullptr), true;
    }
    r.resolve(m_registered.count(*text) > 0);
    return true;
}

}
