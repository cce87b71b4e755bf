#include "commands_table.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// The check must name a command that one side has and the other has not, and one whose thread or
// arguments changed, so a command added, renamed or retyped on one side only fails the run.
TEST(CommandsTable, DifferencesNameEveryCommandOnOneSideOnly)
{
    const json program = contract::commands_table();
    ASSERT_TRUE(program.contains("appstore_search"));
    ASSERT_TRUE(program.contains("plugin:sql|execute"));

    struct Case {
        const char* what;
        json committed;                    // the file's copy, planted with one fault
        std::vector<std::string> expected; // each line's beginning
    };
    auto with = [&](auto change) {
        json copy = program;
        change(copy);
        return copy;
    };
    const Case cases[] = {
        { "the same table", program, {} },
        { "a command the native side added", with([](json& t) { t.erase("appstore_download_resume"); }),
            { "only in the program's table: appstore_download_resume" } },
        { "a plug-in command the native side added", with([](json& t) { t.erase("plugin:window|show"); }),
            { "only in the program's table: plugin:window|show" } },
        { "a command only the file has", with([](json& t) {
             t["plugin:sql|vacuum"] = { { "runs", "blocking" }, { "args", json::object() } };
         }),
            { "only in the file: plugin:sql|vacuum" } },
        { "an argument's type", with([](json& t) { t["cmd_exec"]["args"]["wait"] = "string"; }),
            { "differs: cmd_exec: the file says " } },
        { "the thread", with([](json& t) { t["get_progress"]["runs"] = "main"; }),
            { "differs: get_progress: the file says " } },
    };
    for (const Case& c : cases) {
        auto lines = contract::differences(c.committed, program);
        ASSERT_EQ(lines.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].substr(0, c.expected[i].size()), c.expected[i]) << c.what;
    }
}

TEST(CommandsTable, RowsNameTheirThreadAndTypedArguments)
{
    const json program = contract::commands_table();
    // One of each thread and of several argument kinds, as the page calls them.
    EXPECT_EQ(program["cmd_exec"], json::parse(R"({"runs": "blocking", "args": {"exePath": "string", "args": "string[]",
            "hideWindows": "boolean", "wait": "number"}})"));
    EXPECT_EQ(program["language_change"], json::parse(R"({"runs": "main", "args": {"language": "string"}})"));
    EXPECT_EQ(program["get_progress"], json::parse(R"({"runs": "task", "args": {"id": "string"}})"));
    // State the body is given (the path of winget) is no argument of the call.
    EXPECT_EQ(program["winget_list"], json::parse(R"({"runs": "blocking", "args": {}})"));
    EXPECT_EQ(program["change_winget_source"], json::parse(R"({"runs": "main", "args": {"source": "string?"}})"));
    for (const auto& [key, row] : program.items()) {
        ASSERT_TRUE(row["runs"] == "main" || row["runs"] == "task" || row["runs"] == "blocking") << key;
        for (const auto& [name, type] : row["args"].items())
            EXPECT_FALSE(name.empty()) << key;
    }
    // The text the file holds: two-space indent, sorted keys, a final newline.
    EXPECT_EQ(contract::commands_text(json { { "b", 1 }, { "a", json::object() } }),
        "{\n  \"a\": {},\n  \"b\": 1\n}\n");
}

}
