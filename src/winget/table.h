// winget::table: the reader of winget's tables, shared by the search, the installed list and the
// show report's list of several matches.
//
// winget prints a table as a line of column titles, a line of dashes, then one line per package
// whose cells start at the titles' starts; a cell that does not fit its column is cut and ends
// with "…". Titles are winget's translations (winget::vocabulary) and may hold a space.
//
// Column starts and line positions are counted in display cells (a CJK character takes two),
// because that is how winget pads its columns; text is only ever cut between whole code points.
//
// Thread-safety: every function is reentrant and shares nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace winget::table {

// Column starts of a table's title line in display cells; -1 for a title the line lacks.
struct TableColumns {
    long name = -1;
    long id = -1;
    long version = -1;
    long source = -1;
    // The start of every title on the line, known or not, in ascending order.
    std::vector<long> starts;

    // The start of the title after the one at `start`; -1 when it is the last.
    long next_start(long start) const;
};

// One line of a table, addressed by display cell. Cutting at a cell inside a wide character puts
// that character on the right-hand side, so no UTF-8 sequence is ever split.
class TableLine {
public:
    explicit TableLine(std::string_view line);

    std::string_view text() const { return m_text; }
    // The line's width in display cells.
    std::size_t width() const { return m_ascii ? m_text.size() : m_cell_byte.size(); }
    // True when the character covering `cell` is a plain space (U+0020); false past the end.
    bool is_space_at(std::size_t cell) const;
    // The characters that begin before `cell`, and the ones from `cell` on (a wide character
    // covering `cell` belongs to the latter).
    std::string_view before(std::size_t cell) const { return m_text.substr(0, byte_at(cell)); }
    std::string_view from(std::size_t cell) const { return m_text.substr(byte_at(cell)); }
    // The characters from `first` up to `end` (to the line's end when `end` is negative).
    std::string_view between(std::size_t first, long end) const;

private:
    std::size_t byte_at(std::size_t cell) const;

    std::string_view m_text;
    bool m_ascii = true;
    // For every display cell, the byte offset of the character covering it (non-ASCII lines only).
    std::vector<std::uint32_t> m_cell_byte;
};

// The first white-space-delimited word of `text`; empty when it holds none.
std::string_view first_word(std::string_view text);

// True when the row stands at its titles for each of `columns` that starts inside the row: the
// cell right before the column's start is a blank. A row cut or padded differently from its
// titles (older winget builds counted a wide character as one cell) does not.
bool lines_up(const TableLine& line, std::initializer_list<long> columns);

// The cell of the column starting at `start`: from there to the next title's start, trimmed.
// Ids and versions that hold a space stay whole.
std::string_view cell(const TableLine& line, const TableColumns& columns, long start);

// The columns of a title line: every title start, and the starts of the known titles in any
// of winget's languages (the first occurrence of each). An unknown title is a boundary only.
TableColumns read_titles(std::string_view title_line);

// Walks winget's output as a table: drops everything before the first title of the first
// column, takes the line before the first line holding "---" as the title line, and calls `row`
// for every later line when the titles hold an id column past the first cell, but for the
// messages winget prints under a table (its note that the list was cut, the counts of upgrades,
// of versions it could not determine and of pins, in any of its languages). Output without a
// "---" line or without an id column calls nothing.
void walk_table(std::string_view output, const std::function<void(const TableLine&, const TableColumns&)>& row);

}
