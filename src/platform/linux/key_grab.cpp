/*
 * Grabs global key combinations on the X11 root window and passes key events to a handler.
 * modifier_bit and key_symbol turn the words of a combination into X values, has_key checks that
 * the keyboard can produce the symbol, and grab asks the server for it. Events arrive through a
 * GDK filter that listen installs and the destructor removes. The calls that talk to X need an X11
 * display, so available() has to be true first.
 */
#include "platform/key_grab.h"

#include "base/ascii.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace platform::keys {

namespace {

// NumLock (Mod2) and CapsLock (Lock) are states, not part of a combination.
constexpr unsigned k_lock_masks[] = { 0, LockMask, Mod2Mask, LockMask | Mod2Mask };
// State bits outside this mask are dropped from events. Ctrl with NumLock on gives a state of
// 0x14, and masking with 0x4d leaves 0x04, which is plain ControlMask.
constexpr unsigned k_relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

// Gives null when GDK has no display or runs on another backend such as Wayland.
Display* x_display()
{
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

// GDK calls this with the handler stored in Listening as its data. When the handler returns true
// the event is removed and GDK does not process it further; other event types pass through
// untouched.
GdkFilterReturn on_x_event(GdkXEvent* raw, GdkEvent*, gpointer data)
{
    auto* xev = static_cast<XEvent*>(raw);
    if (xev->type != KeyPress && xev->type != KeyRelease)
        return GDK_FILTER_CONTINUE;
    auto& handler = *static_cast<KeyGrab::Handler*>(data);
    KeyEvent event;
    event.press = xev->type == KeyPress;
    event.code = xev->xkey.keycode;
    // Symbol and modifiers are filled in only for a press, so a release has to be matched to its
    // press by key code.
    if (event.press) {
        // Group 0 and level 0 give the unshifted symbol of the first layout. Shift+A thus arrives
        // as XK_a plus ShiftMask, the same form that key_symbol and modifier_bit produce.
        event.symbol = XkbKeycodeToKeysym(xev->xkey.display, static_cast<KeyCode>(event.code), 0, 0);
        event.modifiers = xev->xkey.state & k_relevant;
    }
    return handler(event) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

}

// Names are compared exactly, so the caller passes them in lower case. An unknown name gives 0,
// which no listed modifier has.
unsigned modifier_bit(std::string_view name)
{
    static const std::pair<const char*, unsigned> k_mods[] = {
        { "control", ControlMask },
        { "ctrl", ControlMask },
        { "cmdorctrl", ControlMask },
        { "commandorcontrol", ControlMask },
        { "cmdorcontrol", ControlMask },
        { "commandorctrl", ControlMask },
        { "shift", ShiftMask },
        { "alt", Mod1Mask },
        { "option", Mod1Mask },
        { "altgr", Mod1Mask },
        { "super", Mod4Mask },
        { "meta", Mod4Mask },
        { "cmd", Mod4Mask },
        { "command", Mod4Mask },
    };
    for (const auto& [n, m] : k_mods)
        if (name == n)
            return m;
    return 0;
}

// Accepts a single character, a code such as KeyA or Digit5, a function key or a key name, in
// either letter case. The result is 0 when nothing matches. Case does not imply Shift: "A" and "a"
// both give XK_a.
unsigned long key_symbol(std::string_view raw)
{
    if (raw == "+")
        return XK_plus;
    if (raw.size() == 1) {
        unsigned char c = static_cast<unsigned char>(base::ascii::to_lower(raw[0]));
        if (c >= 'a' && c <= 'z')
            return XK_a + (c - 'a');
        if (c >= '0' && c <= '9')
            return XK_0 + (c - '0');
        static const std::pair<char, unsigned long> k_punct[] = { { '`', XK_grave }, { '-', XK_minus },
            { '=', XK_equal }, { '[', XK_bracketleft }, { ']', XK_bracketright }, { '\\', XK_backslash },
            { ';', XK_semicolon }, { '\'', XK_apostrophe }, { ',', XK_comma }, { '.', XK_period }, { '/', XK_slash } };
        for (const auto& [ch, sym] : k_punct)
            if (c == static_cast<unsigned char>(ch))
                return sym;
        return 0;
    }
    // The names below are compared in lower case, so new table entries must be lower case too.
    std::string name = base::ascii::to_lower(raw);
    if (name.size() == 4 && name.compare(0, 3, "key") == 0 && name[3] >= 'a' && name[3] <= 'z')
        return XK_a + (name[3] - 'a');
    if (name.size() == 6 && name.compare(0, 5, "digit") == 0 && std::isdigit(static_cast<unsigned char>(name[5])))
        return XK_0 + (name[5] - '0');
    // The limit of three characters keeps the number passed to stoi small. "F12" gives n = 12 and
    // XK_F1 + 11, which is XK_F12, while "f0" and "f25" give 0.
    if (name.size() >= 2 && name[0] == 'f' && std::all_of(name.begin() + 1, name.end(), ::isdigit)
        && name.size() <= 3) {
        int n = std::stoi(name.substr(1));
        if (n >= 1 && n <= 24)
            return XK_F1 + (n - 1);
        return 0;
    }
    static const std::pair<const char*, unsigned long> k_named[] = { { "backquote", XK_grave }, { "minus", XK_minus },
        { "equal", XK_equal }, { "bracketleft", XK_bracketleft }, { "bracketright", XK_bracketright },
        { "backslash", XK_backslash }, { "semicolon", XK_semicolon }, { "quote", XK_apostrophe }, { "comma", XK_comma },
        { "period", XK_period }, { "slash", XK_slash }, { "space", XK_space }, { "enter", XK_Return },
        { "return", XK_Return }, { "tab", XK_Tab }, { "escape", XK_Escape }, { "esc", XK_Escape },
        { "backspace", XK_BackSpace }, { "delete", XK_Delete }, { "insert", XK_Insert }, { "home", XK_Home },
        { "end", XK_End }, { "pageup", XK_Page_Up }, { "pagedown", XK_Page_Down }, { "up", XK_Up },
        { "arrowup", XK_Up }, { "down", XK_Down }, { "arrowdown", XK_Down }, { "left", XK_Left },
        { "arrowleft", XK_Left }, { "right", XK_Right }, { "arrowright", XK_Right }, { "printscreen", XK_Print },
        { "pause", XK_Pause } };
    for (const auto& [n, sym] : k_named)
        if (name == n)
            return sym;
    return 0;
}

unsigned relevant_modifiers() { return k_relevant; }

// Lives on the heap so that the address of the handler, which GDK keeps as filter data, stays the
// same while the filter is installed.
struct KeyGrab::Listening {
    Handler handler;
};

KeyGrab::~KeyGrab()
{
    if (m_listening) {
        // GDK finds a filter by function and data together, so both must equal those given in
        // listen. The filter has to go before the delete, or a later event would reach a freed
        // handler.
        gdk_window_remove_filter(gdk_get_default_root_window(), on_x_event, &m_listening->handler);
        delete m_listening;
    }
}

bool KeyGrab::available() { return x_display() != nullptr; }

// Keycode 0 means that no key of the current keyboard mapping produces the symbol.
bool KeyGrab::has_key(unsigned long symbol) { return XKeysymToKeycode(x_display(), symbol) != 0; }

bool KeyGrab::listen(Handler handler)
{
    // A repeated call keeps the first handler and drops the new one.
    if (m_listening)
        return true;
    // Held keys repeat their press only, not press and release pairs, so a held key is seen
    // as down until its one release.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(x_display(), True, &detectable);
    m_listening = new Listening { std::move(handler) };
    gdk_window_add_filter(gdk_get_default_root_window(), on_x_event, &m_listening->handler);
    // Reports whether the server supports detectable auto-repeat; the filter is installed either
    // way.
    return detectable;
}

// The symbol must have passed has_key: a keycode of 0 is AnyKey to X and would address every key.
// Returns 0 on success, otherwise an X error code, such as BadAccess when another client already
// holds the combination.
int KeyGrab::grab(unsigned modifiers, unsigned long symbol, bool on)
{
    Display* dpy = x_display();
    GdkDisplay* gdk = gdk_display_get_default();
    KeyCode code = XKeysymToKeycode(dpy, symbol);
    ::Window root = DefaultRootWindow(dpy);
    gdk_x11_display_error_trap_push(gdk);
    // X matches the modifier state of a grab exactly, so each combination is taken four times,
    // once for each state of the two locks. Otherwise Ctrl+A would stop working while NumLock is
    // on.
    for (unsigned extra : k_lock_masks) {
        if (on)
            XGrabKey(dpy, code, modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(dpy, code, modifiers | extra, root);
    }
    // Grab errors come back asynchronously. XSync waits until the server has handled the requests,
    // so that their errors arrive while the trap is still in place.
    XSync(dpy, False);
    return gdk_x11_display_error_trap_pop(gdk);
}

}
