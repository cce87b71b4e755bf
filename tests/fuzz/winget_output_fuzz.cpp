// The readers of winget's output on arbitrary bytes, as the carried winget could print them: the
// search and list tables and the show report with its list of several matches. None may crash or
// hang, and what they read must make the JSON answers the page parses.
#include "winget/info.h"
#include "winget/list.h"
#include "winget/search.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string_view>

namespace {

// The answer must be JSON of the expected shape and hold `count` values.
void check_json(const std::string& text, bool array, std::size_t count)
{
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || (array ? !value.is_array() : !value.is_object()) || value.size() != count)
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view output(reinterpret_cast<const char*>(data), size);

    auto found = winget::search::parse_search_table(output);
    for (const auto& item : found)
        if (item.source.empty())
            std::abort();
    check_json(winget::search::to_json(found), true, found.size());

    auto installed = winget::list::parse_list_table(output);
    check_json(winget::list::to_json(installed), true, installed.size());

    if (auto info = winget::info::parse_show_report(output); info.ok()) {
        // The ten fields, and the id only when one was found.
        check_json(winget::info::to_json(*info), false, info->id.empty() ? 10 : 11);
    } else if (info.error().empty()) {
        std::abort();
    }
    (void)winget::info::names_several_packages(output);
    (void)winget::info::first_line(output);
    (void)winget::info::found_id(output);
    (void)winget::info::listed_ids(output);
    return 0;
}
