// Text forms of entry names: zip names are UTF-8 when general-purpose bit 11 is set, otherwise
// code page 437 (the zip standard's default). Thread-safety: pure functions.
#pragma once

#include <string>
#include <string_view>

namespace zip {

// Decodes code page 437 bytes (ASCII in the lower half) into UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

}
