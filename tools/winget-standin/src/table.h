// winget's table layout: every column as wide as its widest cell in display cells, one blank
// between columns, a line of dashes under the titles, and, when the table is wider than the
// output, the widest columns narrowed with "…" marking each cut cell.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace standin {

// `max_width` 0 means no limit. Every line ends in "\n".
std::string render_table(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows,
    std::size_t max_width);

}
