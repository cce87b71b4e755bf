// Reading a 5,000-row winget search table (target: at most 5 ms per table). A quarter of the rows
// carry wide CJK names so the display-cell path is measured, not only the ASCII fast path.
#include "winget/list.h"
#include "winget/search.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string pad(std::string text, std::size_t cells_used, std::size_t width)
{
    return text + std::string(width > cells_used ? width - cells_used : 0, ' ');
}

std::string make_table(int rows)
{
    std::string out = "\r   - \r   \\ \r";
    out += pad("Name", 4, 41) + " " + pad("Id", 2, 40) + " " + pad("Version", 7, 16) + " " + pad("Match", 5, 20)
        + " Source\r\n";
    out += std::string(41 + 40 + 16 + 20 + 6 + 4, '-') + "\r\n";
    for (int i = 0; i < rows; ++i) {
        std::string n = std::to_string(i);
        bool wide = i % 4 == 0;
        std::string name = wide ? "腾讯网易云音乐" + n : "Some Package Name " + n;
        std::size_t name_cells = wide ? 14 + n.size() : 18 + n.size();
        std::string id = "Publisher" + n + ".Package.Name" + n;
        std::string match = i % 3 == 0 ? "Tag: thing" : "";
        out += pad(name, name_cells, 41) + " " + pad(id, id.size(), 40) + " " + pad("1.2." + n, 4 + n.size(), 16) + " "
            + pad(match, match.size(), 20) + " winget\r\n";
    }
    return out;
}

void parse_search_table(benchmark::State& state)
{
    const std::string table = make_table(5000);
    std::size_t rows = 0;
    for (auto _ : state) {
        auto items = winget::search::parse_search_table(table);
        rows = items.size();
        benchmark::DoNotOptimize(items);
    }
    if (rows != 5000)
        state.SkipWithError("the table did not give 5000 rows");
    state.counters["rows"] = static_cast<double>(rows);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * table.size()));
}
BENCHMARK(parse_search_table)->Unit(benchmark::kMillisecond);

void search_table_to_json(benchmark::State& state)
{
    const std::string table = make_table(5000);
    for (auto _ : state)
        benchmark::DoNotOptimize(winget::search::to_json(winget::search::parse_search_table(table)));
}
BENCHMARK(search_table_to_json)->Unit(benchmark::kMillisecond);

void parse_list_table(benchmark::State& state)
{
    const std::string table = make_table(5000);
    for (auto _ : state)
        benchmark::DoNotOptimize(winget::list::parse_list_table(table));
}
BENCHMARK(parse_list_table)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
