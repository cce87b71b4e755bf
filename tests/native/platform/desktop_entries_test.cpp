/*
 * Checks that desktop files can be read as uninstall entries. The test fills two temporary data
 * folders, points the XDG variables at them, and reads values back by root number, file name and
 * value name. It then hands the same entries to find_uninstall_entry, to show that the general
 * search works on them.
 */
#include "support/lnk_pe_builders.h"
#include "support/temp_dir.h"

#include "platform/uninstall_entries.h"
#include "utils/common/install_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using test_support::TempDir;
using namespace installinfo_test;

namespace {

// The stream is a temporary, closed at the end of its statement, so the text is in the file when
// this returns.
void write_text(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Points the XDG data variables at temporary folders for one test.
class XdgScope {
public:
    // Both old values are saved before either variable is changed.
    XdgScope(const std::filesystem::path& home, const std::filesystem::path& dirs)
    {
        save("XDG_DATA_HOME", m_home);
        save("XDG_DATA_DIRS", m_dirs);
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
    }
    ~XdgScope()
    {
        restore("XDG_DATA_HOME", m_home);
        restore("XDG_DATA_DIRS", m_dirs);
    }

private:
    static void save(const char* name, std::optional<std::string>& slot)
    {
        // Copied into a string, because a later setenv may invalidate getenv's pointer. An unset
        // variable leaves the slot empty, which differs from one set to "".
        if (const char* v = std::getenv(name))
            slot = v;
    }
    static void restore(const char* name, const std::optional<std::string>& slot)
    {
        if (slot)
            ::setenv(name, slot->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> m_home, m_dirs;
};

}

TEST(DesktopEntries, DesktopFilesStandForUninstallEntries)
{
    TempDir dir;
    auto home = dir.path() / "home";
    auto system = dir.path() / "system";
    write_text(home / "applications" / "vendor" / "editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\nIcon=/opt/editor/editor.png\n"
        "Exec=/opt/editor/bin/editor %F\nX-UninstallString=/opt/editor/uninstall --quiet\n");
    write_text(system / "applications" / "tool.desktop",
        "[Desktop Entry]\nType=Application\nName=Tool\nIcon=tool\nExec=tool\nPath=/srv/tool\n");
    write_text(system / "applications" / "broken.desktop", "not a key file\n");
    write_text(system / "applications" / "notes.txt", "[Desktop Entry]\nName=Notes\n");
    // Declared after dir, so it is destroyed first: the variables are restored before the folders
    // go.
    XdgScope scope(home, system);

    auto entries = platform::system_uninstall_entries();
    ASSERT_EQ(entries->root_count(), 2u);
    // The subfolder becomes part of the name: vendor/editor.desktop gives vendor-editor.desktop.
    EXPECT_EQ(entries->entry_names(0), (std::vector<std::string> { "vendor-editor.desktop" }));
    // A file that cannot be parsed is still listed, with empty values; notes.txt is left out for
    // its extension.
    EXPECT_EQ(entries->entry_names(1), (std::vector<std::string> { "broken.desktop", "tool.desktop" }));
    EXPECT_EQ(entries->value(0, "vendor-editor.desktop", "DisplayName"), "Text Editor");
    EXPECT_EQ(entries->value(0, "vendor-editor.desktop", "DisplayIcon"), "/opt/editor/editor.png");
    // Without a Path key the folder comes from Exec: "/opt/editor/bin/editor %F" gives
    // /opt/editor/bin. tool.desktop has Path, and that is used.
    EXPECT_EQ(entries->value(0, "vendor-editor.desktop", "InstallLocation"), "/opt/editor/bin");
    EXPECT_EQ(entries->value(0, "vendor-editor.desktop", "UninstallString"), "/opt/editor/uninstall --quiet");
    EXPECT_EQ(entries->value(1, "tool.desktop", "InstallLocation"), "/srv/tool");
    EXPECT_EQ(entries->value(1, "tool.desktop", "UninstallString"), "");
    EXPECT_EQ(entries->value(1, "broken.desktop", "DisplayName"), "");
    EXPECT_EQ(entries->value(1, "missing.desktop", "DisplayName"), "");

    // The search ignores case.
    auto entry = utils::common::find_uninstall_entry(*entries, "text editor");
    EXPECT_EQ(entry.display_name, "Text Editor");
    EXPECT_EQ(entry.install_location, "/opt/editor/bin");
}
