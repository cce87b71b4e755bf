// The permission set the program's front end holds over the framework's plug-ins.
#pragma once

#include "framework/permission_set.h"

namespace context {

// The front end's grants; no grant lets remote content call anything.
framework::PermissionSet front_end_permissions();

}
