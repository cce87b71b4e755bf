// The program's application context: its identity, main window, package information, default
// icon, permission set and asset table, in the framework's terms.
#pragma once

#include "framework/config.h"

namespace context {

// The program's context. Only the program links the asset table it refers to.
framework::Context app_context();

// The context without assets, for tests of everything but the asset protocol.
framework::Context app_context_without_assets();

}
