// Addresses of the maker's sites, fixed when the program is built (CMake cache variables
// HALVORN_PRODUCT_SITE and HALVORN_AUTHOR_SITE).
#pragma once

#include <string_view>

namespace context {

// The product site's root, without a trailing "/": the only site the front end's HTTP fetch may
// reach (notice text, version file, new build).
std::string_view product_site();

}
