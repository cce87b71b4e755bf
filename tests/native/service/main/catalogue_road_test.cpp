// The catalogue commands end to end: command body, the external-command runner and the stand-in
// winget with its real manifest catalogue.
#include "service/main/catalogue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using service::main::appstore_detail;
using service::main::appstore_search;
using service::main::winget_list;

const std::string winget = HALVORN_WINGET_STANDIN;

class CatalogueRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart, the test name keeps tests
        // within one process apart.
        m_dir = fs::temp_directory_path()
            / ("catalogue_road_" + std::to_string(::getpid()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left, since an old args.log
        // would show up as extra runs. A path that does not exist is no error here.
        fs::remove_all(m_dir);
        // A parameterised test has a slash in its name, as in GivesTheAnswersOfEnglish/zh_CN, so
        // more than one level may have to be created.
        fs::create_directories(m_dir);
        set("HALVORN_WINGET_ARGS_LOG", (m_dir / "args.log").string());
        set("HALVORN_WINGET_STATE", (m_dir / "installed.json").string());
    }

    void TearDown() override
    {
        // Only names that went through set() are known here. Code that calls setenv directly, as
        // answers_in does, has to unset its variables itself.
        for (const std::string& name : m_set)
            ::unsetenv(name.c_str());
        fs::remove_all(m_dir);
    }

    void set(const std::string& name, const std::string& value)
    {
        ::setenv(name.c_str(), value.c_str(), 1);
        // A set, because tests set the same name several times, for example a width of 60, then
        // 40, then 20.
        m_set.insert(name);
    }

    // Every run's argument list, in order.
    std::vector<std::vector<std::string>> runs() const
    {
        std::vector<std::vector<std::string>> out;
        // When nothing was run there is no log; the stream then fails to open, the loop reads no
        // line and the result is empty. BlankSearchRunsNothing relies on that.
        std::ifstream in(m_dir / "args.log");
        for (std::string line; std::getline(in, line);)
            out.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
        return out;
    }

    // Puts a file into the test's directory, replacing one of the same name, and returns its path
    // for use in an environment variable.
    fs::path write(const std::string& name, const std::string& content)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before winget is started. Binary mode keeps the line ends of
        // recorded output.
        std::ofstream(m_dir / name, std::ios::binary) << content;
        return m_dir / name;
    }

    fs::path m_dir;
    // Names of the variables TearDown has to unset.
    std::set<std::string> m_set;
};

TEST_F(CatalogueRoad, SearchFindsWideNamesAndAnswersCompactJson)
{
    auto answer = appstore_search("腾讯QQ", winget);
    ASSERT_TRUE(answer.ok()) << answer.error();
    // Compared as text and not as parsed JSON, so the order of the keys and the absence of blanks
    // are part of what is checked.
    EXPECT_EQ(answer.value(), R"([{"name":"腾讯QQ","id":"Tencent.QQ","version":"9.9.0.14569","source":"winget"}])");
    EXPECT_EQ(runs(), (std::vector<std::vector<std::string>> { { "search", "腾讯QQ", "-s", "winget" } }));
}

TEST_F(CatalogueRoad, EveryRowOfAWideTableKeepsItsFields)
{
    // Tag and moniker hits add a Match column; wide names shift nothing at any table width.
    for (std::string width : { "", "120" }) {
        if (!width.empty())
            set("HALVORN_WINGET_WIDTH", width);
        auto answer = appstore_search("a", winget);
        ASSERT_TRUE(answer.ok()) << answer.error();
        auto rows = nlohmann::json::parse(answer.value());
        // A floor on the row count, so that the checks inside the loop below cannot pass on an
        // almost empty answer.
        ASSERT_GE(rows.size(), 20u) << width;
        // Looking up an id that was not found yields an empty name, so a missing row fails the
        // comparisons below instead of throwing.
        std::map<std::string, std::string> names;
        for (const auto& row : rows) {
            EXPECT_EQ(row["source"], "winget");
            EXPECT_FALSE(row["version"].get<std::string>().empty()) << row.dump();
            names[row["id"]] = row["name"];
        }
        EXPECT_EQ(names["Tencent.QQ"], "腾讯QQ") << width;
        EXPECT_EQ(names["NetEase.CloudMusic"], "网易云音乐") << width;
        EXPECT_EQ(names["Alibaba.QuarkCloudDrive"], "夸克网盘") << width;
        EXPECT_EQ(names["VideoLAN.VLC"], "VLC media player") << width;
    }
}

