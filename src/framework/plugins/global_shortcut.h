// The global-shortcut plug-in: system-wide key combinations the page registers by text
// ("Control+`", "CmdOrCtrl+Shift+K", "Alt+F4"). Each press and each release of a registered
// combination reaches every web view as the event "global-shortcut://event" with the payload
// {"shortcut": <text as registered>, "id": <number>, "state": "Pressed" | "Released"}.
//
// On X11 the combination is grabbed on the root window (XGrabKey, once for each state of
// NumLock and CapsLock, so those locks do not stop it) and read through a GDK event filter.
// Other displays answer an error on register. Main thread only.
#pragma once

#include "base/result.h"
#include "framework/plugin.h"
#include "platform/key_grab.h"

#include <map>
#include <memory>
#include <string>

namespace framework::plugins {

// A parsed combination: X11 modifier mask (ShiftMask, ControlMask, Mod1Mask for Alt, Mod4Mask for
// Super) and the key's X keysym.
struct Accelerator {
    unsigned modifiers = 0;
    unsigned long keysym = 0;
    bool operator==(const Accelerator&) const = default;
};

// Errors: "invalid shortcut <text>: <reason>" for an empty text, an unknown modifier or key,
// or not exactly one key.
base::Result<Accelerator> parse_accelerator(std::string_view text);

class GlobalShortcutPlugin final : public Plugin {
public:
    GlobalShortcutPlugin();
    ~GlobalShortcutPlugin() override;
    std::string_view name() const override { return "global-shortcut"; }
    base::Result<void> start(App&) override;
    std::span<const PluginCommand> commands() const override;

    struct FilterData;

private:
    void make_commands();
    base::Result<void> register_shortcut(const std::string& text);
    void unregister_shortcut(const std::string& text);

    App* m_app = nullptr;
    bool m_filter_installed = false;
    platform::keys::KeyGrab m_grab;
    std::shared_ptr<FilterData> m_filter;
    // Registered text → its combination and number.
    std::map<std::string, std::pair<Accelerator, int>> m_registered;
    int m_next_id = 1;
    std::vector<PluginCommand> m_commands;
};

}
