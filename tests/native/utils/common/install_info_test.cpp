/*
 * Tests the lookup that turns a package's display name and version into an install path. It draws
 * on two sources: uninstall entries, held here in memory, and Start Menu shortcuts, written as
 * real files under a temporary folder. The newest recent shortcut whose target has an agreeing
 * product version gives the path; otherwise the icon or location of the uninstall entry does. The
 * early tests take the steps one by one, and the later ones run the whole lookup with a fixed
 * clock. The lookup sources only point at the entries and the folder tree, so both must outlive
 * them.
 */
#include "support/lnk_pe_builders.h"
#include "support/temp_dir.h"

#include "utils/common/install_info.h"

#include <gtest/gtest.h>

#include <map>

using test_support::TempDir;
using namespace installinfo_test;
using utils::common::FileTime;
using utils::common::ShortcutCandidate;
using utils::common::UninstallEntry;

namespace {

namespace fs = std::filesystem;

// Uninstall entries held in memory: roots of (entry name, values) in enumeration order.
class MemoryEntries final : public platform::UninstallEntries {
public:
    using Values = std::map<std::string, std::string>;
    using Root = std::vector<std::pair<std::string, Values>>;

    explicit MemoryEntries(std::vector<Root> roots)
        : m_roots(std::move(roots))
    {
    }

    std::size_t root_count() const override { return m_roots.size(); }

    // Names come back in the order the test wrote them, which lets a test decide which entry is
    // met first. A root index out of range throws.
    std::vector<std::string> entry_names(std::size_t root) const override
    {
        std::vector<std::string> names;
        for (const auto& [name, values] : m_roots.at(root))
            names.push_back(name);
        return names;
    }

    // A missing entry and a missing value both answer the empty string, so callers cannot tell
    // them apart from a value that is empty.
    std::string value(std::size_t root, const std::string& entry, std::string_view name) const override
    {
        // Counted before the search so that reads which find nothing count too.
        ++reads;
        for (const auto& [n, values] : m_roots.at(root)) {
            if (n != entry)
                continue;
            auto it = values.find(std::string(name));
            return it == values.end() ? "" : it->second;
        }
        return {};
    }

    // Mutable because value() is const in the interface. One test uses the count to check how
    // little is read.
    mutable int reads = 0;

private:
    std::vector<Root> m_roots;
};

// File times count steps of 100 nanoseconds, ten million to the second.
constexpr FileTime second = 10'000'000;
// A fixed time makes every age exact to a single step, which the tests at the edge of the age
// limit depend on.
constexpr FileTime now = 134'000'000'000'000'000LL; // some day in 2025

// Start Menu trees under a temporary folder, with the environment and clock pointing at them.
struct Machine {
    // Must stay the first member: the two folders below are initialised from it, and members are
    // initialised in the order they are declared.
    TempDir dir;
    fs::path program_data = dir.path() / "ProgramData";
    fs::path app_data = dir.path() / "AppData";

    // Both trees have the same path below their base, so one helper serves ProgramData and AppData
    // alike.
    fs::path programs(const fs::path& base) const { return base / "Microsoft" / "Windows" / "Start Menu" / "Programs"; }

    // A program file with a product version (none when `version` is empty) and a shortcut to it
    // written `age` before now.
    fs::path add_program(const fs::path& tree, const std::string& link, const std::string& exe,
        const std::u16string& version, FileTime age)
    {
        // Targets share one folder whichever tree holds the shortcut, so two programs in a test
        // need different exe names or the second overwrites the first.
        fs::path target = dir.path() / "programs" / exe;
        // Without a version the file is just the two letters an executable begins with, so no
        // product version can be read from it.
        write_file(target, version.empty() ? Bytes { 'M', 'Z' } : pe_with_product_version(version));
        return add_shortcut(tree, link, target.string(), age);
    }

    fs::path add_shortcut(const fs::path& tree, const std::string& link, const std::string& target, FileTime age)
    {
        LnkSpec spec;
        spec.local_base_path = target;
        if (target.empty())
            spec.link_info_flags = 0; // a shortcut without a local target
        fs::path path = programs(tree) / link;
        write_file(path, build_lnk(spec));
        // Set after the file is written, because writing would replace it with the real time. A
        // negative age gives a time in the future.
        fs::last_write_time(path, utils::common::from_file_time(now - age));
        return path;
    }

