/*
 * Hands out the site address compiled in, with a default when none is defined.
 */
#include "context/product_site.h"

#ifndef HALVORN_PRODUCT_SITE
#define HALVORN_PRODUCT_SITE "https://halvorn-kav.example.com"
#endif

namespace context {

std::string_view product_site() { return HALVORN_PRODUCT_SITE; }

}
