// The winget table reader: column starts, display cells, cut cells and the text around a table.
#include "winget/list.h"
#include "winget/search.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>

namespace winget::search {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of SearchItem. Moved into the unnamed namespace below, it would no longer be found and a failed
// comparison would not show the fields this way.
void PrintTo(const SearchItem& i, std::ostream* os)
{
    *os << "{" << i.name << "|" << i.id << "|" << i.version << "|" << i.source << "}";
}
}
namespace winget::list {
// The same lookup rule applies here. There is no source to print, because the list reader's items
// are compared by name, id and version alone.
void PrintTo(const InstalledItem& i, std::ostream* os)
{
    *os << "{" << i.name << "|" << i.id << "|" << i.version << "}";
}
}

namespace {

using winget::list::InstalledItem;
using winget::search::SearchItem;

// Reads a recorded output whole. A missing file records a failure under its name and gives an
// empty string, so the caller goes on and its comparison fails too; an ASSERT cannot be used here
// because the function returns a value.
std::string fixture(const std::string& name)
{
    // Binary mode keeps each carriage return as recorded on platforms that translate line ends,
    // and the CRLF fixtures depend on those bytes.
    std::ifstream in(std::string(HALVORN_FIXTURES) + "/catalogue/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One table and the rows it must give, in output order. The text in what is printed only when the
// comparison fails, so it should name the rule the case is about.
struct SearchCase {
    const char* what;
    std::string output;
    std::vector<SearchItem> expected;
};

TEST(SearchTable, CutsRowsAtTheHeaderColumns)
{
    // Columns are counted in display cells from 0, not in bytes. In the wide-name case the five
    // characters fill 10 cells and the blank is cell 10, so the id starts at cell 11 under its
    // title, although the name takes 15 bytes in UTF-8. In the case without a space, Id is at 5
    // and cells 3 and 4 hold "d" and "e", so "abcdefg" is cut after cell 3 into "abcd" and "efg".
    const std::vector<SearchCase> cases {
        { "fields at their header columns (Id 5, Version 8, Source 22)",
            "Name Id Version       Source\n----------------------------\nabcd ef 1.0           msstore\n",
            { { "abcd", "ef", "1.0", "msstore" } } },
        { "a row one cell left of the header shifts version and source with it",
            "Name Id Version       Source\n---\nabc ef 1.0           msstore\n",
            { { "abc", "ef", "1.0", "msstore" } } },
        { "no space between cells 3 and IdCol-1 splits after the fourth cell", "Name Id Version\n---\nabcdefg 1.0\n",
            { { "abcd", "efg", "1.0", "winget" } } },
        { "a wide name keeps the id at its display column", "Name       Id  Version\n---\n网易云音乐 a.b 1.0\n",
            { { "网易云音乐", "a.b", "1.0", "winget" } } },
        { "a cut name keeps its ellipsis", "Name       Id          Version\n---\nVisual St… Microsoft.… 1.85.1\n",
            { { "Visual St…", "Microsoft.…", "1.85.1", "winget" } } },
        { "no Source column gives winget", "Name Id Version\n---\nabcd ef 1.0\n",
            { { "abcd", "ef", "1.0", "winget" } } },
        { "a row ending before the source column gives winget; rows not past Version are skipped",
            "Name Id Version       Source\n---\nabcd ef 1.0\nabcd ef\n\n", { { "abcd", "ef", "1.0", "winget" } } },
        { "spinner output before the titles is dropped",
            "\r   - \r   \\ \r   | \r   / \rName Id Version\n---------------\nabcd ef 1.0\n",
            { { "abcd", "ef", "1.0", "winget" } } },
        { "CRLF line ends, and a last line without one keeps its carriage return out of the fields",
            "Name Id Version\r\n---\r\nabcd ef 1.0\r\nwxyz gh 2.0\r",
            { { "abcd", "ef", "1.0", "winget" }, { "wxyz", "gh", "2.0", "winget" } } },
        { "untranslated titles line up with the rows",
            "SearchName         SearchId                   SearchVersion\n"
            "------------------------------------------------------------\n"
            "Visual Studio Code Microsoft.VisualStudioCode 1.85.1\n",
            { { "Visual Studio Code", "Microsoft.VisualStudioCode", "1.85.1", "winget" } } },
        { "output without Name is read whole", "Title Id Version\n---\nabcde ef 1.0\n",
            { { "abcde", "ef", "1.0", "winget" } } },
        { "a later dashed line is an ordinary row", "Name Id Version\n---\n---- x-y 1.0\n",
            { { "----", "x-y", "1.0", "winget" } } },
        { "no dashed line gives no rows", "Name Id Version\nabcd ef 1.0\n", {} },
        { "a header without Id gives no rows", "Name Version Source\n---\nabcd 1.0 winget\n", {} },
        { "winget's no-match message gives no rows", "\r   - \rNo package found matching input criteria.\r\n", {} },
        { "empty output", "", {} },
    };
    // EXPECT keeps the loop going after a mismatch, so one run shows each rule that broke,
    // labelled with its case.
    for (const SearchCase& c : cases)
        EXPECT_EQ(winget::search::parse_search_table(c.output), c.expected) << c.what;
}

TEST(SearchTable, ReadsRecordedOutputWithSpinnerCrlfAndWideNames)
{
    // The recording mixes double-width names, a name that was already cut and a row from another
    // source. Items are compared in order, so a reader that sorted or merged rows would fail as
    // well.
    std::vector<SearchItem> expected {
        { "腾讯QQ", "Tencent.QQ", "9.9.0.14569", "winget" },
        { "网易云音乐", "NetEase.CloudMusic", "3.1.44.205670", "winget" },
        { "Visual Studio Code", "Microsoft.VisualStudioCode", "1.85.1", "winget" },
        { "Microsoft Visual C++ 2015-2022 Redistribut…", "Microsoft.VCRedist.2015+.x64", "14.38.33130.0", "winget" },
        { "ＦＵＬＬ", "Fullwidth.Name", "1.0", "msstore" },
    };
    EXPECT_EQ(winget::search::parse_search_table(fixture("search_spinner_crlf.txt")), expected);

    // These rows come from a table whose titles are not the usual words; the fields must come out
    // the same as they would under translated ones.
    std::vector<SearchItem> untranslated {
        { "腾讯QQ", "Tencent.QQ", "9.9.0.14569", "winget" },
        { "Git", "Git.Git", "2.56.1", "winget" },
    };
    EXPECT_EQ(winget::search::parse_search_table(fixture("search_untranslated_titles.txt")), untranslated);
}

TEST(SearchTable, GarbageNeverBreaksTheReader)
{
    const std::vector<std::string> inputs {
        std::string("Name\xff Id Version\n---\n\xc3\x28\xe2\x82 ab \xf0\x9f 1.0 \xed\xa0\x80\n", 37),
        std::string("Name Id Version\n---\n\0\0\0\0\0\0\0\0\0\0\0\0", 32),
        "---\n---\n---\n",
        "Name Id Version\n---\n腾",
        "\n\n\n\r\r\r",
    };
    for (const std::string& input : inputs) {
        // What the reader makes of such input is left open; only the written JSON is judged. The
        // parser refuses ill-formed UTF-8 inside strings, so broken bytes that reached a field
        // must not be written out as they are. The accept call gives false on bad text and throws
        // nothing.
        std::string json = winget::search::to_json(winget::search::parse_search_table(input));
        EXPECT_TRUE(nlohmann::json::accept(json)) << json;
    }
}

TEST(SearchTable, JsonIsCompactOrderedAndEscaped)
{
    // No items still give a valid array, not an empty string.
    EXPECT_EQ(winget::search::to_json({}), "[]");
    // Comparing the whole text fixes the key order and the lack of blanks. The quote, the
    // backslash and the tab are escaped, while the Chinese characters stay as plain UTF-8.
    EXPECT_EQ(winget::search::to_json({ { "a\"b\\c", "腾讯.QQ", "1\t2", "winget" } }),
        R"([{"name":"a\"b\\c","id":"腾讯.QQ","version":"1\t2","source":"winget"}])");
}

TEST(SearchTable, NamesBeginningWithADashAreNotOptions)
{
    using V = std::vector<std::string>;
    // An ordinary query is passed as a positional argument. Blanks need no quoting, because "vs
    // code" is one element of the vector.
    EXPECT_EQ(winget::search::search_arguments("vs code", "winget"), (V { "search", "vs code", "-s", "winget" }));
    // Behind --query the text "--id" is taken as that option's value. Passed in the position of
    // the first example, winget would read it as an option of its own.
    EXPECT_EQ(winget::search::search_arguments("--id", "winget"), (V { "search", "--query", "--id", "-s", "winget" }));
    // Quotes and semicolons are handed on unchanged as one element, since the arguments are kept
    // as a list and not joined into a command line.
    EXPECT_EQ(winget::search::search_arguments("\"; rm -rf ~", "winget"),
        (V { "search", "\"; rm -rf ~", "-s", "winget" }));
}

TEST(SearchTable, ReadsTitlesInWingetsLanguagesAndCellsBySpan)
{
    // Each fixture is laid out as winget prints that language: titles padded in display cells,
    // one blank between columns; ids and versions may hold a space.
    const std::vector<std::pair<const char*, std::vector<SearchItem>>> cases {
        { "search_zh_cn.txt", // spinner, CRLF, a Match column, a wide name holding a space
            { { "腾讯QQ", "Tencent.QQ", "9.9.0", "winget" },
                { "Contoso 播放器", "Contoso.Player", "3.1 beta 2", "winget" } } },
        { "search_ko.txt", // the id title "장치 ID" holds a space: one column, not two
            { { "카카오톡", "Kakao.KakaoTalk", "3.4.0", "winget" },
                { "Contoso Tool", "Contoso.Tool", "2.0", "winget" } } },
        { "search_fr.txt", // no Source column; a short row ends before the Match column
            { { "Notepad++", "Notepad++.Notepad++", "8.6.2", "winget" },
                { "Contoso Éditeur", "Contoso.Editor", "1.0", "winget" } } },
        { "search_cut_ids.txt", // what winget cut keeps its "…"; it is found whole later
            { { "Contoso Long Product", "Contoso.LongProductNa…", "1.0", "winget" },
                { "Contoso Tool", "Contoso.Tool", "2.0 rc 1", "winget" } } },
    };
    // The file name is both the input and the failure label, so a mismatch points straight at the
    // language whose titles were misread.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(winget::search::parse_search_table(fixture(name)), expected) << name;
}

TEST(SearchTable, UnknownTitlesAndBadTablesNeverShiftFields)
{
    // An empty expected list means the whole table is refused when its titles cannot be placed,
    // rather than read with guessed columns. In the first case Id is at 13, Channel at 26 and
    // Version at 34. If the unknown title were ignored, the id cell would run from 13 to 33 and
    // take in "beta"; as a boundary it ends the id at 25 and its own cell is dropped.
    const std::vector<SearchCase> cases {
        { "an unknown title between known ones is a boundary, not a field",
            "Name         Id           Channel Version Source\n"
            "------------------------------------------------\n"
            "Contoso Tool Contoso.Tool beta    2.0     winget\n",
            { { "Contoso Tool", "Contoso.Tool", "2.0", "winget" } } },
        { "titles in a language winget does not ship",
            "Nazwa        Identyfikator Wersja\n-----------------------------------\nContoso Tool Contoso.Tool  2.0\n",
            {} },
        { "titles in an unexpected order",
            "Version Id           Name\n---------------------------\n2.0     Contoso.Tool Tool\n", {} },
        { "a title line and no rule line", "名称         ID           版本\nContoso Tool Contoso.Tool 2.0\n", {} },
        { "a rule line longer than any row",
            "名称         ID           版本\n------------------------------------------------------------------\n"
            "Contoso Tool Contoso.Tool 2.0\n",
            { { "Contoso Tool", "Contoso.Tool", "2.0", "winget" } } },
        { "winget's note that it cut the list is no package",
            "Name         Id           Version Source\n-----------------------------------------\n"
            "Contoso Tool Contoso.Tool 2.0     winget\n<additional entries truncated due to result limit>\n",
            { { "Contoso Tool", "Contoso.Tool", "2.0", "winget" } } },
        { "the same note in Chinese",
            "名称         ID           版本 源\n---------------------------------\n"
            "Contoso Tool Contoso.Tool 2.0  winget\n<由于结果限制而截断了其他条目>\r\n",
            { { "Contoso Tool", "Contoso.Tool", "2.0", "winget" } } },
    };
    // The comparison covers the row count too, so a note line taken for a package fails here even
    // when the real row is right.
    for (const SearchCase& c : cases)
        EXPECT_EQ(winget::search::parse_search_table(c.output), c.expected) << c.what;
}

// The counterpart of SearchCase for the list reader. The items hold no source, so a Source or
// Available cell shows up in the result only if it is wrongly or deliberately read as another
// field.
struct ListCase {
    const char* what;
    std::string output;
    std::vector<InstalledItem> expected;
};

TEST(ListTable, CutsRowsWithTheListRules)
{
    // These rules differ from the search reader's when a row has no usable boundary: search cuts
    // after the fourth cell, while the list reader leaves the name empty and takes id and version
    // as words from the line's start. For the blank version, the titles stand at 5, 9 and 18 and
    // "2.0" is at 18, so the next word after the gap becomes the version. In the wide case Version
    // is at 13; four wide characters fill only 8 cells, so that row is skipped.
    const std::vector<ListCase> cases {
        { "IdCol of 4 or less reads the id from the line's start", "Nm Id Version\n---\na.b 1.0 x\n",
            { { "", "a.b", "1.0" } } },
        { "a space at IdCol-1 splits at the column", "Name  Id  Version\n---\nabcd  ef  1.0\n",
            { { "abcd", "ef", "1.0" } } },
        { "no boundary right of the fourth cell reads the id from the line's start",
            "Name   Id Version\n---\nabc defgh 1.0\n", { { "", "abc", "defgh" } } },
        { "a blank version column gives the next word", "Name Id  Version  Available\n---\nabcd ef           2.0\n",
            { { "abcd", "ef", "2.0" } } },
        { "a wide row narrower than the version column is skipped",
            "Name      Id Version\n---\n腾讯腾讯\n腾讯QQ    a  1.0\n", { { "腾讯QQ", "a", "1.0" } } },
        { "no table", "No installed package found matching input criteria.\n", {} },
    };
    for (const ListCase& c : cases)
        EXPECT_EQ(winget::list::parse_list_table(c.output), c.expected) << c.what;

    // An installed entry's id and a version may hold a space (Japanese titles); a Spanish list
    // with an Available column and a rule line longer than its rows.
    EXPECT_EQ(winget::list::parse_list_table(fixture("list_ja.txt")),
        (std::vector<InstalledItem> { { "Contoso Player", "Contoso Player_is1", "1.0" },
            { "秀丸エディタ", "Hidemaru.Editor", "9.25 beta 3" } }));
    EXPECT_EQ(winget::list::parse_list_table(fixture("list_es.txt")),
        (std::vector<InstalledItem> { { "7-Zip 23.01 (x64)", "7zip.7zip", "23.01" },
            { "Visor", "Contoso.Visor", "2.0 rc 1" } }));

    // Kept in a variable because the first entry is used again below for the JSON check. The
    // values are the installed versions; what the Available column offers does not appear in them.
    std::vector<InstalledItem> recorded {
        { "腾讯QQ", "Tencent.QQ", "9.8" },
        { "7-Zip 26.06 (x64)", "7zip.7zip", "26.06" },
        { "网易云音乐", "NetEase.CloudMusic", "3.1.44.205670" },
    };
    EXPECT_EQ(winget::list::parse_list_table(fixture("list_available_crlf.txt")), recorded);
    // The list's JSON has three keys and no source, unlike the search reader's.
    EXPECT_EQ(winget::list::to_json({ recorded[0] }), R"([{"name":"腾讯QQ","id":"Tencent.QQ","version":"9.8"}])");
    EXPECT_EQ(winget::list::to_json({}), "[]");
}

TEST(ListTable, LinesUnderATableAreNoPackages)
{
    // What winget prints under a list or an upgrade table, in English (CRLF), German and Chinese.
    EXPECT_EQ(winget::list::parse_list_table(fixture("list_footers_en_crlf.txt")),
        (std::vector<InstalledItem> { { "Contoso Notes", "Contoso.Notes", "4.2.1" },
            { "Fabrikam Player", "Fabrikam.Player", "2.0" } }));
    EXPECT_EQ(winget::list::parse_list_table(fixture("list_footers_de.txt")),
        (std::vector<InstalledItem> { { "Contoso Notizen", "Contoso.Notes", "4.2.1" } }));
    EXPECT_EQ(winget::list::parse_list_table(fixture("list_footers_zh_cn.txt")),
        (std::vector<InstalledItem> { { "Contoso 笔记", "Contoso.Notes", "4.2.1" } }));
    // The search reader gets the same text to show that it drops the footers too. Only the number
    // of rows is compared here, not their fields.
    EXPECT_EQ(winget::search::parse_search_table(fixture("list_footers_en_crlf.txt")).size(), 2u);

    // A row that is no message keeps its reading, at its titles or word by word.
    const std::string titles = "Name               Id              Version\n"
                               "------------------------------------------\n";
    // Id is at 19 and Version at 35. In the second case "versions" starts at 18, so the row is
    // split one cell early and the version column moves with it to 34, which falls inside "cannot"
    // and leaves "ot". In the third case the same shift lands on the start of "that". These odd
    // fields are the expected reading: a line is dropped as a footer only when its wording and its
    // count both fit.
    const std::vector<ListCase> cases {
        { "a package whose name begins with a count", titles + "2 upgrades availa… Contoso.Up      1.0\n",
            { { "2 upgrades availa…", "Contoso.Up", "1.0" } } },
        { "a message with another wording is read word by word",
            titles + "1 package(s) have versions we cannot tell apart.\n",
            { { "1 package(s) have", "versions", "ot" } } },
        { "a count that is no number",
            titles
                + "x package(s) have version numbers that cannot be determined. Use "
                  "--include-unknown to see all results.\n",
            { { "x package(s) have", "version", "that" } } },
    };
    for (const ListCase& c : cases)
        EXPECT_EQ(winget::list::parse_list_table(c.output), c.expected) << c.what;
}

TEST(ListTable, EveryFooterOfWingetsTranslationsIsNoPackage)
{
    // Each line winget's translations print under a table, with a count, below one real row.
    std::ifstream in(std::string(HALVORN_FIXTURES) + "/winget_words/table-footers.tsv");
    // Without the file the loop below would have nothing to check, so the test ends here at once.
    ASSERT_TRUE(in);
    std::string line;
    // The first line is read and thrown away, and it is not part of the count at the end.
    std::getline(in, line);
    std::size_t read = 0;
    while (std::getline(in, line)) {
        std::istringstream cells(line);
        std::string language, resource, text;
        std::getline(cells, language, '\t');
        std::getline(cells, resource, '\t');
        // The last cell runs to the end of the line, so a tab inside the message would stay in the
        // text.
        std::getline(cells, text);
        // The messages carry a {0} where winget puts a number, and a footer is recognised with a
        // real count in it. Only the first slot is filled; a message without one is used as it
        // stands.
        if (std::size_t slot = text.find("{0}"); slot != std::string::npos)
            text.replace(slot, 3, "12");
        // The message follows directly under a real row, where a reader that took it for data
        // would return a second item.
        std::string table = "Name               Id                   Version      Available    Source\r\n"
                            "------------------------------------------------------------------------\r\n"
                            "Contoso Notes      Contoso.Notes        4.2.1        4.3.0        winget\r\n"
            + text + "\r\n";
        EXPECT_EQ(winget::list::parse_list_table(table),
            (std::vector<InstalledItem> { { "Contoso Notes", "Contoso.Notes", "4.2.1" } }))
            << language << " " << resource;
        // One row is enough to show the message was dropped; the language and resource name tell
        // which translation failed.
        EXPECT_EQ(winget::search::parse_search_table(table).size(), 1u) << language << " " << resource;
        ++read;
    }
    // Guards against a shortened or unreadable list passing with few or no checks. Adding or
    // removing a message in the file means changing this number as well.
    EXPECT_EQ(read, 77u);
}

}
