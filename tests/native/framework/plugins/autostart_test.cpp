/*
 * Exercises the desktop entry that starts the program at login: enabling writes it, disabling
 * removes it, and the state is asked for in between. The written file is read back with GLib's key
 * file and shell parsers, so the quoting is judged by the arguments a launcher would get and not
 * only by the text. The fixture redirects the configuration folder, and the last test blocks the
 * paths on purpose to compare the error texts.
 */
#include "framework/plugins/autostart.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using framework::plugins::AutostartEntry;

// What a desktop reads back: the Exec string value unescaped, then split by the quoting rules.
std::vector<std::string> read_back_exec(const fs::path& file)
{
    GKeyFile* kf = g_key_file_new();
    GError* error = nullptr;
    std::vector<std::string> out;
    if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, &error)) {
        gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", &error);
        EXPECT_NE(exec, nullptr) << (error ? error->message : "");
        gint argc = 0;
        gchar** argv = nullptr;
        if (exec && g_shell_parse_argv(exec, &argc, &argv, &error)) {
            for (int i = 0; i < argc; ++i)
                out.emplace_back(argv[i]);
            g_strfreev(argv);
        }
        // The lookup returns a string the caller owns, and g_free accepts null, so a failed lookup
        // needs no branch of its own.
        g_free(exec);
    }
    // Each step runs only after the one before it succeeded, so a null error here covers loading,
    // lookup and splitting together.
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    g_key_file_free(kf);
    return out;
}

// Points XDG_CONFIG_HOME into a temporary folder during each test, so that the default entry path
// does not lead to the user's real autostart folder.
class Autostart : public ::testing::Test {
protected:
    test_support::TempDir m_tmp;

    void SetUp() override
    {
        root = m_tmp.path();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // The text is copied because setenv may invalidate the pointer from getenv. An empty
        // optional means the variable was unset, which TearDown must tell apart from an empty
        // value.
        saved = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    }
    void TearDown() override
    {
        if (saved)
            setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    fs::path root;
    std::optional<std::string> saved;
};

TEST_F(Autostart, EnableWritesAnEntryThatStartsTheProgramWithItsFlags)
{
    auto file = framework::plugins::autostart_file("HALVORN.KAV");
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(*file, root / "config" / "autostart" / "HALVORN.KAV.desktop");

    AutostartEntry entry { *file, "HALVORN.KAV", "/opt/halvorn kav/bin/halvorn_kav", { "--flag1", "--flag2" } };
    // Neither the entry nor its folder exists yet; that reads as not enabled, not as a failure.
    EXPECT_FALSE(*entry.is_enabled());
    ASSERT_TRUE(entry.enable().ok());
    EXPECT_TRUE(*entry.is_enabled());

    std::ifstream in(*file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.str().find("Exec=\"/opt/halvorn kav/bin/halvorn_kav\" \"--flag1\" \"--flag2\"\n"), std::string::npos)
        << text.str();
    EXPECT_EQ(read_back_exec(*file),
        (std::vector<std::string> { "/opt/halvorn kav/bin/halvorn_kav", "--flag1", "--flag2" }));

    // Enabling again keeps one entry; disabling removes it, twice is fine.
    ASSERT_TRUE(entry.enable().ok());
    // A count of one also shows that no temporary file stays beside the entry.
    EXPECT_EQ(std::distance(fs::directory_iterator(file->parent_path()), fs::directory_iterator {}), 1);
    ASSERT_TRUE(entry.disable().ok());
    EXPECT_FALSE(fs::exists(*file));
    EXPECT_FALSE(*entry.is_enabled());
    EXPECT_TRUE(entry.disable().ok());
}

TEST_F(Autostart, PathsWithSpecialCharactersSurviveTheQuoting)
{
    auto file = root / "config" / "autostart" / "x.desktop";
    // Quote, dollar, backtick and backslash keep a meaning inside double quotes, and a percent
    // sign starts a field code. All the programs share one file, so each enable must also replace
    // the entry before it.
    for (std::string program : { "/tmp/a\"b/prog", "/tmp/$HOME/prog", "/tmp/back`tick`/prog", "/tmp/back\\slash/prog",
             "/tmp/100%/prog", "/tmp/程序/prog", "/tmp/semi;colon 'single'/prog" }) {
        AutostartEntry entry { file, "X", program, { "--flag1", "--flag2" } };
        ASSERT_TRUE(entry.enable().ok()) << program;
        auto argv = read_back_exec(file);
        // "%%" is the desktop's own field-code escape; the launcher turns it into "%".
        for (auto& a : argv)
            for (std::size_t p; (p = a.find("%%")) != std::string::npos;)
                a.replace(p, 2, "%");
        EXPECT_EQ(argv, (std::vector<std::string> { program, "--flag1", "--flag2" })) << program;
    }
    // A key file value ends with its line, so this path is refused.
    AutostartEntry bad { file, "X", "/tmp/line\nbreak", {} };
    EXPECT_FALSE(bad.enable().ok());
}

}

// The page shows these texts as they come ("设置开机自启动失败: cannot create …: Not a directory"): what
// could not be done, a colon, and the system's message alone.
TEST_F(Autostart, FailuresNameTheFileAndTheSystemsMessage)
{
    // The file takes the name of the configuration folder, so autostart cannot be created below
    // it.
    std::ofstream(root / "config") << "a file where the folder goes";
    AutostartEntry blocked { root / "config" / "autostart" / "x.desktop", "X", "/bin/prog", {} };
    EXPECT_EQ(blocked.enable().error(),
        "cannot create " + (root / "config" / "autostart").string() + ": Not a directory");
    // The same obstacle that makes enabling and disabling fail still gives a plain answer here:
    // not enabled.
    EXPECT_FALSE(*blocked.is_enabled());
    EXPECT_EQ(blocked.disable().error(),
        "cannot remove " + (root / "config" / "autostart" / "x.desktop").string() + ": Not a directory");
    // Nothing to remove is no failure.
    fs::create_directories(root / "empty");
    EXPECT_TRUE((AutostartEntry { root / "empty" / "x.desktop", "X", "/bin/prog", {} }).disable().ok());

    // The folder has the entry's own name and needs content, since an empty one could simply be
    // removed.
    fs::create_directories(root / "full" / "x.desktop" / "inside");
    AutostartEntry full { root / "full" / "x.desktop", "X", "/bin/prog", {} };
    EXPECT_EQ(full.disable().error(),
        "cannot remove " + (root / "full" / "x.desktop").string() + ": Directory not empty");
    // An entry renamed onto a folder: the temporary file is not left behind.
    EXPECT_EQ(full.enable().error(), "cannot write " + (root / "full" / "x.desktop").string() + ": Is a directory");
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "full"), fs::directory_iterator()), 1);
}
