#include "winget/table.h"

#include "winget/cell_width.h"
#include "winget/vocabulary.h"

#include <algorithm>
#include <array>

namespace winget::table {

namespace {

// Drops what winget prints before its table (progress spinners, source update notes): the text
// starts at the earliest first-column title in any language. When winget prints its
// untranslated titles ("SearchName SearchId ..."), "Name" lies six bytes into the first title;
// "SearchName" is a title of its own, so the cut lands at its start and the columns found in the
// title line stay where the rows have them.
std::string_view cut_before_titles(std::string_view output)
{
    std::size_t best = std::string_view::npos;
    for (const vocabulary::Title& title : vocabulary::titles()) {
        if (title.column != vocabulary::Column::Name)
            continue;
        // Only the text before the best cut so far can hold an earlier one.
        std::string_view scope = best == std::string_view::npos ? output
                                                                : output.substr(0, best + title.text.size() - 1);
        std::size_t at = scope.find(title.text);
        if (at != std::string_view::npos && (best == std::string_view::npos || at < best))
            best = at;
    }
    return best == std::string_view::npos ? output : output.substr(best);
}

// The known title that begins at the start of `rest` and ends at a blank or the line's end; the
// longest one wins ("장치 ID" over "ID"). Null when none does.
const vocabulary::Title* title_at(std::string_view rest)
{
    const vocabulary::Title* found = nullptr;
    for (const vocabulary::Title& title : vocabulary::titles()) {
        if (!rest.starts_with(title.text))
            continue;
        if (rest.size() > title.text.size() && rest[title.text.size()] != ' ')
            continue;
        if (!found || title.text.size() > found->text.size())
            found = &title;
    }
    return found;
}

long* column_field(TableColumns& columns, vocabulary::Column column)
{
    switch (column) {
    case vocabulary::Column::Name:
        return &columns.name;
    case vocabulary::Column::Id:
        return &columns.id;
    case vocabulary::Column::Version:
        return &columns.version;
    case vocabulary::Column::Source:
        return &columns.source;
    default:
        return nullptr;
    }
}

}

long TableColumns::next_start(long start) const
{
    auto it = std::upper_bound(starts.begin(), starts.end(), start);
    return it == starts.end() ? -1 : *it;
}

TableLine::TableLine(std::string_view line)
    : m_text(line)
{
    m_ascii = std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (m_ascii)
        return;
    m_cell_byte.reserve(line.size());
    for (std::size_t pos = 0; pos < line.size();) {
        std::size_t start = pos;
        int cells_taken = cells::width(cells::decode(line, pos));
        for (int i = 0; i < cells_taken; ++i)
            m_cell_byte.push_back(static_cast<std::uint32_t>(start));
    }
}

std::size_t TableLine::byte_at(std::size_t cell) const
{
    if (cell >= width())
        return m_text.size();
    return m_ascii ? cell : m_cell_byte[cell];
}

bool TableLine::is_space_at(std::size_t cell) const { return cell < width() && m_text[byte_at(cell)] == ' '; }

std::string_view TableLine::between(std::size_t first, long end) const
{
    std::size_t begin = byte_at(first);
    std::size_t stop = end < 0 ? m_text.size() : byte_at(static_cast<std::size_t>(end));
    return stop > begin ? m_text.substr(begin, stop - begin) : std::string_view();
}

std::string_view first_word(std::string_view text)
{
    // Only the word itself is decoded; the rest of the line is never walked.
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!cells::is_white_space(cells::decode(text, next)))
            break;
        begin = next;
    }
    for (std::size_t pos = begin; pos < text.size();) {
        std::size_t start = pos;
        if (cells::is_white_space(cells::decode(text, pos)))
            return text.substr(begin, start - begin);
    }
    return text.substr(begin);
}

bool lines_up(const TableLine& line, std::initializer_list<long> columns)
{
    for (long start : columns) {
        if (start < 0 || static_cast<std::size_t>(start) >= line.width())
            continue;
        if (start == 0 || !line.is_space_at(static_cast<std::size_t>(start - 1)))
            return false;
    }
    return true;
}

