// Unicode White_Space: the one set of blanks that the readers of winget's output, the version
// reader and the page's file commands trim.
//
// Text is UTF-8; a byte that is not part of a well-formed character is not white space.
//
// Thread-safety: pure functions.
#pragma once

#include <string_view>

namespace base {

// Whether `cp` has the White_Space property (tab to carriage return, space, next line, no-break
// space, ogham space mark, the spaces from en quad to hair space, line and paragraph separators,
// narrow no-break space, medium mathematical space, ideographic space).
bool is_white_space(char32_t cp);

// `text` without white space at both ends.
std::string_view trim_white_space(std::string_view text);

}