    // The first function keeps a pointer to this Machine, so the sources must not be used after it
    // is gone. The entries may be null, for a lookup by shortcuts alone. Variables other than the
    // two named here count as unset.
    utils::common::InstallLookupSources sources(const platform::UninstallEntries* entries) const
    {
        return {
            entries,
            [this](const char* name) -> std::optional<std::string> {
                if (std::string_view(name) == "ProgramData")
                    return program_data.string();
                if (std::string_view(name) == "APPDATA")
                    return app_data.string();
                return std::nullopt;
            },
            [] { return now; },
        };
    }
};

// The entry most tests share. Its icon makes "C:\App\app.exe" the path to expect whenever no
// shortcut agrees.
const MemoryEntries::Values app_entry {
    { "DisplayName", "My App" },
    { "DisplayIcon", "C:\\App\\app.exe,0" },
    { "InstallLocation", "C:\\App\\" },
    { "UninstallString", "\"C:\\App\\uninstall.exe\" /S" },
    { "Publisher", "Maker" },
};

}

TEST(InstallInfo, DisplayNameMatchesExactlyButForAsciiCase)
{
    // The entry without a name comes first, so a search that let an empty name match would stop
    // there.
    MemoryEntries entries({ {
        { "{no-name}", {} },
        { "accent", { { "DisplayName", "Caf\u00E9" } } },
        { "app", app_entry },
    } });
    const std::pair<std::string, std::string> cases[] = {
        { "My App", "My App" }, { "MY APP", "My App" }, { "my app", "My App" }, { "My  App", "" }, { " My App", "" },
        { "My App ", "" }, { "My", "" },                   // a name winget's table cut short
        { "Caf\u00E9", "Caf\u00E9" }, { "CAF\u00C9", "" }, // non-ASCII letters keep their case
        { "", "" }, // an empty name matches nothing, not the entry without a name
    };
    // A failed search gives an entry with an empty name and no separate error, so "" stands for no
    // match in the table.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(utils::common::find_uninstall_entry(entries, name).display_name, expected) << '"' << name << '"';

    auto entry = utils::common::find_uninstall_entry(entries, "my app");
    EXPECT_EQ(entry.display_icon, "C:\\App\\app.exe,0");
    EXPECT_EQ(entry.install_location, "C:\\App\\");
    EXPECT_EQ(entry.uninstall_string, "\"C:\\App\\uninstall.exe\" /S");
}

TEST(InstallInfo, NativeRootWinsAndTheSecondIsSearchedOnlyWithoutAMatch)
{
    auto native = app_entry;
    native["InstallLocation"] = "C:\\Program Files\\App";
    auto wow = app_entry;
    wow["InstallLocation"] = "C:\\Program Files (x86)\\App";
    // Both roots hold a match under different entry names, so only the order of the roots can
    // decide.
    MemoryEntries both({ { { "a", native } }, { { "b", wow } } });
    EXPECT_EQ(utils::common::find_uninstall_entry(both, "My App").install_location, "C:\\Program Files\\App");

    MemoryEntries second_only({ { { "x", { { "DisplayName", "Other" } } } }, { { "b", wow } } });
    EXPECT_EQ(utils::common::find_uninstall_entry(second_only, "My App").install_location,
        "C:\\Program Files (x86)\\App");

    // Until the match only DisplayName is read: one read per entry, then four for the match.
    MemoryEntries many(
        { { { "1", { { "DisplayName", "A" } } }, { "2", { { "DisplayName", "B" } } }, { "3", app_entry } } });
    (void)utils::common::find_uninstall_entry(many, "My App");
    // DisplayName is read for each of the three entries, the third being the match, and then three
    // more values of that entry. A second read of its name or an unused value would raise the
    // count.
    EXPECT_EQ(many.reads, 3 + 3);
}

