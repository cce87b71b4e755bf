// Appending code points as UTF-8.
#pragma once

#include <string>

namespace base {

// Appends `cp` (a Unicode scalar value; callers replace surrogates first) in UTF-8.
void append_utf8(std::string& out, char32_t cp);

}
