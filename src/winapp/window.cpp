/*
 * Shows the first window the app lists, or logs an error and returns when the list is empty and
 * has no front element.
 */
#include "winapp/window.h"

#include "base/log.h"
#include "framework/app.h"
#include "framework/window.h"

namespace winapp::window {

void bring_window_to_focus(framework::App& app, const std::vector<std::string>&, const std::string&)
{
    auto windows = app.windows();
    if (windows.empty()) {
        base::log::error("halvorn_lib::winapp::window", "Sorry, no window found");
        return;
    }
    windows.front()->show();
}

}
