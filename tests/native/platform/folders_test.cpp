/*
 * Runs a table of XDG_DATA_HOME, XDG_CONFIG_HOME and HOME settings through the folder lookups,
 * then checks the runtime folder on its own. Each case sets all three variables itself, so no case
 * leans on what the one before it left.
 */
#include "env_scope.h"

#include "platform/folders.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using platform_test::EnvScope;

TEST(Folders, XdgVariablesMustBeAbsoluteElseHomeIsUsed)
{
    struct Case {
        const char* xdg;
        const char* home;
        std::string data;   // empty: the error
        std::string config; // empty: the error
    };
    const Case cases[] = {
        { "/x", "/h", "/x", "/x" },
        { "relative", "/h", "/h/.local/share", "/h/.config" },
        { nullptr, "/h", "/h/.local/share", "/h/.config" },
        { "", "/h", "/h/.local/share", "/h/.config" },
        { nullptr, "relative", "", "" },
        { nullptr, nullptr, "", "" },
    };
    for (const auto& c : cases) {
        EnvScope env;
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("XDG_CONFIG_HOME", c.xdg);
        env.set("HOME", c.home);
        auto data = platform::folders::data_home();
        auto config = platform::folders::config_home();
        auto roaming = platform::folders::roaming_app_data();
        // Both lookups fail together because they share the HOME fallback: with no XDG value and
        // HOME "relative" there is no absolute path to build on.
        if (c.data.empty()) {
            ASSERT_FALSE(data.ok());
            EXPECT_EQ(data.error(), "unknown path");
            ASSERT_FALSE(config.ok());
            EXPECT_EQ(config.error(), "unknown path: neither XDG_CONFIG_HOME nor HOME is set");
            EXPECT_FALSE(roaming.ok());
        } else {
            EXPECT_EQ(*data, fs::path(c.data));
            EXPECT_EQ(*config, fs::path(c.config));
            // Roaming data follows data_home and not config_home: with HOME /h it is
            // /h/.local/share, never /h/.config.
            EXPECT_EQ(*roaming, *data);
        }
    }
    EnvScope env;
    env.set("XDG_RUNTIME_DIR", "/run/user/1");
    EXPECT_EQ(platform::folders::runtime_dir(), fs::path("/run/user/1"));
    // There is no fallback here: a relative or unset value gives nullopt.
    env.set("XDG_RUNTIME_DIR", "run");
    EXPECT_EQ(platform::folders::runtime_dir(), std::nullopt);
    env.set("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(platform::folders::runtime_dir(), std::nullopt);
}