TEST(InstallInfo, FallbackPath)
{
    // The icon is taken when "exe" occurs anywhere in it in any letter case, not only as the
    // extension: "C:\Executor\tool.ico" passes because of its folder, while "C:\App\app.ico" gives
    // way to the location. The icon index after the comma is cut off, but quotes are kept.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        { "C:\\App\\app.exe,0", "C:\\Loc", "C:\\App\\app.exe" },
        { "\"C:\\Program Files\\App\\app.exe\",0", "C:\\Loc", "\"C:\\Program Files\\App\\app.exe\"" },
        { "C:\\App\\APP.EXE", "C:\\Loc", "C:\\App\\APP.EXE" },
        { "C:\\App\\app.ico", "C:\\Loc", "C:\\Loc" },
        { "C:\\Executor\\tool.ico", "C:\\Loc", "C:\\Executor\\tool.ico" },
        { "", "", "" },
    };
    for (const auto& [icon, location, expected] : cases) {
        UninstallEntry entry { "n", icon, location, "" };
        EXPECT_EQ(utils::common::fallback_install_path(entry), expected) << icon;
    }
}

TEST(InstallInfo, VersionAgreesWhenTheProductVersionCutToItsPartsContainsIt)
{
    const std::tuple<std::string, std::string, bool> cases[] = {
        { "1.2.3.0", "1.2.3", true }, // cut to 1.2.3
        { "1.2.3.0", "1.2.3.0.1", false },
        { "1.2.9.1", "1.2", true },
        { "11.2.0.0", "1.2", true }, // cut to 11.2, which holds 1.2
        { "1.23", "1.2", true },
        { "7.4.2 SHA: 9f3c1e", "7.4.2", true }, // text after the number stays in the last part
        { "1.2.3-beta", "1.2.3", true },
        { "v10.0.1", "10.0", true }, // and text before it
        { "Version 3.1", "3.1", true },
        { "1.2", "1.2.3", false },
        { "1.2.4.3", "1.2.3", false }, // the 3 lies beyond the parts compared
        { "V1.2", "v1.2", false },     // letter case counts
        { "1.2", "1.2", true },
        { "", "1.0", false },
        { "4.5.6", "", true },
        { "", "", true },
        { "1.2.3", "latest", false },
        { "1.2.3", "1.2.", true },
    };
    for (const auto& [product, version, agrees] : cases)
        EXPECT_EQ(utils::common::version_agrees(product, version), agrees) << product << " vs " << version;
}

TEST(InstallInfo, AgeFilterAndNewestFirstOrder)
{
    // The limit is 1800 seconds: exactly that age is kept and one step more is dropped, as is one
    // step into the future. The smallest possible time is there because subtracting it from now
    // would overflow 64 bits, so the filter must not work out the age that way.
    std::vector<ShortcutCandidate> candidates {
        { "limit", now - 1800 * second },
        { "just-too-old", now - 1800 * second - 1 },
        { "future", now + 1 },
        { "a-equal", now - 60 * second },
        { "newest", now },
        { "b-equal", now - 60 * second },
        { "far-past", std::numeric_limits<FileTime>::min() },
    };
    auto kept = utils::common::recent_newest_first(candidates, now);
    std::vector<std::string> names;
    for (const auto& c : kept)
        names.push_back(c.path.string());
    // The two equal times stay in the order they were given, although a newer candidate stood
    // between them. The lookup relies on this when both trees hold shortcuts of the same age.
    EXPECT_EQ(names, (std::vector<std::string> { "newest", "a-equal", "b-equal", "limit" }));
}

