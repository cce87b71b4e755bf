// The program's compiled-in front end.
#pragma once

#include "framework/assets.h"

namespace context {

// The table generated from frontend/dist at build time (defined by the generated source that only
// the program links).
const framework::AssetTable& embedded_assets();

}
