// The program's plug-ins: which ones it registers, with their settings, in their start order.
#pragma once

#include "framework/plugin.h"

#include <memory>
#include <vector>

namespace lib {

// The registered plug-ins in their start order; they come after the framework's built-in
// namespaces, and with those they are every namespace the page may call.
std::vector<std::unique_ptr<framework::Plugin>> registered_plugins();

}