TEST_F(CatalogueRoad, ANarrowTableCutsCellsWithAnEllipsis)
{
    set("HALVORN_WINGET_WIDTH", "60");
    // At 60 columns the ids and the second name checked here still come through whole; the cutting
    // starts with the smaller widths below.
    auto answer = appstore_search("Alibaba", winget);
    ASSERT_TRUE(answer.ok()) << answer.error();
    auto rows = nlohmann::json::parse(answer.value());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], "Alibaba.DingTalk");
    EXPECT_EQ(rows[1]["name"], "夸克网盘");
    EXPECT_EQ(rows[1]["id"], "Alibaba.QuarkCloudDrive");

    set("HALVORN_WINGET_WIDTH", "40");
    answer = appstore_search("Alibaba", winget);
    ASSERT_TRUE(answer.ok()) << answer.error();
    rows = nlohmann::json::parse(answer.value());
    ASSERT_EQ(rows.size(), 2u);
    std::string version = rows[0]["version"];
    // The ellipsis takes three bytes in UTF-8, so the last three bytes of a cut version are
    // exactly that one character.
    EXPECT_EQ(version.substr(version.size() - 3), "…") << answer.value();

    // A wide character that no longer fits leaves a blank before the ellipsis's column ends.
    set("HALVORN_WINGET_WIDTH", "20");
    answer = appstore_search("网易", winget);
    ASSERT_TRUE(answer.ok()) << answer.error();
    // The two wide characters take four columns and the ellipsis one, five in all. A third wide
    // character would make it seven, while the id beside it is cut to six columns: five letters
    // and the ellipsis.
    EXPECT_EQ(answer.value(), R"([{"name":"网易…","id":"NetEa…","version":"3.1.44…","source":"winget"}])");
}

TEST_F(CatalogueRoad, SearchTermsReachWingetAsOneArgument)
{
    // Each search term with the argument list winget must receive. Outer blanks are trimmed and
    // inner ones kept, quotes and shell characters pass through unchanged, and a term that starts
    // with a dash is put behind --query so that winget reads it as text and not as an option.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases {
        { "  VLC media  ", { "search", "VLC media", "-s", "winget" } },
        { "\"; touch pwned; echo \"", { "search", "\"; touch pwned; echo \"", "-s", "winget" } },
        { "$(id) `id` | & > <", { "search", "$(id) `id` | & > <", "-s", "winget" } },
        { "--source", { "search", "--query", "--source", "-s", "winget" } },
        { "-e", { "search", "--query", "-e", "-s", "winget" } },
        { "网易 云音乐", { "search", "网易 云音乐", "-s", "winget" } },
    };
    for (const auto& [name, args] : cases) {
        // The log grows with each run, so it is removed to leave only the run of this case for the
        // comparison below.
        fs::remove(m_dir / "args.log");
        auto answer = appstore_search(name, winget);
        ASSERT_TRUE(answer.ok()) << name << ": " << answer.error();
        EXPECT_EQ(runs(), (std::vector<std::vector<std::string>> { args })) << name;
        // "-e" is searched for as text (it occurs in tags such as "text-editor"), not taken as
        // winget's exact-match option.
        if (name == "  VLC media  ")
            EXPECT_NE(answer.value().find("\"id\":\"VideoLAN.VLC\""), std::string::npos);
        else if (name == "-e")
            EXPECT_NE(answer.value().find("\"id\":\"Notepad++.Notepad++\""), std::string::npos);
        else
            EXPECT_EQ(answer.value(), "[]") << name;
    }
    // The path is relative: a shell that interpreted the second term would have created the file
    // in the working directory it inherits from this test.
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(CatalogueRoad, BlankSearchRunsNothing)
{
    // U+3000 is the wide blank of Chinese and Japanese text. It counts as blank just like the
    // ASCII space and the tab.
    auto answer = appstore_search(" \t\u3000 ", winget);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "输入不能为空或仅包含空白字符");
    // The term is refused before any process is started, so the log was never created.
    EXPECT_TRUE(runs().empty());
}

