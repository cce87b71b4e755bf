/*
 * Turns titles and rows into aligned text, measuring in display cells and not bytes, so wide
 * characters keep the columns straight. render_table first cleans the cells and gives each row one
 * cell per title, then settles the column widths, and only then builds the lines through fit,
 * which cuts or pads each cell to its settled width.
 */
#include "table.h"

#include "winget/cell_width.h"

#include <algorithm>

namespace standin {

namespace {

namespace cells = winget::cells;

// Control characters would break the table's lines; winget shows them as blanks.
std::string printable(const std::string& text)
{
    std::string out;
    // The loop has no step of its own: decode moves `pos` past the character it read.
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp = cells::decode(text, pos);
        cells::encode(cp < 0x20 || cp == 0x7F ? U' ' : cp, out);
    }
    return out;
}

// `text` fitted into `width` cells: cut with "…" when longer, padded with blanks unless `last`.
std::string fit(const std::string& text, std::size_t width, bool last)
{
    std::size_t used = cells::text_width(text);
    std::string out;
    if (used <= width) {
        out = text;
    } else {
        used = 0;
        for (std::size_t pos = 0; pos < text.size();) {
            std::size_t start = pos;
            char32_t cp = cells::decode(text, pos);
            std::size_t w = static_cast<std::size_t>(cells::width(cp));
            // The extra 1 keeps a cell free for the "…". With width 5, "abcdefg" becomes "abcd…".
            // With width 4 and two-cell characters, one character and the "…" use 3 cells, and the
            // padding below fills the fourth.
            if (used + w + 1 > width)
                break;
            out.append(text, start, pos - start);
            used += w;
        }
        out += "…";
        used += 1;
    }
    if (!last)
        out.append(width > used ? width - used : 0, ' ');
    return out;
}

}

std::string render_table(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& raw_rows,
    std::size_t max_width)
{
    std::size_t columns = titles.size();
    std::vector<std::vector<std::string>> rows;
    for (const auto& raw : raw_rows) {
        std::vector<std::string> row;
        // Short rows get empty cells and surplus cells are dropped, so the `row[c]` lookups below
        // stay in range.
        for (std::size_t c = 0; c < columns; ++c)
            row.push_back(c < raw.size() ? printable(raw[c]) : std::string());
        rows.push_back(std::move(row));
    }

    std::vector<std::size_t> widths(columns), minimum(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        // A column is never narrowed below its title, so titles print uncut, and at least one cell
        // remains for the "…".
        minimum[c] = std::max<std::size_t>(cells::text_width(titles[c]), 1);
        widths[c] = minimum[c];
        for (const auto& row : rows)
            widths[c] = std::max(widths[c], cells::text_width(row[c]));
    }
    std::size_t total = columns ? columns - 1 : 0;
    for (std::size_t w : widths)
        total += w;
    // Takes one cell at a time from the widest column, the leftmost on a tie. Widths 10, 6 and 4
    // total 22 with blanks; a limit of 18 gives 6, 6 and 4. Once the widest column is at its
    // minimum the loop ends, even if the table is still too wide.
    while (max_width != 0 && total > max_width) {
        std::size_t widest = 0;
        for (std::size_t c = 1; c < columns; ++c) {
            if (widths[c] > widths[widest])
                widest = c;
        }
        if (widths[widest] <= minimum[widest])
            break;
        --widths[widest];
        --total;
    }

    auto line = [&](const std::vector<std::string>& cells_of_row) {
        std::string out;
        for (std::size_t c = 0; c < columns; ++c) {
            if (c)
                out += ' ';
            out += fit(cells_of_row[c], widths[c], c + 1 == columns);
        }
        return out + "\n";
    };
    std::string out = line(titles);
    out += std::string(total, '-') + "\n";
    for (const auto& row : rows)
        out += line(row);
    return out;
}

}