TEST(InstallInfo, ShortcutWalkFindsOnlyLnkFilesInOrder)
{
    Machine m;
    auto data = m.programs(m.program_data);
    auto app = m.programs(m.app_data);
    // The extension matches in any letter case. The next two files must be left out: the name
    // ".lnk" is all stem and has no extension, and "readme.lnk.txt" ends in another one.
    write_file(data / "Setup.LNK", Bytes { 1 });
    write_file(data / ".lnk", Bytes { 1 });
    write_file(data / "readme.lnk.txt", Bytes { 1 });
    // A folder with a shortcut's name is entered but is not listed itself.
    fs::create_directories(data / "Tools.lnk");
    write_file(data / "Tools.lnk" / "inner.lnk", Bytes { 1 });
    write_file(app / "user.lnk", Bytes { 1 });
    fs::create_directories(m.dir.path() / "elsewhere");
    write_file(m.dir.path() / "elsewhere" / "outside.lnk", Bytes { 1 });
    // A linked folder is not entered, so outside.lnk must not appear in the result.
    fs::create_directory_symlink(m.dir.path() / "elsewhere", data / "linked");
    fs::create_symlink(app / "user.lnk", data / "alias.lnk"); // a link to a file counts
    // A link that leads nowhere is skipped and does not end the walk.
    fs::create_symlink(m.dir.path() / "nowhere", data / "broken.lnk");

    auto found = utils::common::collect_recent_shortcuts(m.sources(nullptr).environment);
    std::vector<std::string> names;
    for (const auto& c : found)
        names.push_back(c.path.filename().string());
    // The last name is left out of the sorting, so the comparison also proves that the AppData
    // shortcut comes after all those from ProgramData.
    std::sort(names.begin(), names.end() - 1); // listing order within the first tree is the file system's
    EXPECT_EQ(names, (std::vector<std::string> { "Setup.LNK", "alias.lnk", "inner.lnk", "user.lnk" }));

    // Unset variables yield nothing.
    EXPECT_TRUE(utils::common::collect_recent_shortcuts([](const char*) { return std::nullopt; }).empty());
}

TEST(InstallInfo, NewestAgreeingShortcutGivesTheInstallPath)
{
    Machine m;
    MemoryEntries entries({ { { "app", app_entry } } });
    // Built once and used for all three lookups, because the folders are read again on each call
    // and shortcuts added in between are seen.
    auto sources = m.sources(&entries);

    // Newest first: the 10-second-old shortcut's target has another version and is passed over.
    m.add_program(m.program_data, "Other.lnk", "other.exe", u"2, 0, 0, 0", 10 * second);
    // This version is written with commas and blanks and must still agree with "1.2.3", so the
    // separators have to be brought to dots before comparing.
    m.add_program(m.app_data, "App.lnk", "app.exe", u"1, 2, 3, 0", 300 * second);
    // Its version agrees, but at 3600 seconds it is past the age limit.
    m.add_program(m.program_data, "Old.lnk", "old.exe", u"1.2.3.0", 3600 * second);
    auto info = utils::common::find_install_info("Maker.App", "My App", "1.2.3", sources);
    EXPECT_EQ(info.install_path, (m.dir.path() / "programs" / "app.exe").string());
    EXPECT_EQ(info.name, "My App");
    EXPECT_EQ(info.id, "Maker.App");
    EXPECT_EQ(info.version, "1.2.3");
    EXPECT_EQ(info.install_location, "C:\\App\\");
    EXPECT_EQ(info.uninstall_string, "\"C:\\App\\uninstall.exe\" /S");

    // A longer expected version than the product has: no agreement, the entry's icon decides.
    info = utils::common::find_install_info("Maker.App", "My App", "1.2.3.0.1", sources);
    // The shortcuts are still there, but none of their versions has the five parts expected. The
    // path is the entry's icon with ",0" removed.
    EXPECT_EQ(info.install_path, "C:\\App\\app.exe");

    // The empty version agrees with the newest candidate, even without a version resource.
    m.add_program(m.app_data, "Plain.lnk", "plain.exe", u"", 1 * second);
    // An empty expected version is contained in any product version, so age alone decides, and
    // plain.exe at one second is the newest.
    info = utils::common::find_install_info("Maker.App", "My App", "", sources);
    EXPECT_EQ(info.install_path, (m.dir.path() / "programs" / "plain.exe").string());
}

TEST(InstallInfo, ShortcutWhoseProductVersionHoldsTheExpectedOneAmongOtherTextAgrees)
{
    Machine m;
    MemoryEntries entries({ { { "app", app_entry } } });
    // Newest first: the first two targets' versions cut to three parts do not hold 7.4.2.
    m.add_program(m.program_data, "Other.lnk", "other.exe", u"7.4.3.2", 5 * second);
    // A product version with fewer parts than expected is compared as it stands, and "7.4" cannot
    // contain "7.4.2".
    m.add_program(m.program_data, "Short.lnk", "short.exe", u"7.4", 10 * second);
    // Agrees because "17.4.2" contains "7.4.2"; the match need not begin at the start of a number.
    m.add_program(m.program_data, "Tool.lnk", "tool.exe", u"Version 17.4.2, build 9", 60 * second);
    auto info = utils::common::find_install_info("Maker.Tool", "My App", "7.4.2", m.sources(&entries));
    EXPECT_EQ(info.install_path, (m.dir.path() / "programs" / "tool.exe").string());
}

