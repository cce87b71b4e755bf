/*
 * Checks that shortcut texts become an X11 modifier mask and keysym, and that texts which name no
 * single key are refused with an error. Each good text is compared as a whole Accelerator, so a
 * stray modifier fails too.
 */
#include "framework/plugins/global_shortcut.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

namespace {

using framework::plugins::Accelerator;
using framework::plugins::parse_accelerator;

TEST(GlobalShortcut, ParsesTheFrontEndsAcceleratorTexts)
{
    struct Case {
        const char* text;
        unsigned modifiers;
        unsigned long keysym;
    };
    // Letters give the lowercase keysym even with Shift, as Shift+K gives XK_k. In "Shift++" the
    // last plus is the key itself.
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
    for (const char* bad : { "", "  ", "Control+", "Control", "Hyper+A", "Control+Nope", "Control+A+B", "F25", "Control++A" }) {
        auto a = parse_accelerator(bad);
        ASSERT_FALSE(a.ok()) << bad;
        // rfind from position 0 finds the prefix only at the very start of the error.
        EXPECT_EQ(a.error().rfind("invalid shortcut ", 0), 0u) << a.error();
    }
}

}
