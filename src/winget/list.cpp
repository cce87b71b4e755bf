#include "winget/list.h"

#include "winget/cell_width.h"
#include "winget/search.h"

#include <nlohmann/json.hpp>

namespace winget::list {

std::vector<InstalledItem> parse_list_table(std::string_view output)
{
    std::vector<InstalledItem> items;
    search::walk_table(output, false, [&](const search::TableLine& line, const search::TableColumns& col) {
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
        InstalledItem item;
        item.name = std::string(cells::trim(line.before(static_cast<std::size_t>(split))));
        item.id = std::string(search::first_word(line.from(static_cast<std::size_t>(split))));
        item.version = std::string(search::first_word(line.from(static_cast<std::size_t>(col.version - k))));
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
