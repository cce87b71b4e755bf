// The rows of a SQL plug-in answer, written straight into the JSON text the page receives.
//
// A tree of JSON values costs about sixteen bytes for every byte of a BLOB and a second copy of every
// text, so a large value made an answer cost many times its size; written as text, an answer costs
// about what the page receives. Rows are objects keyed by column name in the byte order of the
// names (a name given twice keeps its last column); values by their storage class: INTEGER and REAL
// as numbers (a REAL that is not finite as null), TEXT as text (bytes that are not UTF-8 become
// U+FFFD), NULL as null, BLOB as an array of byte values.
//
// Thread-safety: an object belongs to one call.
#pragma once

#include "base/result.h"

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

namespace framework::plugins {

class SqlRows {
public:
    // `limit`: the most bytes the answer's text may reach.
    explicit SqlRows(std::size_t limit);

    // Appends the row `stmt` stands on. Error: "the answer is larger than <limit>" once the text
    // would grow past the limit; the rows are then of no use.
    base::Result<void> add(sqlite3_stmt* stmt);

    // The JSON text of the list of rows.
    std::string take() &&;

    // Room the text keeps for the few bytes the IPC bridge puts around an answer, so it can wrap a
    // large one in place.
    static constexpr std::size_t k_envelope_room = 64;

private:
    void order_columns(sqlite3_stmt* stmt);
    void make_room(std::size_t more);

    std::size_t m_limit;
    std::string m_text = "[";
    sqlite3_stmt* m_ordered_for = nullptr;
    // Column indexes in the order their names are written, and each name's JSON text.
    std::vector<int> m_order;
    std::vector<std::string> m_keys;
};

// Appends `text` as a JSON string literal, with every sequence that is not UTF-8 replaced by U+FFFD.
void append_json_string(std::string& out, std::string_view text);

}
