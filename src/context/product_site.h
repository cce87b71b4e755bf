// The address of the maker's product site, fixed when the program is built (CMake cache variable
// HALVORN_PRODUCT_SITE, which the front end's build receives too).
#pragma once

#include <string_view>

namespace context {

// The product site's root, without a trailing "/": the only site the front end's HTTP fetch may
// reach (notice text, version file, new build).
std::string_view product_site();

}
