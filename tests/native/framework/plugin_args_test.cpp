#include "framework/plugin_args.h"

#include <gtest/gtest.h>

namespace {

using framework::PluginArgs;
using nlohmann::json;

// A NUL in a plug-in's path would make the system act on the name before it: <data>/store.db\0.bak
// cut the front end's database to one byte. Every path argument is refused with the text the
// program's own commands give.
TEST(PluginArgs, PathsHoldingANulAreRefused)
{
    const std::string nul_path = std::string("/data/store.db\0.bak", 19);
    // The arguments read the payload in place: it must outlive them.
    framework::Payload payload = json { { "path", nul_path }, { "paths", json { "/data", nul_path } },
        { "plain", "/data/x" }, { "list", json { "/a", "b" } }, { "number", 1 } };
    PluginArgs args("plugin:fs|write_file", payload);
    const std::string refused = "nul byte found in provided data";

    auto path = args.path("path");
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error(), "invalid args `path` for command `plugin:fs|write_file`: " + refused);
    auto optional = args.optional_path("path");
    ASSERT_FALSE(optional.ok());
    EXPECT_EQ(optional.error(), path.error());
    auto list = args.path_list("paths");
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(), "invalid args `paths` for command `plugin:fs|write_file`: " + refused);

    EXPECT_EQ(*args.path("plain"), "/data/x");
    EXPECT_EQ(*args.optional_path("absent"), std::nullopt);
    EXPECT_EQ(*args.path_list("list"), (std::vector<std::string> { "/a", "b" }));
    EXPECT_EQ(args.path("number").error(),
        "invalid args `number` for command `plugin:fs|write_file`: expected a text, got number");
    EXPECT_EQ(args.path_list("plain").error(),
        "invalid args `plain` for command `plugin:fs|write_file`: expected a list of texts");
    // Text that is not a path may hold anything.
    EXPECT_EQ(args.text("path")->size(), 19u);
}

// The image, file and HTTP commands take bytes as a list of numbers; a value past a byte, a
// negative or fractional number, or a nested list is refused rather than wrapped or truncated.
TEST(PluginArgs, ByteListsTakeOnlyNumbersFrom0To255)
{
    using Bytes = PluginArgs::Bytes;
    struct Case {
        std::string value;                       // as the page sends it
        std::optional<std::string> list;         // as Bytes::List; empty: refused
        std::optional<std::string> text_or_list; // as Bytes::TextOrList
    };
    const Case cases[] = {
        { "[]", "", "" },
        { "[0, 104, 255]", std::string("\0h\xFF", 3), std::string("\0h\xFF", 3) },
        { "\"h\xC3\xA9\"", std::nullopt, "h\xC3\xA9" },
        { "[256]", std::nullopt, std::nullopt },
        { "[-1]", std::nullopt, std::nullopt },
        { "[1.5]", std::nullopt, std::nullopt },
        { "[\"1\"]", std::nullopt, std::nullopt },
        { "[[1]]", std::nullopt, std::nullopt },
        { "7", std::nullopt, std::nullopt },
        { "{}", std::nullopt, std::nullopt },
    };
    const std::string prefix = "invalid args `data` for command `plugin:fs|write_file`: ";
    for (const auto& c : cases) {
        framework::Payload payload = json { { "data", json::parse(c.value) } };
        PluginArgs args("plugin:fs|write_file", payload);
        auto list = args.bytes("data", Bytes::List);
        auto text_or_list = args.bytes("data", Bytes::TextOrList);
        if (c.list)
            EXPECT_EQ(*list, *c.list) << c.value;
        else
            EXPECT_EQ(list.error(), prefix + "expected a list of byte values") << c.value;
        if (c.text_or_list)
            EXPECT_EQ(*text_or_list, *c.text_or_list) << c.value;
        else
            EXPECT_EQ(text_or_list.error(), prefix + "expected a text or a list of byte values") << c.value;
    }

    // Required bytes that are absent or null are refused with the same text; optional ones are
    // nothing, and an older name is read in their place but a failure names the current one.
    framework::Payload payload = json::parse(R"({"none": null, "data": [300], "old": "x"})");
    PluginArgs args("plugin:fs|write_file", payload);
    EXPECT_EQ(args.bytes("absent", Bytes::List).error(),
        "invalid args `absent` for command `plugin:fs|write_file`: expected a list of byte values");
    EXPECT_EQ(args.bytes("none", Bytes::TextOrList).error(),
        "invalid args `none` for command `plugin:fs|write_file`: expected a text or a list of byte values");
    EXPECT_EQ(*args.optional_bytes("none", Bytes::TextOrList), std::nullopt);
    EXPECT_EQ(*args.optional_bytes("body", Bytes::TextOrList, "old"), "x");
    EXPECT_EQ(args.optional_bytes("body", Bytes::TextOrList, "data").error(),
        "invalid args `body` for command `plugin:fs|write_file`: expected a text or a list of byte values");
}

}
