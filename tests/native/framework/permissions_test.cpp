/*
 * Tests the permission layer in two stages. A command is first checked against a set of grants and
 * denials by its key, the calling window and whether the content is local; success yields the
 * scope values of the grants that matched. Those values are then what the URL and path checks
 * compare a concrete address or file with. The first tests use the front end's real set, the later
 * ones small hand-made sets and scopes, and the path tests need real folders because links on disk
 * affect the answer.
 */
#include "context/permissions.h"
#include "context/product_site.h"
#include "framework/permissions.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using framework::CommandScope;
namespace perms = framework::permissions;

TEST(Permissions, CallsOfTheFrontEndTable)
{
    const auto set = context::front_end_permissions();
    struct Case {
        const char* key;
        const char* window;
        bool local;
        bool allowed;
        const char* reason; // part of the refusal text
    };
    // The reason is looked at only for refused rows. The two set_fullscreen rows differ in the
    // window alone: main is told of a denial, while other is told that nothing grants it the
    // command, so a denial too is bound to its windows.
    const Case cases[] = {
        { "plugin:window|show", "main", true, true, "" },
        { "plugin:sql|load", "main", true, true, "" },
        { "plugin:sql|batch", "main", true, true, "" },
        { "plugin:global-shortcut|register", "main", true, true, "" },
        // Deny wins over the allowed table entry.
        { "plugin:window|set_fullscreen", "main", true, false, "denied for window main" },
        { "plugin:window|is_fullscreen", "main", true, false, "denied" },
        // Commands the set does not name.
        { "plugin:fs|remove", "main", true, false, "no permission grants the command" },
        { "plugin:shell|execute", "main", true, false, "no permission grants the command" },
        { "plugin:nosuch|thing", "main", true, false, "no permission grants the command" },
        { "plugin:global-shortcut|unregister_all", "main", true, false, "no permission" },
        // The right command from another window or from remote content.
        { "plugin:menu|popup", "settings", true, false, "window settings" },
        { "plugin:window|show", "", true, false, "window " },
        { "plugin:window|show", "main", false, false, "remote content" },
        { "plugin:window|set_fullscreen", "other", true, false, "no permission grants it to window other" },
    };
    for (const auto& c : cases) {
        auto r = perms::check(set, c.key, c.window, c.local);
        EXPECT_EQ(r.ok(), c.allowed) << c.key << " from " << c.window;
        if (!r.ok()) {
            EXPECT_NE(r.error().find(c.reason), std::string::npos) << r.error();
            // Searching backwards from position 0 can match only at the very start, so this
            // requires the refusal to begin with the command's key.
            EXPECT_EQ(r.error().rfind(c.key, 0), 0u) << r.error();
        }
    }
}

TEST(Permissions, ScopesAreTheUnionOfMatchingGrants)
{
    const auto set = context::front_end_permissions();
    auto fetch = perms::check(set, "plugin:http|fetch", "main", true);
    ASSERT_TRUE(fetch.ok());
    // This stops the test before the next line would index into an empty list.
    ASSERT_EQ(fetch->allowed.size(), 1u);
    EXPECT_EQ(fetch->allowed[0]["url"], std::string(context::product_site()) + "/*");

    auto write = perms::check(set, "plugin:fs|write", "main", true);
    ASSERT_TRUE(write.ok());
    EXPECT_EQ(write->allowed.size(), 4u); // scopes 3 and 4, two values each

    auto show = perms::check(set, "plugin:window|show", "main", true);
    ASSERT_TRUE(show.ok());
    // Being allowed and having a scope are separate: a command without scope values still passes,
    // with an empty list.
    EXPECT_TRUE(show->allowed.empty());
}

TEST(Permissions, SyntheticGrantsForWindowsAndRemoteContent)
{
    framework::PermissionSet set;
    set.allowed["plugin:x|a"].push_back(framework::Grant { { "one" }, true, 1 });
    set.allowed["plugin:x|a"].push_back(framework::Grant { { "two" }, false, 2 });
    // Window three is both denied and allowed, neither with a scope key, so the last check of this
    // test shows the denial winning without any scope involved.
    set.denied["plugin:x|a"].push_back(framework::Grant { { "three" }, true, std::nullopt });
    set.allowed["plugin:x|a"].push_back(framework::Grant { { "three" }, true, std::nullopt });
    set.scopes[1] = { nlohmann::json { { "url", "https://one/*" } } };
    set.scopes[2] = { nlohmann::json { { "url", "https://two/*" } } };

    auto one = perms::check(set, "plugin:x|a", "one", true);
    ASSERT_TRUE(one.ok());
    // Only the scope of the matching grant comes back; key 2 belongs to window two and must not
    // leak into this result.
    EXPECT_EQ(one->allowed, std::vector<nlohmann::json> { set.scopes[1][0] });
    // A grant open to remote content still applies only to its own window.
    EXPECT_FALSE(perms::check(set, "plugin:x|a", "one", false).ok());
    auto two = perms::check(set, "plugin:x|a", "two", false);
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(two->allowed, std::vector<nlohmann::json> { set.scopes[2][0] });
    EXPECT_FALSE(perms::check(set, "plugin:x|a", "three", true).ok());
}

