// winget::cells: UTF-8 decoding and terminal display widths, as winget lays out its tables.
//
// winget pads its table columns to a width counted in display cells: an East Asian wide or
// fullwidth character takes two cells, a combining mark none, everything else one. The table
// parsers and the stand-in winget both measure text with these functions so that a column start
// means the same thing on both sides. Plain functions on base/'s UTF-8 and White_Space: the
// stand-in program compiles this file with base/utf8.cpp, and nothing else of the program.
//
// Thread-safety: all functions are pure.
#pragma once

#include "base/white_space.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace winget::cells {

// Decodes the code point starting at byte `pos` and advances `pos` past it. A malformed or
// truncated sequence yields U+FFFD and advances by one byte (each such byte takes a cell of its
// own), so decoding never stops early and never reads past the end.
char32_t decode(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `cp` to `out`.
void encode(char32_t cp, std::string& out);

// Display cells of one code point: 0 for combining marks and zero-width characters, 2 for East
// Asian wide and fullwidth characters (CJK, Hangul, fullwidth forms, most emoji), else 1. Control
// characters count one cell so that a stray carriage return keeps its place in a line.
int width(char32_t cp);

// Sum of the display cells of a UTF-8 text.
std::size_t text_width(std::string_view text);

// Unicode White_Space (what winget's output and the show report use as blanks).
using base::is_white_space;

// `text` without Unicode white space at both ends.
inline std::string_view trim(std::string_view text) { return base::trim_white_space(text); }

}
