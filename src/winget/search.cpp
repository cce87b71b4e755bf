#include "winget/search.h"

#include "winget/cell_width.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace winget::search {

namespace {

// Drops what winget prints before its table (progress spinners, source update notes). When winget
// prints its untranslated titles ("SearchName SearchId ..."), the first "Name" lies six bytes into
// the first title; cutting there would move every column start found in the header six cells left
// of the data lines, so the cut backs up to the start of "SearchName".
std::string_view cut_before_titles(std::string_view output)
{
    constexpr std::string_view prefix = "Search";
    std::size_t at = output.find("Name");
    if (at == std::string_view::npos)
        return output;
    if (at >= prefix.size() && output.substr(at - prefix.size(), prefix.size()) == prefix)
        at -= prefix.size();
    return output.substr(at);
}

long column_of(std::string_view header, std::string_view title)
{
    std::size_t at = header.find(title);
    if (at == std::string_view::npos)
        return -1;
    return static_cast<long>(cells::text_width(header.substr(0, at)));
}

}

TableLine::TableLine(std::string_view line) : m_text(line)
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

bool TableLine::is_space_at(std::size_t cell) const
{
    return cell < width() && m_text[byte_at(cell)] == ' ';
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

void walk_table(std::string_view output, bool want_source,
    const std::function<void(const TableLine&, const TableColumns&)>& row)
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
                std::string_view prefix = previous.find("SearchId") != std::string_view::npos ? "Search" : "";
                auto titled = [&](std::string_view title) { return column_of(previous, std::string(prefix) + std::string(title)); };
                columns.id = titled("Id");
                columns.version = titled("Version");
                columns.source = want_source ? titled("Source") : -1;
                header_found = true;
            }
        } else if (columns.id > 0 && columns.version > 0 && columns.id < columns.version) {
            TableLine cut(line);
            if (static_cast<std::size_t>(columns.version) < cut.width())
                row(cut, columns);
        }
        previous = line;
    }
}

std::vector<SearchItem> parse_search_table(std::string_view output)
{
    std::vector<SearchItem> items;
    walk_table(output, true, [&](const TableLine& line, const TableColumns& col) {
        // The id starts after the last space left of its column. A row may stand left of the
        // header when winget shortened a cell differently; k is that shift.
        long split = -1;
        long lowest = col.id < 4 ? col.id - 1 : 3;
        for (long cell = col.id - 1; cell >= lowest && cell >= 0; --cell) {
            if (line.is_space_at(static_cast<std::size_t>(cell))) {
                split = cell + 1;
                break;
            }
        }
        if (split < 0)
            split = std::min(col.id, 4L);
        long k = col.id - split;

        SearchItem item;
        item.name = std::string(cells::trim(line.before(static_cast<std::size_t>(split))));
        item.id = std::string(first_word(line.from(static_cast<std::size_t>(split))));
        item.version = std::string(first_word(line.from(static_cast<std::size_t>(col.version - k))));
        item.source = "winget";
        if (col.source >= 0) {
            long at = col.source - k;
            if (at >= 0 && line.width() > static_cast<std::size_t>(at)) {
                std::string_view word = first_word(line.from(static_cast<std::size_t>(at)));
                if (!word.empty())
                    item.source = std::string(word);
            }
        }
        items.push_back(std::move(item));
    });
    return items;
}

std::string to_json(const std::vector<SearchItem>& items)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const SearchItem& item : items) {
        array.push_back({ { "name", item.name }, { "id", item.id }, { "version", item.version },
            { "source", item.source } });
    }
    return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> search_arguments(const std::string& name, const std::string& source)
{
    if (!name.empty() && name.front() == '-')
        return { "search", "--query", name, "-s", source };
    return { "search", name, "-s", source };
}


}
