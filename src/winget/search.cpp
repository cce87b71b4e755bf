#include "winget/search.h"

#include "winget/cell_width.h"
#include "winget/table.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace winget::search {

std::vector<SearchItem> parse_search_table(std::string_view output)
{
    using table::first_word;
    std::vector<SearchItem> items;
    table::walk_table(output, [&](const table::TableLine& line, const table::TableColumns& col) {
        if (col.version <= 0 || col.id >= col.version || static_cast<std::size_t>(col.version) >= line.width())
            return;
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
        // A row at its titles is read cell by cell; a blank cell keeps the word-wise reading.
        bool aligned = k == 0 && table::lines_up(line, { col.id, col.version, col.source });

        SearchItem item;
        item.name = std::string(cells::trim(line.before(static_cast<std::size_t>(split))));
        std::string_view id = aligned ? table::cell(line, col, col.id) : std::string_view();
        item.id = std::string(id.empty() ? first_word(line.from(static_cast<std::size_t>(split))) : id);
        std::string_view version = aligned ? table::cell(line, col, col.version) : std::string_view();
        item.version = std::string(
            version.empty() ? first_word(line.from(static_cast<std::size_t>(col.version - k))) : version);
        item.source = "winget";
        if (col.source >= 0) {
            long at = col.source - k;
            if (at >= 0 && line.width() > static_cast<std::size_t>(at)) {
                std::string_view word = aligned ? table::cell(line, col, col.source) : std::string_view();
                if (word.empty())
                    word = first_word(line.from(static_cast<std::size_t>(at)));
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
        array.push_back(
            { { "name", item.name }, { "id", item.id }, { "version", item.version }, { "source", item.source } });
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