std::string_view cell(const TableLine& line, const TableColumns& columns, long start)
{
    if (start < 0)
        return {};
    return cells::trim(line.between(static_cast<std::size_t>(start), columns.next_start(start)));
}

TableColumns read_titles(std::string_view title_line)
{
    // Spinner frames end in a carriage return; what stands after the last one is what a console
    // shows (a title line without a first-column title the cut could find still has them).
    if (std::size_t cr = title_line.rfind('\r'); cr != std::string_view::npos)
        title_line.remove_prefix(cr + 1);
    TableColumns columns;
    long cell_at = 0;
    bool after_blank = true;
    for (std::size_t pos = 0; pos < title_line.size();) {
        if (title_line[pos] == ' ') {
            after_blank = true;
            ++pos;
            ++cell_at;
            continue;
        }
        if (!after_blank) {
            cell_at += cells::width(cells::decode(title_line, pos));
            continue;
        }
        after_blank = false;
        columns.starts.push_back(cell_at);
        const vocabulary::Title* title = title_at(title_line.substr(pos));
        if (!title)
            continue;
        if (long* field = column_field(columns, title->column); field && *field < 0)
            *field = cell_at;
        std::string_view text = title_line.substr(pos, title->text.size());
        cell_at += static_cast<long>(cells::text_width(text));
        pos += text.size();
    }
    return columns;
}

namespace {

// winget closes a list it cut at its result limit with a note in angle brackets, in the user's
// language ("<additional entries truncated due to result limit>"); it names no package.
bool is_note(std::string_view text) { return text.size() >= 2 && text.front() == '<' && text.back() == '>'; }

// A footer's text around its count: "{0} upgrades available." is "" + count + " upgrades ...".
struct Footer {
    std::string_view before;
    std::string_view after;
    bool counted;
};

// The footers by the last byte of their text, so that a row meets only the few that end as it
// does (a package row hardly ever ends as a message does).
using FooterIndex = std::array<std::vector<Footer>, 256>;

const FooterIndex& footers()
{
    static const FooterIndex index = [] {
        FooterIndex out;
        for (std::string_view text : vocabulary::table_footers()) {
            std::size_t slot = text.find("{0}");
            Footer footer = slot == std::string_view::npos
                ? Footer { text, {}, false }
                : Footer { text.substr(0, slot), text.substr(slot + 3), true };
            out[static_cast<unsigned char>(text.back())].push_back(footer);
        }
        return out;
    }();
    return index;
}

// The messages winget prints under a table (upgrades available, versions it could not
// determine, pins), whatever the count: none of them is a package.
bool is_footer(std::string_view text)
{
    if (text.empty())
        return false;
    for (const Footer& footer : footers()[static_cast<unsigned char>(text.back())]) {
        if (!footer.counted) {
            if (text == footer.before)
                return true;
            continue;
        }
        if (text.size() <= footer.before.size() + footer.after.size() || !text.ends_with(footer.after)
            || !text.starts_with(footer.before))
            continue;
        std::string_view count = text.substr(footer.before.size(),
            text.size() - footer.before.size() - footer.after.size());
        if (std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return true;
    }
    return false;
}

}

void walk_table(std::string_view output, const std::function<void(const TableLine&, const TableColumns&)>& row)
{
    std::string_view text = cut_before_titles(output);
    bool header_found = false;
    std::string_view previous;
    TableColumns columns;

    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t newline = text.find('\n', pos);
        std::string_view line;
        if (newline == std::string_view::npos) {
            line = text.substr(pos);
            pos = text.size();
        } else {
            line = text.substr(pos, newline - pos);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            pos = newline + 1;
        }

        if (!header_found) {
            if (line.find("---") != std::string_view::npos) {
                columns = read_titles(previous);
                header_found = true;
            }
        } else if (columns.id > 0) {
            std::string_view shown = cells::trim(line);
            if (!is_note(shown) && !is_footer(shown))
                row(TableLine(line), columns);
        }
        previous = line;
    }
}

}