TEST_F(CatalogueRoad, RunnerFailuresArePrefixedForSearchOnly)
{
    set("HALVORN_WINGET_REPLAY_STDERR", write("err.txt", "winget broke").string());
    auto search = appstore_search("qq", winget);
    ASSERT_FALSE(search.ok());
    // Search puts its own prefix before the text from stderr, whereas the list and detail commands
    // below pass the same text on unchanged.
    EXPECT_EQ(search.error(), "winget appstore search failed: winget broke");
    auto list = winget_list(winget);
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(), "winget broke");
    auto detail = appstore_detail("Tencent.QQ", winget);
    ASSERT_FALSE(detail.ok());
    EXPECT_EQ(detail.error(), "winget broke");

    // Here the process cannot be started at all, which takes another path than a winget that runs
    // and reports an error.
    auto missing = appstore_search("qq", (m_dir / "no-such-winget.exe").string());
    ASSERT_FALSE(missing.ok());
    // Only the beginning is compared, because the reason for the failed start follows it. rfind
    // with position 0 can match nowhere but at the start, so a result of 0 means "starts with".
    EXPECT_EQ(missing.error().rfind("winget appstore search failed: 命令启动失败: ", 0), 0u) << missing.error();
}

TEST_F(CatalogueRoad, ReplayedUntranslatedTitlesAreRead)
{
    std::ifstream in(std::string(HALVORN_FIXTURES) + "/catalogue/search_untranslated_titles.txt", std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function instead of a string.
    std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    set("HALVORN_WINGET_REPLAY", write("out.txt", recorded).string());
    auto answer = appstore_search("qq", winget);
    ASSERT_TRUE(answer.ok()) << answer.error();
    // Git is in the answer although the term was "qq": the command reports the rows winget printed
    // and does not filter them by the term again.
    EXPECT_EQ(answer.value(),
        R"([{"name":"腾讯QQ","id":"Tencent.QQ","version":"9.9.0.14569","source":"winget"},)"
        R"({"name":"Git","id":"Git.Git","version":"2.56.1","source":"winget"}])");
}

TEST_F(CatalogueRoad, ListReadsTheInstalledState)
{
    // No installed.json has been written yet. Nothing installed is a successful answer with an
    // empty array, not an error.
    auto empty = winget_list(winget);
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ(empty.value(), "[]");

    // Four entries go in and three come out: Not.InCatalogue has no counterpart in the winget
    // source that the list is limited to.
    write("installed.json",
        R"([{"id":"Tencent.QQ","version":"9.8"},{"id":"7zip.7zip","version":"26.06"},)"
        R"({"id":"Not.InCatalogue","version":"1.0"},{"id":"NetEase.CloudMusic","version":"3.1.44.205670"}])");
    auto answer = winget_list(winget);
    ASSERT_TRUE(answer.ok()) << answer.error();
    // The versions are the installed ones, so the first entry says 9.8 and not the catalogue's
    // 9.9.0.14569. The order is that of the state file.
    EXPECT_EQ(answer.value(),
        R"([{"name":"腾讯QQ","id":"Tencent.QQ","version":"9.8"},)"
        R"({"name":"7-Zip","id":"7zip.7zip","version":"26.06"},)"
        R"({"name":"网易云音乐","id":"NetEase.CloudMusic","version":"3.1.44.205670"}])");
    // Both calls of this test are in the log, since it is not removed between them.
    EXPECT_EQ(runs(),
        (std::vector<std::vector<std::string>> { { "list", "-s", "winget" }, { "list", "-s", "winget" } }));
}

TEST_F(CatalogueRoad, DetailAnswersTheShowReport)
{
    auto answer = appstore_detail("Tencent.QQ", winget);
    ASSERT_TRUE(answer.ok()) << answer.error();
    // Ten keys in a fixed order, compared as text. There is no "id" among them, because the caller
    // asked with the whole id; only a cut id adds one, as CutIdsAreShownByTheirWholeId checks.
    EXPECT_EQ(answer.value(),
        R"({"version":"9.9.0.14569","publisher":"腾讯科技(深圳)有限公司",)"
        R"("author":"Shenzhen Tencent Computer Systems Company Limited",)"
        R"("description":"Tencent QQ is an instant messaging software used by 800 million people. You can not only chat and make friends through QQ on various devices, but also make free video and voice calls, and send and receive important files anytime, anywhere.",)"
        R"("homepage":"https://im.qq.com/pcqq","purchase_url":"https://vip.qq.com/","installer_type":"nullsoft",)"
        R"("sha256":"F9F9831648CAE6244E3A9685F82712D2626B87E26EACFA1AB764888E03C8BC71","release_date":"2023-07-03",)"
        R"("download_url":"https://dldir1.qq.com/qqfile/qq/QQNT/bbabcfd7/QQ9.9.0.14569_x64.exe"})");
    EXPECT_EQ(runs(), (std::vector<std::vector<std::string>> { { "show", "Tencent.QQ" } }));

    // A zip shows its nested installer type.
    auto zip = appstore_detail("DerellLicht.PrettyReMark", winget);
    ASSERT_TRUE(zip.ok()) << zip.error();
    auto fields = nlohmann::json::parse(zip.value());
    EXPECT_EQ(fields["version"], "1.20");
    // The nested type comes first and the container follows in parentheses.
    EXPECT_EQ(fields["installer_type"], "inno (zip)");
    // The hash keeps the letter case in which it was reported: lower case here, upper case in the
    // answer above.
    EXPECT_EQ(fields["sha256"], "a675a1bf73122b2581af496cdec6cbdb7ec917cfab21fa778ac0e9c09c4073dd");
    // A field the report does not have is still present in the answer, as an empty string, so
    // callers can read all ten keys without checking for them.
    EXPECT_EQ(fields["release_date"], "");
    EXPECT_EQ(fields["purchase_url"], "");
}

TEST_F(CatalogueRoad, ADescriptionOfSeveralLinesIsItsFirstLineUnlessThatLineIsCutMidSentence)
{
    // Every English description of several lines in the catalogue, as the stand-in prints it under
    // its label: a first line that ends a sentence stands alone; one wrapped mid-sentence goes on
    // until a line ends one.
    struct Case {
        const char* id;
        // Whether the first line breaks off mid-sentence. It does not influence the comparison and
        // is only counted at the end.
        bool cut;
        // The whole text expected in the answer, without line breaks even where it was put
        // together from several lines.
        std::string description;
    };
    const std::vector<Case> cases {
        { "Audacity.Audacity", false,
            "Audacity is the world’s most popular free software for recording and editing audio. So if "
            "you're producing music, a podcast, or just playing around with audio, Audacity is for you." },
        { "Bandisoft.Bandizip", false,
            "Bandizip is a powerful archiver which provides an ultrafast processing speed and "
            "convenient features. Available free of charge, and its paid editions support a variety of "
            "advanced features." },
        { "BurntSushi.ripgrep.MSVC", true,
            "ripgrep is a line-oriented search tool that recursively searches the current directory "
            "for a regex pattern. By default, ripgrep will respect gitignore rules and automatically "
            "skip hidden files/directories and binary files. (To disable all automatic filtering by "
            "default, use rg -uuu.) ripgrep has first class support on Windows, macOS and Linux, with "
            "binary downloads available for every release. ripgrep is similar to other popular search "
            "tools like The Silver Searcher, ack and grep." },
        { "DerellLicht.PrettyReMark", true,
            "PrettyReMark is a native, tabbed Markdown viewer for Windows built with .NET 8 and "
            "WebView2. This fork adds a JSON-based user color-override config, an Options dialog, "
            "window position/size persistence, per-file scroll-position memory, and fixes for local "
            "file/image links and mailto: links. PrettyReMark is a fork of eagle1's PrettyMark." },
        { "Git.Git", false,
            "Git is a free and open source distributed version control system designed to handle "
            "everything from small to very large projects with speed and efficiency." },
        { "Gyan.FFmpeg", false,
            "FFmpeg is the leading multimedia framework, able to decode, encode, transcode, mux, "
            "demux, stream, filter and play pretty much anything that humans and machines have "
            "created. It supports the most obscure ancient formats up to the cutting edge." },
        { "Microsoft.PowerToys", false,
            "Microsoft PowerToys is a set of utilities for power users to tune and streamline their "
            "Windows experience for greater productivity." },
        { "Notepad++.Notepad++", false,
            "Notepad++ is a free (as in “free speech” and also as in “free beer”) source code editor "
            "and Notepad replacement that supports several languages." },
        { "PuTTY.PuTTY", false,
            "PuTTY is a client program for the SSH, Telnet, Rlogin, and SUPDUP network protocols." },
        { "Rufus.Rufus", false, "Rufus is a utility that helps format and create bootable USB flash drives." },
        { "SumatraPDF.SumatraPDF", false,
            "SumatraPDF is a free PDF, eBook (ePub, Mobi), Comic Book (CBZ/CBR), DjVu, XPS, CHM, image "
            "viewer for Windows." },
        { "VideoLAN.VLC", true,
            "VLC is a free and open source cross-platform multimedia player and framework that plays "
            "most multimedia files as well as DVDs, Audio CDs, VCDs, and various streaming protocols." },

    };
    std::size_t cut = 0;
    for (const Case& c : cases) {
        auto answer = appstore_detail(c.id, winget);
        ASSERT_TRUE(answer.ok()) << c.id << ": " << answer.error();
        EXPECT_EQ(nlohmann::json::parse(answer.value())["description"], c.description) << c.id;
        cut += c.cut ? 1 : 0;
    }
    // These two counts tie the table to the kinds of description it is meant to cover: twelve in
    // all, three of them wrapped mid-sentence (ripgrep, PrettyReMark and VLC). Adding or removing
    // a case means changing them too.
    EXPECT_EQ(cases.size(), 12u);
    EXPECT_EQ(cut, 3u);
}

TEST_F(CatalogueRoad, CutIdsAreShownByTheirWholeId)
{
    // Ids that share their beginnings, as winget's catalogue has them.
    auto package = [&](const std::string& id, const std::string& name) {
        // The catalogue holds one directory per id with a manifest of the same name in it.
        fs::create_directories(m_dir / "catalogue" / id);
        std::ofstream(m_dir / "catalogue" / id / (id + ".yaml"))
            << "PackageIdentifier: " << id << "\nPackageVersion: 1.0\nPackageName: " << name
            << "\nPublisher: Contoso\nShortDescription: " << name << "\nInstallers:\n- Architecture: x64\n"
            << "  InstallerType: exe\n  InstallerUrl: https://contoso.example/" << id << ".exe\n"
            << "  InstallerSha256: 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF\n"
            << "ManifestType: singleton\nManifestVersion: 1.6.0\n";
    };
    package("Fabrikam.Tool", "Fabrikam Tool");
    package("Contoso.Fabrikam.ToolKit", "Contoso Fabrikam ToolKit");
    package("Contoso.LongProductName", "Contoso Long Product");
    package("Contoso.LongProductNameEx", "Contoso Long Product Ex");
    set("HALVORN_WINGET_CATALOGUE", (m_dir / "catalogue").string());
    set("HALVORN_WINGET_WIDTH", "60");

    using Runs = std::vector<std::vector<std::string>>;
    struct Case {
        // The id as a narrow table shows it, with the ellipsis at its end.
        std::string cut;
        std::string whole; // empty: the answer is the error below
        std::string error;
        // The exact winget runs the command may make, in order.
        Runs runs;
    };
    // Fabrikam.To occurs in two ids but only Fabrikam.Tool begins with it, so a second run asks
    // for that one. Contoso.LongProductNa begins two ids and stays ambiguous. Fabrikam.ToolK
    // occurs only in the middle of Contoso.Fabrikam.ToolKit, which must not be taken for a match.
    // A lone ellipsis leaves nothing to look for, so winget is not run at all.
    const std::vector<Case> cases {
        { "Contoso.Fabrikam.To…", "Contoso.Fabrikam.ToolKit", "", { { "show", "--id", "Contoso.Fabrikam.To" } } },
        { "Fabrikam.To…", "Fabrikam.Tool", "", { { "show", "--id", "Fabrikam.To" }, { "show", "Fabrikam.Tool" } } },
        { "Contoso.LongProductNa…", "", "Multiple packages found matching input criteria. Please refine the input.",
            { { "show", "--id", "Contoso.LongProductNa" } } },
        { "Fabrikam.ToolK…", "", "No package found matching input criteria.",
            { { "show", "--id", "Fabrikam.ToolK" } } },
        { "…", "", "No package found matching input criteria.", {} },
    };
    for (const Case& c : cases) {
        fs::remove(m_dir / "args.log");
        auto answer = appstore_detail(c.cut, winget);
        // Checked before the answer, because the assertions below leave the test when they fail
        // and the runs would then go unreported.
        EXPECT_EQ(runs(), c.runs) << c.cut;
        if (c.whole.empty()) {
            ASSERT_FALSE(answer.ok()) << c.cut << ": " << answer.value();
            EXPECT_EQ(answer.error(), c.error) << c.cut;
            continue;
        }
        ASSERT_TRUE(answer.ok()) << c.cut << ": " << answer.error();
        auto fields = nlohmann::ordered_json::parse(answer.value());
        EXPECT_EQ(fields["id"], c.whole) << c.cut;
        EXPECT_EQ(fields["download_url"], "https://contoso.example/" + c.whole + ".exe") << c.cut;
        // The ten keys of an ordinary answer and the "id" that tells the caller which package the
        // cut id stood for.
        EXPECT_EQ(fields.size(), 11u);
    }

    // When the program says itself that no package matched (the shown part named another
    // package), it says it as winget does in that run: as winget's own answer for an unknown id.
    for (const char* language : { "zh-CN", "zh-TW", "ja", "ko", "fr", "es", "de", "it", "pt-BR", "ru", "en" }) {
        set("HALVORN_WINGET_LANG", language);
        // Here the message comes from winget itself; for the cut id below the program has to word
        // it on its own, in the same language.
        auto own = appstore_detail("No.Such.Package", winget);
        auto composed = appstore_detail("Fabrikam.ToolK…", winget);
        ASSERT_FALSE(own.ok()) << language;
        ASSERT_FALSE(composed.ok()) << language;
        EXPECT_EQ(composed.error(), own.error()) << language;
    }

    // A whole id is answered as before: ten keys, one run.
    fs::remove(m_dir / "args.log");
    auto whole = appstore_detail("Fabrikam.Tool", winget);
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(nlohmann::json::parse(whole.value()).size(), 10u);
    EXPECT_EQ(runs(), (Runs { { "show", "Fabrikam.Tool" } }));

    // The search shows the ids as winget cut them; each one leads to its package.
    set("HALVORN_WINGET_WIDTH", "40");
    auto found = appstore_search("Contoso", winget);
    // At 40 columns the ids in this answer may be cut, and they are handed back to the detail
    // command just as they are shown.
    ASSERT_TRUE(found.ok()) << found.error();
    auto rows = nlohmann::json::parse(found.value());
    ASSERT_FALSE(rows.empty());
    bool any_cut = false;
    for (const auto& row : rows) {
        std::string id = row["id"];
        if (!id.ends_with("…"))
            continue;
        any_cut = true;
        // Takes off the ellipsis by its length in bytes, leaving the part of the id that was
        // really shown.
        std::string shown = id.substr(0, id.size() - std::string("…").size());
        auto detail = appstore_detail(id, winget);
        // The test runs from the long id to the shown part: if what is left is a beginning of
        // Contoso.LongProductName, it is also one of Contoso.LongProductNameEx and cannot name a
        // single package.
        if (std::string("Contoso.LongProductName").starts_with(shown)) {
            // Cut to the part both long ids share: no package is taken for the other.
            ASSERT_FALSE(detail.ok()) << id;
            continue;
        }
        ASSERT_TRUE(detail.ok()) << id << ": " << detail.error();
        std::string whole_id = nlohmann::json::parse(detail.value())["id"];
        EXPECT_TRUE(whole_id.starts_with(shown)) << id << " → " << whole_id;
    }
    // Without a cut id the loop would have skipped each row and proved nothing.
    EXPECT_TRUE(any_cut) << found.value();
}

// What the program answers, command by command, with winget speaking `language`; a cut id is also
// asked for its details.
std::vector<std::string> answers_in(const std::string& language)
{
    ::setenv("HALVORN_WINGET_LANG", language.c_str(), 1);
    ::setenv("HALVORN_WINGET_WIDTH", "60", 1);
    // Failures are collected as strings instead of being asserted, so they show up as differences
    // when two languages are compared, and the entries stay in the same order from call to call.
    std::vector<std::string> out;
    for (const char* name : { "a", "Alibaba", "网易" }) {
        auto found = appstore_search(name, winget);
        out.push_back(found.ok() ? found.value() : "error: " + found.error());
        if (!found.ok())
            continue;
        for (const auto& row : nlohmann::json::parse(found.value())) {
            std::string id = row["id"];
            auto detail = appstore_detail(id, winget);
            // The arrow after the id is what EnglishAnswersAreWhole looks for: a cut id gives an
            // entry with the ellipsis directly before the arrow.
            out.push_back(id + " → " + (detail.ok() ? detail.value() : "error: " + detail.error()));
        }
    }
    // The list's columns differ in width between languages, so it is read uncut.
    ::unsetenv("HALVORN_WINGET_WIDTH");
    auto list = winget_list(winget);
    out.push_back(list.ok() ? list.value() : "error: " + list.error());
    // winget's own message, in its language, is an error in every language.
    for (const char* id : { "No.Such.Package", "Alibaba" }) {
        // One id matches nothing and the other matches several packages. The wording differs by
        // language, so only the fact of an error is recorded.
        auto detail = appstore_detail(id, winget);
        out.push_back(detail.ok() ? detail.value() : "error");
    }
    ::unsetenv("HALVORN_WINGET_LANG");
    return out;
}

const char* const installed_for_languages
    = R"([{"id":"Tencent.QQ","version":"9.8"},{"id":"7zip.7zip","version":"26.06"},)"
      R"({"id":"Alibaba.QuarkCloudDrive","version":"3.9.1"},{"id":"DerellLicht.PrettyReMark","version":"1.20"}])";

TEST_F(CatalogueRoad, EnglishAnswersAreWhole)
{
    write("installed.json", installed_for_languages);
    const std::vector<std::string> english = answers_in("en");
    ASSERT_GE(english.size(), 20u);
    // Every cut id found its package.
    std::size_t cut = 0;
    for (const std::string& answer : english) {
        if (answer.find("… → ") != std::string::npos) {
            ++cut;
            // A detail answer has an "id" key only when a cut id was resolved, so its presence
            // shows that the package was found.
            EXPECT_NE(answer.find(R"("id":")"), std::string::npos) << answer;
        }
    }
    // Makes sure the width of 60 really cut a number of ids; otherwise the check in the loop might
    // never have run.
    EXPECT_GT(cut, 5u);
}

// One test per language, so they run side by side and the slowest native test stays short.
class CatalogueInEveryLanguage : public CatalogueRoad, public ::testing::WithParamInterface<const char*> { };

TEST_P(CatalogueInEveryLanguage, GivesTheAnswersOfEnglish)
{
    write("installed.json", installed_for_languages);
    // English is the yardstick and is worked out anew in each test, so that no test depends on
    // another having run before it.
    const std::vector<std::string> english = answers_in("en");
    const std::vector<std::string> translated = answers_in(GetParam());
    // Has to stop the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(translated.size(), english.size());
    for (std::size_t i = 0; i < english.size(); ++i)
        EXPECT_EQ(translated[i], english[i]);
}

INSTANTIATE_TEST_SUITE_P(Languages, CatalogueInEveryLanguage,
    ::testing::Values("zh-CN", "zh-TW", "ja", "ko", "fr", "es", "de", "it", "pt-BR", "ru"),
    [](const ::testing::TestParamInfo<const char*>& param) {
        std::string name = param.param;
        // Names of parameterised tests may hold only letters, digits and underscores, so "zh-CN"
        // becomes "zh_CN".
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(CatalogueRoad, DetailWithoutASinglePackageIsWingetsMessage)
{
    // Part of an id that fits several packages is refused rather than settled by picking one, and
    // so is an empty id. "-e" is looked up as text, so it ends as an unknown package and not as an
    // option.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "No.Such.Package", "No package found matching input criteria." },
        { "Alibaba", "Multiple packages found matching input criteria. Please refine the input." },
        { "", "Multiple packages found matching input criteria. Please refine the input." },
        { "-e", "No package found matching input criteria." },
    };
    for (const auto& [id, message] : cases) {
        auto answer = appstore_detail(id, winget);
        ASSERT_FALSE(answer.ok()) << id << ": " << answer.value();
        EXPECT_EQ(answer.error(), message) << id;
    }
}

TEST_F(CatalogueRoad, OlderLayoutGivesTheAnswersOfTodaysInEveryLanguage)
{
    // Reports as older winget builds printed them: values of several lines going on at column 0
    // (descriptions, copyrights, release notes), the installer block under its short labels.
    const std::vector<std::string> ids { "Tencent.QQ", "DerellLicht.PrettyReMark", "Git.Git", "VideoLAN.VLC",
        "Python.Python.3.12" };
    // Language and layout are read from the environment at the time of the call, so the same
    // lambda serves for both layouts.
    auto details = [&] {
        std::vector<nlohmann::json> out;
        for (const std::string& id : ids) {
            auto detail = appstore_detail(id, winget);
            // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns
            // void. A failed detail leaves a null in its place, so that positions keep matching
            // the ids.
            EXPECT_TRUE(detail.ok()) << id << ": " << (detail.ok() ? "" : detail.error());
            out.push_back(detail.ok() ? nlohmann::json::parse(detail.value()) : nlohmann::json());
        }
        return out;
    };
    set("HALVORN_WINGET_LANG", "en");
    // Has to be taken before the layout is switched below, or the older reports would be compared
    // with themselves.
    const std::vector<nlohmann::json> today = details();
    set("HALVORN_WINGET_LAYOUT", "older");
    for (const char* language : { "en", "zh-CN", "zh-TW", "ja", "ko", "fr", "es", "de", "it", "pt-BR", "ru" }) {
        set("HALVORN_WINGET_LANG", language);
        std::vector<nlohmann::json> older = details();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            // Adds language and id to the failure messages, which would otherwise not tell which
            // of the many combinations went wrong.
            SCOPED_TRACE(std::string(language) + " " + ids[i]);
            // Two nulls would compare equal, so a detail that failed in both layouts has to be
            // ruled out first.
            ASSERT_TRUE(today[i].is_object() && older[i].is_object());
            // Likewise, an address that was missed in both layouts would be equal on both sides.
            // It comes from the installer block, whose labels differ in the older layout.
            EXPECT_FALSE(older[i]["download_url"].get<std::string>().empty());
            EXPECT_EQ(older[i], today[i]);
        }
    }
}

}
