/*
 * Tests two parts of global shortcuts without an X server: turning an accelerator text into a
 * modifier mask and keysym, and turning raw key events into Pressed and Released notices. The
 * second part keeps state between events, since a held key sends many presses but may fire only
 * once. Each case therefore feeds its events in order to one object and compares both the answer
 * to every event and the full list of notices.
 */
#include "framework/plugins/global_shortcut.h"
#include "framework/plugins/global_shortcut_keys.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

namespace framework::plugins {

// GoogleTest finds this through the argument's namespace, so it must stand beside ShortcutFired;
// it makes failed comparisons readable.
void PrintTo(const ShortcutFired& f, std::ostream* os) { *os << f.shortcut << " #" << f.id << " " << f.state; }

}

namespace {

using framework::plugins::Accelerator;
using framework::plugins::HeldShortcutKeys;
using framework::plugins::parse_accelerator;
using framework::plugins::RegisteredShortcuts;
using framework::plugins::ShortcutFired;

TEST(GlobalShortcut, ParsesTheFrontEndsAcceleratorTexts)
{
    struct Case {
        const char* text;
        unsigned modifiers;
        unsigned long keysym;
    };
    // Case and spaces around the plus do not matter. Shift+K still gives the lower-case XK_k
    // because Shift is carried by the mask, and in Shift++ the last plus is the key itself.
    const Case good[] = {
        { "Control+`", ControlMask, XK_grave },
        { "Ctrl+Backquote", ControlMask, XK_grave },
        { "CommandOrControl+Shift+K", ControlMask | ShiftMask, XK_k },
        { "CmdOrCtrl+k", ControlMask, XK_k },
        { "Alt+F4", Mod1Mask, XK_F4 },
        { "Super+Space", Mod4Mask, XK_space },
        { "Control+Digit1", ControlMask, XK_1 },
        { "control + keya", ControlMask, XK_a },
        { "Shift++", ShiftMask, XK_plus },
        { "F12", 0, XK_F12 },
    };
    for (const auto& c : good) {
        auto a = parse_accelerator(c.text);
        ASSERT_TRUE(a.ok()) << c.text << ": " << a.error();
        EXPECT_EQ(*a, (Accelerator { c.modifiers, c.keysym })) << c.text;
    }
    // Exactly one key is required: Control has none and Control+A+B has two. F12 is accepted
    // above, but F25 is refused.
    for (const char* bad :
        { "", "  ", "Control+", "Control", "Hyper+A", "Control+Nope", "Control+A+B", "F25", "Control++A" }) {
        auto a = parse_accelerator(bad);
        ASSERT_FALSE(a.ok()) << bad;
        EXPECT_EQ(a.error().rfind("invalid shortcut ", 0), 0u) << a.error();
    }
}

// Key events as the X server sends them for a held key with detectable auto-repeat: the press,
// repeated presses and no release until the key is let go.
TEST(GlobalShortcut, FiresOncePerPressHoweverLongTheKeyIsHeld)
{
    constexpr unsigned grave = 49, other = 38;
    const RegisteredShortcuts toggle { { "Control+`", { { ControlMask, XK_grave }, 1 } } };
    // Two texts for one combination, with ids 1 and 2; a single keystroke has to notify both.
    const RegisteredShortcuts twice { { "Control+`", { { ControlMask, XK_grave }, 1 } },
        { "Ctrl+Backquote", { { ControlMask, XK_grave }, 2 } } };
    struct Event {
        bool press;
        unsigned code;
        unsigned long sym;
        unsigned mods;
        // The expected return value: whether the event belongs to a shortcut, which is true for
        // repeats as well although they fire nothing.
        bool ours;
    };
    auto press = [](unsigned code, unsigned long sym, unsigned mods, bool ours = true) {
        return Event { true, code, sym, mods, ours };
    };
    // A release is recognised by its key code alone, so keysym and modifiers are left at 0.
    auto release = [](unsigned code, bool ours = true) { return Event { false, code, 0, 0, ours }; };
    const ShortcutFired pressed { "Control+`", 1, "Pressed" }, released { "Control+`", 1, "Released" };
    struct Case {
        const char* what;
        // Held by reference, so toggle and twice must outlive the table.
        const RegisteredShortcuts& registered;
        std::vector<Event> events;
        std::vector<ShortcutFired> fired;
    };
    // When Control is let go first, the repeats arrive with modifiers 0 yet stay ours, because the
    // key went down as a shortcut; without Control from the start, the same events are not ours
    // and fire nothing.
    const Case cases[] = {
        { "a keystroke", toggle, { press(grave, XK_grave, ControlMask), release(grave) }, { pressed, released } },
        { "held with repeats", toggle,
            { press(grave, XK_grave, ControlMask), press(grave, XK_grave, ControlMask),
                press(grave, XK_grave, ControlMask), press(grave, XK_grave, ControlMask), release(grave) },
            { pressed, released } },
        { "Control let go first, the key still repeating", toggle,
            { press(grave, XK_grave, ControlMask), press(grave, XK_grave, 0), press(grave, XK_grave, 0),
                release(grave) },
            { pressed, released } },
        { "two keystrokes", toggle,
            { press(grave, XK_grave, ControlMask), press(grave, XK_grave, ControlMask), release(grave),
                press(grave, XK_grave, ControlMask), release(grave) },
            { pressed, released, pressed, released } },
        { "without Control", toggle,
            { press(grave, XK_grave, 0, false), press(grave, XK_grave, 0, false), release(grave, false) }, {} },
        { "another key while held", toggle,
            { press(grave, XK_grave, ControlMask), press(other, XK_a, ControlMask, false), release(other, false),
                release(grave) },
            { pressed, released } },
        { "two registrations of one combination", twice,
            { press(grave, XK_grave, ControlMask), press(grave, XK_grave, ControlMask), release(grave) },
            { pressed, { "Ctrl+Backquote", 2, "Pressed" }, released, { "Ctrl+Backquote", 2, "Released" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so a key held in one cannot affect the next.
        HeldShortcutKeys keys;
        std::vector<ShortcutFired> fired;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const auto& e = c.events[i];
            bool ours = e.press ? keys.press(c.registered, e.code, e.sym, e.mods, fired)
                                : keys.release(c.registered, e.code, fired);
            EXPECT_EQ(ours, e.ours) << "event " << i;
        }
        // Notices pile up over the whole case, so this also checks their order and that repeats
        // added none.
        EXPECT_EQ(fired, c.fired);
    }
}

}
