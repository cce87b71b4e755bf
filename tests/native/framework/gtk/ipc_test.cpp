/*
 * Checks how the native side decides that a page address belongs to the application and how it
 * builds the two scripts it hands to the page, one delivering an event and one setting up the
 * bridge. Both scripts embed outside text, so the tests compare exact escaped output.
 */
#include "framework/ipc.h"

#include <gtest/gtest.h>

namespace {

TEST(Ipc, TrustsOnlyTheApplicationOrigin)
{
    struct Case {
        const char* uri;
        bool trusted;
    };
    const Case cases[] = {
        { "app://localhost", true },
        { "app://localhost/", true },
        { "app://localhost/index.html#/store", true },
        { "app://localhost.evil/", false },
        { "app://localhost@evil/", false },
        { "app://localhost:8080/", false },
        { "http://localhost/", false },
        { "https://app.localhost/", false },
        { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(framework::ipc::is_trusted_uri(c.uri), c.trusted) << c.uri;
}

TEST(Ipc, EventScriptsCarryPayloadsAsData)
{
    std::string script = framework::ipc::event_script("language_change", "\"); alert(1); //\xE2\x80\xA8</script>");
    EXPECT_EQ(script,
        "window.__ipc && window.__ipc.__emit(\"language_change\", \"\\\"); alert(1); //\\u2028</script>\");");
}

TEST(Ipc, BridgeScriptCarriesTheProcessKeyAndLabel)
{
    std::string script = framework::ipc::bridge_script("main");
    EXPECT_NE(script.find("const key = \"" + framework::ipc::process_key() + "\"\n"), std::string::npos);
    EXPECT_NE(script.find("const windowLabel = \"main\"\n"), std::string::npos);
    EXPECT_EQ(framework::ipc::process_key().size(), 64u);
    // Every name the build leaves for the native side is filled in, and the whole file came along.
    EXPECT_EQ(script.find("__IPC_"), std::string::npos);
    EXPECT_NE(script.find("Object.defineProperty(window, '__ipc'"), std::string::npos);
    EXPECT_EQ(script.find('\0'), std::string::npos);
    EXPECT_TRUE(script.ends_with("})()\n"));
    // A label is data in the script, whatever it holds.
    EXPECT_NE(
        framework::ipc::bridge_script("a\"b</script>\xE2\x80\xA8").find(R"(const windowLabel = "a\"b</script>\u2028")"),
        std::string::npos);
}

}
