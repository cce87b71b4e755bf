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

}
