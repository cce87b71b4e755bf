#include "winget/list.h"

#include "winget/cell_width.h"
#include "winget/table.h"

#include <nlohmann/json.hpp>

namespace winget::list {

std::vector<InstalledItem> parse_list_table(std::string_view output)
{
    using table::first_word;
    std::vector<InstalledItem> items;
    table::walk_table(output, [&](const table::TableLine& line, const table::TableColumns& col) {
        if (col.version <= 0 || col.id >= col.version || static_cast<std::size_t>(col.version) >= line.width())
            return;
        // Unlike the search, the end of the line counts as a boundary, and a row without any
        // boundary right of the fourth cell is read as an id at the line's start.
        long split = 0;
        for (long cell = col.id - 1; cell >= 4; --cell) {
            if (static_cast<std::size_t>(cell) >= line.width() || line.is_space_at(static_cast<std::size_t>(cell))) {
                split = cell + 1;
                break;
            }
        }
        long k = col.id - split;
        // A row at its titles is read cell by cell; a blank cell keeps the word-wise reading.
        bool aligned = k == 0 && table::lines_up(line, { col.id, col.version });
        InstalledItem item;
        item.name = std::string(cells::trim(line.before(static_cast<std::size_t>(split))));
        std::string_view id = aligned ? table::cell(line, col, col.id) : std::string_view();
        item.id = std::string(id.empty() ? first_word(line.from(static_cast<std::size_t>(split))) : id);
        std::string_view version = aligned ? table::cell(line, col, col.version) : std::string_view();
        item.version = std::string(
            version.empty() ? first_word(line.from(static_cast<std::size_t>(col.version - k))) : version);
        items.push_back(std::move(item));
    });
    return items;
}

std::string to_json(const std::vector<InstalledItem>& items)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const InstalledItem& item : items)
        array.push_back({ { "name", item.name }, { "id", item.id }, { "version", item.version } });
    return array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}
