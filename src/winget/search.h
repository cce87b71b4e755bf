// winget::search: the catalogue search and the reader of winget's result tables.
//
// winget prints its results as a table: a header line of column titles, a line of dashes, then
// one line per package whose fields start at the header's column starts. The reader below is the
// program's one way of reading such tables; the installed list (winget::list) uses it as well.
//
// Column starts and line positions are counted in display cells (a CJK character takes two),
// because that is how winget pads its columns; text is only ever cut between whole code points.
//
// Thread-safety: every function is reentrant and shares nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace winget::search {

// One row of a catalogue search. `source` is never empty ("winget" when the table has none).
struct SearchItem {
    std::string name;
    std::string id;
    std::string version;
    std::string source;

    bool operator==(const SearchItem&) const = default;
};

// Column starts of a table header in display cells; -1 for a title the header lacks.
struct TableColumns {
    long id = -1;
    long version = -1;
    long source = -1;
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

private:
    std::size_t byte_at(std::size_t cell) const;

    std::string_view m_text;
    bool m_ascii = true;
    // For every display cell, the byte offset of the character covering it (non-ASCII lines only).
    std::vector<std::uint32_t> m_cell_byte;
};

// The first white-space-delimited word of `text`; empty when it holds none.
std::string_view first_word(std::string_view text);

// Walks winget's output as a table: drops everything before the first column title ("Name", or
// "SearchName" when winget prints its untranslated titles), takes the line before the first line
// holding "---" as the header, finds the columns "Id", "Version" and (when `want_source`)
// "Source" (each with the "Search" prefix when the header holds "SearchId"), and calls `row` for
// every later line on which Id and Version can be read. Output without a "---" line or without
// the titles calls nothing.
void walk_table(std::string_view output, bool want_source,
    const std::function<void(const TableLine&, const TableColumns&)>& row);

// Cuts winget search output into rows, in table order. Never fails: unreadable output gives an
// empty list and malformed rows give records with empty or shifted fields.
std::vector<SearchItem> parse_search_table(std::string_view output);

// Compact JSON array of {"name","id","version","source"} objects; "[]" when empty.
std::string to_json(const std::vector<SearchItem>&);

// The argument list for a search. A name that begins with "-" would be taken by winget as an
// option, so it is passed as the value of "--query" instead; any other name is passed as is.
std::vector<std::string> search_arguments(const std::string& name, const std::string& source);

}
