/*
 * Builds the JSON text of a query's answer in one growing string. The caller steps the statement
 * and calls add for the row it stands on; take then closes the array and moves the text out. Until
 * take has run, m_text is an unfinished array that starts with "[". The first row of a statement
 * fixes the column order and the escaped keys, and later rows of that statement reuse them.
 */
#include "framework/plugins/sql_rows.h"

#include "base/utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace framework::plugins {

namespace {

// Only whole multiples are written in MiB, so no limit is rounded: 67108864 gives "64 MiB",
// 1048577 gives "1048577 bytes".
std::string byte_count_text(std::size_t bytes)
{
    constexpr std::size_t k_mib = 1024 * 1024;
    if (bytes >= k_mib && bytes % k_mib == 0)
        return std::to_string(bytes / k_mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}

void append_json_string(std::string& out, std::string_view text)
{
    static constexpr char k_hex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t plain = 0; // start of the run of bytes copied as they are
    std::size_t i = 0;
    // Copies the waiting run from plain up to i. A branch that flushes must then set plain past
    // the input it replaced, or those bytes would be written a second time.
    auto flush = [&] { out.append(text.substr(plain, i - plain)); };
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        // A valid multi-byte sequence just joins the waiting run. The loop advances by the
        // reported length, so it relies on that being at least 1 for ill-formed input too.
        if (c >= 0x80) {
            auto seq = base::utf8::check_sequence(text.substr(i));
            if (seq.kind == base::utf8::Sequence::Kind::Valid) {
                i += seq.length;
                continue;
            }
            // Each ill-formed subpart becomes one U+FFFD, so the row stays valid JSON text.
            flush();
            out.append("\xEF\xBF\xBD");
            i += seq.length;
            plain = i;
            continue;
        }
        flush();
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            out.append("\\u00").push_back(k_hex[c >> 4]);
            out.push_back(k_hex[c & 15]);
        }
        ++i;
        plain = i;
    }
    flush();
    out.push_back('"');
}

SqlRows::SqlRows(std::size_t limit)
    : m_limit(limit)
{
}

// Reserves memory but enforces nothing; add does the limit checks. With a limit of 1000, 900 bytes
// written and 500 more asked for, it reserves 1000 + 64.
void SqlRows::make_room(std::size_t more)
{
    // At most what the answer may reach: pages that are never written cost nothing, while growing
    // by doubling would copy a large value's text once more for every step.
    std::size_t wanted = std::min(m_text.size() + more, m_limit) + k_envelope_room;
    if (wanted > m_text.capacity())
        m_text.reserve(wanted);
}

void SqlRows::order_columns(sqlite3_stmt* stmt)
{
    m_ordered_for = stmt;
    int n = sqlite3_column_count(stmt);
    std::vector<std::string> names(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // SQLite answers a null name when it runs out of memory, and a std::string must not be
        // built from null.
        const char* name = sqlite3_column_name(stmt, i);
        names[static_cast<std::size_t>(i)] = name ? name : "";
    }
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // By name, and of equal names the last column first, so that it is the one kept.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const auto& x = names[static_cast<std::size_t>(a)];
        const auto& y = names[static_cast<std::size_t>(b)];
        return x != y ? x < y : a > b;
    });
    m_order.clear();
    m_keys.clear();
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Equal names are neighbours after the sort. Columns id, name, id sort to 2, 0, 1; index 0
        // repeats the name before it and is skipped, which leaves 2, 1.
        const auto& name = names[static_cast<std::size_t>(order[k])];
        if (k > 0 && name == names[static_cast<std::size_t>(order[k - 1])])
            continue;
        m_order.push_back(order[k]);
        std::string key;
        append_json_string(key, name);
        m_keys.push_back(std::move(key));
    }
}

base::Result<void> SqlRows::add(sqlite3_stmt* stmt)
{
    if (stmt != m_ordered_for)
        order_columns(stmt);
    auto too_large = [&] { return base::err("the answer is larger than " + byte_count_text(m_limit)); };
    // A length above 1 means that a row already follows the opening bracket.
    if (m_text.size() > 1)
        m_text.push_back(',');
    m_text.push_back('{');
    for (std::size_t k = 0; k < m_order.size(); ++k) {
        int i = m_order[k];
        if (k > 0)
            m_text.push_back(',');
        m_text.append(m_keys[k]).push_back(':');
        // The type is asked for before the value is fetched, because SQLite leaves it undefined
        // after a conversion.
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            m_text.append(std::to_string(sqlite3_column_int64(stmt, i)));
            break;
        case SQLITE_FLOAT: {
            double d = sqlite3_column_double(stmt, i);
            m_text.append(std::isfinite(d) ? nlohmann::json(d).dump() : "null");
            break;
        }
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            // The byte count is taken after the text call, so it measures the UTF-8 form that call
            // produced. Escaping never shortens a text, so one whose raw length already passes the
            // limit is refused before it is copied.
            auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
            // A text grows by at most six bytes for each of its own when escaped.
            if (m_text.size() + n > m_limit)
                return too_large();
            make_room(n + 2);
            append_json_string(m_text, std::string_view(p ? p : "", p ? n : 0));
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
            auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
            // A blob of n bytes takes between 2n + 1 and 4n + 1 characters, brackets and commas
            // included. Bytes 0, 10, 255 give [0,10,255], which is 10 characters, between 7 and
            // 13.
            if (m_text.size() + 2 * n > m_limit)
                return too_large();
            make_room(4 * n + 2);
            m_text.push_back('[');
            for (std::size_t b = 0; b < n; ++b) {
                if (b > 0)
                    m_text.push_back(',');
                m_text.append(std::to_string(p[b]));
            }
            m_text.push_back(']');
            break;
        }
        default:
            m_text.append("null");
        }
        // Catches what the checks before copying cannot foresee: growth by escaping, long numbers
        // and the keys.
        if (m_text.size() > m_limit)
            return too_large();
    }
    m_text.push_back('}');
    // The extra 1 is the closing bracket that take adds. One row {"a":1} makes [{"a":1}], 9 bytes,
    // so it passes a limit of 9 and fails at 8.
    if (m_text.size() + 1 > m_limit)
        return too_large();
    return {};
}

// Without any row the answer is []. The object must not be used afterwards, since its text has
// been moved out.
std::string SqlRows::take() &&
{
    m_text.push_back(']');
    return std::move(m_text);
}

}