TEST(InstallInfo, EqualTimesTryTheProgramDataTreeFirst)
{
    Machine m;
    // The AppData program is written first, so neither the order of creation nor the time can
    // explain the expected result.
    m.add_program(m.app_data, "User.lnk", "user.exe", u"3.0", 5 * second);
    m.add_program(m.program_data, "Machine.lnk", "machine.exe", u"3.0", 5 * second);
    // With null entries the name has nothing to match, yet the shortcut alone still gives a path.
    auto info = utils::common::find_install_info("id", "nothing", "3.0", m.sources(nullptr));
    EXPECT_EQ(info.install_path, (m.dir.path() / "programs" / "machine.exe").string());
}

TEST(InstallInfo, AgreeingShortcutWithoutTargetFallsBack)
{
    Machine m;
    MemoryEntries entries({ { { "app", { { "DisplayName", "My App" }, { "InstallLocation", "/opt/app" } } } } });
    m.add_program(m.program_data, "Old.lnk", "old.exe", u"9.9", 20 * second);
    // Old.lnk would also agree with the empty version and does have a target, but the search stops
    // at the first agreement. With no target there, the path comes from the entry, which has no
    // icon, so its location is used.
    m.add_shortcut(m.program_data, "Network.lnk", "", 10 * second); // newest, agrees with "", no target
    auto info = utils::common::find_install_info("id", "My App", "", m.sources(&entries));
    EXPECT_EQ(info.install_path, "/opt/app");
}

TEST(InstallInfo, NothingFoundKeepsIdAndVersionInKeyOrder)
{
    Machine m;
    // Two roots without entries, so both are searched and neither matches.
    MemoryEntries entries({ {}, {} });
    auto info = utils::common::find_install_info("Maker.Tool", "Tool", "1.0", m.sources(&entries));
    // Comparing the dumped text fixes the order of the keys and shows that values not found are
    // written as empty strings, not left out or null.
    EXPECT_EQ(utils::common::to_json(info).dump(),
        R"({"name":"","id":"Maker.Tool","version":"1.0","install_path":"","install_location":"","uninstall_string":""})");

    // Old and future shortcuts are no candidates.
    m.add_program(m.program_data, "Old.lnk", "old.exe", u"1.0", 1801 * second);
    m.add_program(m.program_data, "Future.lnk", "future.exe", u"1.0", -5 * second);
    // Both versions agree with "1.0", so only their times can have kept them out.
    EXPECT_EQ(utils::common::find_install_info("Maker.Tool", "Tool", "1.0", m.sources(&entries)).install_path, "");
    // The age limit itself is included.
    m.add_program(m.program_data, "Limit.lnk", "limit.exe", u"1.0", 1800 * second);
    EXPECT_EQ(utils::common::find_install_info("Maker.Tool", "Tool", "1.0", m.sources(&entries)).install_path,
        (m.dir.path() / "programs" / "limit.exe").string());
}

TEST(InstallInfo, FileTimesRoundTrip)
{
    // The values that are one step off a full second show that the conversion keeps the full
    // 100-nanosecond precision both ways.
    for (FileTime t : { now, now - 1, now - 1800 * second - 1, FileTime { 116444736000000000LL } })
        EXPECT_EQ(utils::common::to_file_time(utils::common::from_file_time(t)), t);
    // The two clocks are read at different moments, hence a tolerance of ten minutes. As doubles,
    // values of this size are exact only to about 16 steps, which is nothing beside it.
    EXPECT_NEAR(static_cast<double>(utils::common::file_time_now()),
        static_cast<double>(utils::common::to_file_time(std::filesystem::file_time_type::clock::now())),
        600.0 * second);
}
