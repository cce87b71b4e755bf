#include "framework/plugins/global_shortcut_keys.h"

#include <algorithm>

namespace framework::plugins {

bool HeldShortcutKeys::press(const RegisteredShortcuts& registered, unsigned keycode, unsigned long keysym,
    unsigned modifiers, std::vector<ShortcutFired>& fired)
{
    // The key is down already: this is the server repeating it.
    if (m_held.count(keycode))
        return true;
    bool matched = false;
    for (const auto& [text, entry] : registered) {
        if (entry.first.modifiers != modifiers || entry.first.keysym != keysym)
            continue;
        matched = true;
        auto& list = m_held[keycode];
        if (std::find(list.begin(), list.end(), text) == list.end())
            list.push_back(text);
        fired.push_back({ text, entry.second, "Pressed" });
    }
    return matched;
}

bool HeldShortcutKeys::release(const RegisteredShortcuts& registered, unsigned keycode,
    std::vector<ShortcutFired>& fired)
{
    auto held = m_held.find(keycode);
    if (held == m_held.end())
        return false;
    for (const auto& text : held->second)
        if (auto it = registered.find(text); it != registered.end())
            fired.push_back({ text, it->second.second, "Released" });
    m_held.erase(held);
    return true;
}

}
