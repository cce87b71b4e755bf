// The parser of the page's messages: what it takes, what it refuses and with which words, and
// the depth limit it measures before parsing.
#include "framework/ipc.h"

#include <gtest/gtest.h>

namespace {

using framework::ipc::parse_message;

TEST(Ipc, ParsesWellFormedMessages)
{
    auto m = parse_message(R"({"key":"k","cmd":"language_change","args":{"language":"en"}})", "k");
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->cmd, "language_change");
    EXPECT_EQ(std::get<nlohmann::json>(m->payload)["language"], "en");

    auto bytes = parse_message(R"({"key":"k","cmd":"x","bytes":[0,255,7]})", "k");
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(bytes->payload), (std::vector<std::uint8_t> { 0, 255, 7 }));

    auto no_args = parse_message(R"({"key":"k","cmd":"get_local_path"})", "k");
    ASSERT_TRUE(no_args.ok());
    EXPECT_TRUE(std::get<nlohmann::json>(no_args->payload).is_object());
}

TEST(Ipc, RefusesMalformedMessages)
{
    const char* cases[] = {
        "not json",
        "[]",
        R"({"cmd":"x","args":{}})",               // no key
        R"({"key":"wrong","cmd":"x","args":{}})", // forged key
        R"({"key":"k","args":{}})",               // no command
        R"({"key":"k","cmd":"","args":{}})",
        R"({"key":"k","cmd":5,"args":{}})",
        R"({"key":"k","cmd":"x","bytes":[256]})",
        R"({"key":"k","cmd":"x","bytes":[-1]})",
        R"({"key":"k","cmd":"x","bytes":"abc"})",
    };
    for (const char* text : cases)
        EXPECT_FALSE(parse_message(text, "k").ok()) << text;
    EXPECT_FALSE(parse_message(R"({"key":"k","cmd":")" + std::string(300, 'a') + R"(","args":{}})", "k").ok());
    std::string huge = R"({"key":"k","cmd":"x","args":{"a":")" + std::string(65 * 1024 * 1024, 'a') + R"("}})";
    auto refused = parse_message(huge, "k");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "malformed IPC message: larger than 64 MiB");
}

// {"key":"k","cmd":"x","args":<args>}: the message's own object is the first level.
std::string message_with(const std::string& args) { return R"({"key":"k","cmd":"x","args":)" + args + "}"; }

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Ipc, RefusesMessagesNestedTooDeep)
{
    const std::string refusal = "malformed IPC message: nested deeper than 256 levels";
    struct Case {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        { message_with(nested_arrays(255)), true }, // 256 levels with the message itself
        { message_with(nested_arrays(256)), false },
        { message_with(nested_arrays(100000)), false },
        { message_with(std::string(100000, '{') + std::string(100000, '}')), false },
        // Unbalanced or garbage text is refused by its depth before the parser sees it.
        { message_with(std::string(100000, '[')), false },
        { R"({"key":"k","cmd":"x","bytes":)" + nested_arrays(300) + "}", false },
        // Brackets inside texts are data, also after an escaped quote.
        { message_with(R"({"s":")" + std::string(100000, '[') + R"("})"), true },
        { message_with(R"({"s":"\"[[[[\\", "t":[1,{"u":"]]]]"}]})"), true },
    };
    for (const Case& c : cases) {
        auto m = parse_message(c.text, "k");
        EXPECT_EQ(m.ok(), c.accepted) << c.text.substr(0, 120);
        if (!c.accepted && !m.ok()) {
            EXPECT_EQ(m.error(), refusal) << c.text.substr(0, 120);
        }
    }
    // Siblings do not add up: many shallow values side by side are fine.
    std::string wide = "[";
    for (int i = 0; i < 10000; ++i)
        wide += (i ? "," : "") + nested_arrays(200);
    EXPECT_TRUE(parse_message(message_with(wide + "]"), "k").ok());
}

}
