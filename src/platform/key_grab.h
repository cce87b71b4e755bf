// System-wide key combinations: the names of keys and modifiers, and a grab of combinations on
// the whole display that reports their presses and releases.
//
// On Linux the values are X11's (modifier masks, keysyms) and the grab needs an X11 display
// (GDK_BACKEND=x11 under Wayland). Main thread only: the grab reads events from GTK's loop.
#pragma once

#include <functional>
#include <string_view>

namespace platform::keys {

// The modifier bit of a modifier name in lower case ("control", "ctrl", "cmdorctrl", "shift",
// "alt", "option", "super", "meta", "cmd", ...), or 0 when it names no modifier.
unsigned modifier_bit(std::string_view lower_name);

// The key symbol of a key as shortcut texts name it, in any case: one letter, digit or punctuation
// mark, "+", "KeyA", "Digit1", "F1" to "F24", "Space", "Enter", "Escape", "ArrowUp", ... 0 when
// it names no key.
unsigned long key_symbol(std::string_view name);

// The modifier bits that make part of a combination; lock states (NumLock, CapsLock) do not.
unsigned relevant_modifiers();

struct KeyEvent {
    bool press = true;        // false: a release
    unsigned code = 0;        // the keyboard's key code
    unsigned long symbol = 0; // the key's unshifted symbol (presses only)
    unsigned modifiers = 0;   // the relevant modifiers held (presses only)
};

// A grab of key combinations on the display's root window. Each combination is grabbed in every
// lock state, so NumLock and CapsLock do not stop it.
class KeyGrab {
public:
    // Answers true when the event belongs to a grabbed combination (it is then not passed on).
    using Handler = std::function<bool(const KeyEvent&)>;

    KeyGrab() = default;
    ~KeyGrab();
    KeyGrab(const KeyGrab&) = delete;
    KeyGrab& operator=(const KeyGrab&) = delete;

    // Whether the display can grab keys at all (an X11 display).
    static bool available();
    // Whether the keyboard has a key for `symbol`.
    static bool has_key(unsigned long symbol);

    // Starts passing key events to `handler` (once; later calls do nothing). Answers false when
    // the display cannot report held keys without a release for each repeat.
    bool listen(Handler handler);
    // Grabs (on) or releases a combination. Answers the display's error code, 0 when it worked.
    static int grab(unsigned modifiers, unsigned long symbol, bool on);

private:
    struct Listening;
    Listening* m_listening = nullptr;
};

}
