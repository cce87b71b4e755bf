/*
 * Folds the letters of whole strings by running the header's per-character overloads over a copy,
 * and compares two texts without allocating, turning away unequal lengths before indexing.
 */
#include "base/ascii.h"

namespace base::ascii {

std::string to_lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = to_lower(c);
    return out;
}

std::string to_upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = to_upper(c);
    return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (to_lower(a[i]) != to_lower(b[i]))
            return false;
    return true;
}

}
