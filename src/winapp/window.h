// winapp::window: the second-instance handler.
#pragma once

#include <string>
#include <vector>

namespace framework {
class App;
}

namespace winapp::window {

// Shows the application's window when it is hidden; a visible window is left exactly as it is.
// The second start's arguments and working folder are not read. Failures are logged only.
void bring_window_to_focus(framework::App&, const std::vector<std::string>& args, const std::string& cwd);

}