TEST(Permissions, UrlScopesCompareSchemeHostPortAndPath)
{
    struct Case {
        const char* pattern;
        const char* url;
        bool match;
    };
    const Case cases[] = {
        { "https://site/*", "https://site/msg.txt", true },
        { "https://site/*", "https://site", true },
        { "https://site/*", "https://SITE/a/b?x=1#f", true },
        { "https://site/*", "https://site:443/info.txt", true },
        { "https://site/*", "https://site./info.txt", true },
        { "https://site/*", "https://site.evil/x", false },
        { "https://site/*", "https://site.evil", false },
        { "https://site/*", "https://site@evil/x", false },
        { "https://site/*", "https://user:pw@site/x", false },
        { "https://site/*", "https://site:444/x", false },
        { "https://site/*", "http://site/x", false },
        { "https://site/*", "https://evil/site/x", false },
        { "https://site/*", "https://evil?https://site/", false },
        { "https://site/*", "https://evil#https://site/", false },
        { "https://site/*", "https://site\\@evil/", false },
        { "https://site/*", "ftp://site/x", false },
        { "https://site/*", "https://site /x", false },
        { "https://site/*", "https://sitex/", false },
        { "https://site/*", "site/x", false },
        { "https://site/*", "", false },
        { "https://site/docs/*", "https://site/docs/a", true },
        { "https://site/docs/*", "https://site/other", false },
        { "https://site/docs/*", "https://site/docs/../admin", false },
        { "https://site/docs/*", "https://site/docs/%2e%2e/admin", false },
        { "http://127.0.0.1:8080/*", "http://127.0.0.1:8080/a", true },
        { "http://127.0.0.1:8080/*", "http://127.0.0.1:8081/a", false },
        { "http://127.0.0.1:8080/*", "http://127.0.0.1/a", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(perms::url_matches(c.pattern, c.url), c.match) << c.pattern << " vs " << c.url;

    // One scope may mix kinds of entries. The one with a path has no url and must neither match an
    // address nor upset the check.
    CommandScope scope { { nlohmann::json { { "url", "https://site/*" } },
        nlohmann::json { { "path", "$APPDATA" } } } };
    EXPECT_TRUE(perms::check_url_scope(scope, "https://site/info.txt").ok());
    auto refused = perms::check_url_scope(scope, "https://site.evil/");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "url not allowed on the configured scope: https://site.evil/");
    // An empty scope permits nothing here, although a command itself may pass its check with an
    // empty scope list.
    EXPECT_FALSE(perms::check_url_scope(CommandScope {}, "https://site/").ok());
}

// Lays out a data folder with a file, a subfolder and a link leading out of it. GoogleTest makes a
// new fixture for each test, so the layout is rebuilt every time.
class PathScope : public ::testing::Test {
protected:
    test_support::TempDir m_tmp;

    void SetUp() override
    {
        root = m_tmp.path();
        app_data = root / "data" / "HALVORN.KAV";
        fs::create_directories(app_data / "sub");
        fs::create_directories(root / "outside");
        std::ofstream(app_data / "file.txt") << "x";
        // As text, escape/x lies below the data folder, but on disk it is in outside. This makes
        // the tests fail for a check that compares only the spelling.
        fs::create_directory_symlink(root / "outside", app_data / "escape");
    }

    fs::path root, app_data;
};

TEST_F(PathScope, AppDataAndItsDirectEntriesOnly)
{
    // The first entry covers the folder itself and the second exactly one level below it, which is
    // why sub passes and sub/deeper does not.
    const CommandScope scope { { nlohmann::json { { "path", "$APPDATA" } },
        nlohmann::json { { "path", "$APPDATA/*" } } } };
    struct Case {
        fs::path path;
        bool allowed;
    };
    // Paths are judged by where they lead. Going up from the data folder and back into HALVORN.KAV
    // reaches file.txt and passes, while sub/../../x ends beside the folder and fails. The -evil
    // row shares the folder's leading text but is a different folder.
    const Case cases[] = {
        { app_data, true },
        { app_data / "file.txt", true },
        { app_data / "new.db", true }, // need not exist yet
        { app_data / "sub", true },
        { app_data / "sub" / "deeper", false },
        { app_data / ".." / "HALVORN.KAV" / "file.txt", true },
        { app_data / ".." / "other", false },
        { app_data / "sub" / ".." / ".." / "x", false },
        { app_data / "escape", false }, // a link that leads out of the folder
        { app_data / "escape" / "x", false },
        { root / "outside", false },
        { "relative/file.txt", false },
        { "/etc/passwd", false },
        { fs::path(app_data.string() + "-evil") / "x", false },
    };
    for (const auto& c : cases) {
        auto r = perms::check_path_scope(scope, c.path, app_data);
        EXPECT_EQ(r.ok(), c.allowed) << c.path;
        if (!r.ok()) {
            // The refusal repeats the path as it was asked for, with its dots and links
            // unresolved.
            EXPECT_EQ(r.error(), "forbidden path: " + c.path.string());
        }
    }
    // Two stars reach any depth below the folder but not the folder itself, and they do not excuse
    // a link that leads outside.
    const CommandScope recursive { { nlohmann::json { { "path", "$APPDATA/**" } } } };
    EXPECT_TRUE(perms::check_path_scope(recursive, app_data / "sub" / "deeper", app_data).ok());
    EXPECT_FALSE(perms::check_path_scope(recursive, app_data, app_data).ok());
    EXPECT_FALSE(perms::check_path_scope(recursive, app_data / "escape" / "x", app_data).ok());
    EXPECT_FALSE(perms::check_path_scope(CommandScope {}, app_data / "file.txt", app_data).ok());
}

}
