// The show-report reader: labels anywhere in a line, values across line breaks, first match wins,
// and winget's messages for a query that named no single package.
#include "winget/info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace winget::info {
// GoogleTest finds this through the namespace of AppInfo, so it has to stand in winget::info. It
// prints the fields in their declared order between bars, and an empty field shows as two adjacent
// bars, which makes a value that landed in the wrong field easy to spot.
void PrintTo(const AppInfo& i, std::ostream* os)
{
    *os << "{" << i.version << "|" << i.publisher << "|" << i.author << "|" << i.description << "|" << i.homepage << "|"
        << i.purchase_url << "|" << i.installer_type << "|" << i.sha256 << "|" << i.release_date << "|"
        << i.download_url << "}";
}
}

namespace {

using winget::info::AppInfo;

// Opened in binary mode so that CRLF line ends reach the parser untouched. A missing file is
// recorded as a failure but does not stop the test; the caller goes on with an empty string.
std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(HALVORN_FIXTURES) + "/catalogue/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The rows of a tab-separated file of winget's words (language, resource, text), header skipped.
std::vector<std::vector<std::string>> words(const std::string& name)
{
    std::ifstream in(std::string(HALVORN_FIXTURES) + "/winget_words/" + name);
    EXPECT_TRUE(in) << name;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        // Reading up to each tab yields no cell for an empty field at the very end of a line, so a
        // row that ends in a tab comes out one cell short.
        for (std::string cell; std::getline(fields, cell, '\t');)
            cells.push_back(cell);
        // Rows without exactly three cells are dropped silently: a blank line gives none, and a
        // row with an empty last text gives two. Callers may therefore index 0 to 2 without
        // checking.
        if (cells.size() == 3)
            rows.push_back(cells);
    }
    return rows;
}

// One row of a table test. The pointer to member names the field to look at, so a single loop can
// check the version in one row and the homepage in the next.
struct FieldCase {
    const char* what;
    std::string report;
    std::string AppInfo::*field;
    std::string expected;
};

TEST(ShowReport, ReadsEachLabelsFirstValue)
{
    // Two rows pin down easily broken edges. "Publisher Url:" must not fill the publisher, because
    // the label has to be followed by its colon. The two description lines are joined with one
    // blank because the first does not end a sentence.
    const std::vector<FieldCase> cases {
        { "indented label, CRLF", "Installer:\r\n  Installer Type: portable (zip)\r\n", &AppInfo::installer_type,
            "portable (zip)" },
        { "first occurrence wins", "Version: 1.0\nVersion: 2.0\n", &AppInfo::version, "1.0" },
        { "labels are case-sensitive", "version: 1.0\n", &AppInfo::version, "" },
        { "value on the next, indented line", "Description:\n  first line\n  second line\n", &AppInfo::description,
            "first line second line" },
        { "blank lines before the value are skipped", "Description:\r\n   \r\n  text\r\n", &AppInfo::description,
            "text" },
        { "a longer label does not fill a shorter one", "Publisher Url: https://x\n", &AppInfo::publisher, "" },
        { "a label at the very end has no value", "Version: 1\nHomepage:  \n", &AppInfo::homepage, "" },
        { "Unicode blanks are trimmed", "Author:\u3000张三\u00a0\n", &AppInfo::author, "张三" },
        { "SHA-256 keeps winget's case", "  Installer SHA256: a675A1bf\n", &AppInfo::sha256, "a675A1bf" },
    };
    for (const FieldCase& c : cases) {
        auto info = winget::info::parse_show_report(c.report);
        // Stops the whole test, since reading the value of a failed result would be meaningless. A
        // wrong value below is only recorded, and the remaining rows still run.
        ASSERT_TRUE(info.ok()) << c.what;
        // The member is picked through c.field at run time. Rows that expect an empty string show
        // that a label not found leaves its field empty and is not an error.
        EXPECT_EQ(info.value().*c.field, c.expected) << c.what;
    }
}

TEST(ShowReport, ReadsARecordedReport)
{
    auto info = winget::info::parse_show_report(fixture("show_qq_crlf.txt"));
    ASSERT_TRUE(info.ok()) << info.error();
    // The values are positional: version, publisher, author, description, homepage, purchase
    // address, installer type, SHA-256, release date, download address. Keep to the struct's
    // order, because two strings swapped by mistake would still compile.
    AppInfo expected {
        "9.9.0.14569",
        "腾讯科技(深圳)有限公司",
        "Shenzhen Tencent Computer Systems Company Limited",
        "腾讯 QQ，8 亿人在用的即时通讯软件。",
        "https://im.qq.com/pcqq",
        "https://vip.qq.com/",
        "nullsoft",
        "F9F9831648CAE6244E3A9685F82712D2626B87E26EACFA1AB764888E03C8BC71",
        "2023-07-03",
        "https://dldir1.qq.com/qqfile/qq/QQNT/bbabcfd7/QQ9.9.0.14569_x64.exe",
    };
    EXPECT_EQ(info.value(), expected);
    // The JSON keeps the same order of fields, writes Chinese text as it is rather than as
    // escapes, and leaves slashes alone. Being a plain string comparison, it also fixes the
    // absence of blanks.
    EXPECT_EQ(winget::info::to_json(info.value()),
        R"({"version":"9.9.0.14569","publisher":"腾讯科技(深圳)有限公司",)"
        R"("author":"Shenzhen Tencent Computer Systems Company Limited","description":"腾讯 QQ，8 亿人在用的即时通讯软件。",)"
        R"("homepage":"https://im.qq.com/pcqq","purchase_url":"https://vip.qq.com/","installer_type":"nullsoft",)"
        R"("sha256":"F9F9831648CAE6244E3A9685F82712D2626B87E26EACFA1AB764888E03C8BC71","release_date":"2023-07-03",)"
        R"("download_url":"https://dldir1.qq.com/qqfile/qq/QQNT/bbabcfd7/QQ9.9.0.14569_x64.exe"})");
}

TEST(ShowReport, NoSinglePackageIsWingetsOwnError)
{
    // A progress spinner that redraws itself with carriage returns stands before the message on
    // the same line. The reader must drop what was overdrawn, so the error is the bare sentence
    // with neither spinner nor line end.
    auto none = winget::info::parse_show_report("\r   - \r   \\ \rNo package found matching input criteria.\r\n");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "No package found matching input criteria.");

    auto several = winget::info::parse_show_report(fixture("show_multiple.txt"));
    ASSERT_FALSE(several.ok());
    EXPECT_EQ(several.error(), "Multiple packages found matching input criteria. Please refine the input.");

    // Quoted inside a real report, the sentence is just text.
    auto quoted = winget::info::parse_show_report(
        "Found X [X]\nVersion: 1\nDescription: prints No package found matching input criteria. when empty\n");
    // The sentence sits in the middle of a description, below a "Found" line and a version.
    // Searching the whole text for it would turn this valid report into an error.
    ASSERT_TRUE(quoted.ok());
    EXPECT_EQ(quoted.value().version, "1");
}

TEST(ShowReport, ReadsTranslatedAndOlderLayouts)
{
    // Chinese as winget prints it: labels with ASCII or full-width colons, the installer block
    // under "安装：", a description wrapped over two lines.
    const std::string chinese = "\r   - \r   \\ \r已找到 腾讯QQ [Tencent.QQ]\r\n"
                                "版本: 9.9.0.14569\r\n"
                                "发布者: 腾讯科技(深圳)有限公司\r\n"
                                "发布服务器 URL: https://im.qq.com/\r\n"
                                "作者: Tencent\r\n"
                                "绰号： qq\r\n"
                                "描述:\r\n"
                                "  腾讯 QQ 是一款即时通讯软件，\r\n"
                                "  支持文字、语音和视频聊天。\r\n"
                                "主页: https://im.qq.com/pcqq\r\n"
                                "购买 URL： https://vip.qq.com/\r\n"
                                "标记：\r\n"
                                "  chat\r\n"
                                "安装：\r\n"
                                "  安装程序类型： exe\r\n"
                                "  安装程序 URL： https://dl.example/qq.exe\r\n"
                                "  安装程序 SHA256： F9F98316\r\n"
                                "  发布日期: 2023-07-03\r\n";
    auto zh = winget::info::parse_show_report(chinese);
    ASSERT_TRUE(zh.ok()) << zh.error();
    // The two description lines are joined without a blank because the break falls between wide
    // characters. "发布服务器 URL", "绰号" and "标记" have no field here and must not spill into their
    // neighbours. The parentheses around AppInfo keep its commas from being read as separate macro
    // arguments.
    EXPECT_EQ(zh.value(),
        (AppInfo { "9.9.0.14569", "腾讯科技(深圳)有限公司", "Tencent",
            "腾讯 QQ 是一款即时通讯软件，支持文字、语音和视频聊天。", "https://im.qq.com/pcqq", "https://vip.qq.com/",
            "exe", "F9F98316", "2023-07-03", "https://dl.example/qq.exe" }));
    // The id comes from the brackets on the found line, even though that line begins with spinner
    // remains and the word for "Found" is Chinese.
    EXPECT_EQ(winget::info::found_id(chinese), "Tencent.QQ");

    // Older winget builds: the installer's fields under "Installer:" with short labels.
    auto older = winget::info::parse_show_report("Found Contoso Viewer [Contoso.Viewer]\n"
                                                 "Version: 2.1\n"
                                                 "Description: A viewer.\n"
                                                 "Installer:\n"
                                                 "  Type: msi\n"
                                                 "  Locale: en-US\n"
                                                 "  Download Url: https://contoso.example/viewer.msi\n"
                                                 "  SHA256: 0123abcd\n");
    ASSERT_TRUE(older.ok()) << older.error();
    // "Type", "Download Url" and "SHA256" count here because they stand indented under
    // "Installer:". The locale has no field and is passed over, and the values missing from the
    // report stay empty.
    EXPECT_EQ(older.value(),
        (AppInfo { "2.1", "", "", "A viewer.", "", "", "msi", "0123abcd", "", "https://contoso.example/viewer.msi" }));

    // The older short labels are weaker than the current ones. "Type: portable" above the
    // installer block gives no type, and inside the block "Installer Type: zip" beats "Type: msi".
    // A translated label counts only at the start of its line, so "Description: 版本: 9" sets no
    // version.
    const std::vector<FieldCase> cases {
        { "Spanish, older layout",
            "Versión: 1.2\nInstalador:\n  Tipo: exe\n  Dirección URL de descarga: https://x.example/a.exe\n",
            &AppInfo::download_url, "https://x.example/a.exe" },
        { "Korean home page label has no colon", "버전: 1.0\n홈페이지 https://kakao.example\n", &AppInfo::homepage,
            "https://kakao.example" },
        { "Japanese label, value on the line", "バージョン: 3.4\n", &AppInfo::version, "3.4" },
        { "an older label outside the installer block is not read", "Type: portable\nInstaller:\n  Locale: en-US\n",
            &AppInfo::installer_type, "" },
        { "the current label wins over the older one", "Installer:\n  Installer Type: zip\n  Type: msi\n",
            &AppInfo::installer_type, "zip" },
        { "a translated label must start its line", "Description: 版本: 9\n", &AppInfo::version, "" },
        { "a wrapped first line goes on to its sentence's end, not into the next paragraph",
            "Description: First line\n  goes on.\n\n  Second paragraph.\nHomepage: https://h.example\n",
            &AppInfo::description, "First line goes on." },
        { "a line at the label's indent ends the description", "Description:\n  Text\nTags:\n  a\n",
            &AppInfo::description, "Text" },
    };
    for (const FieldCase& c : cases) {
        auto info = winget::info::parse_show_report(c.report);
        ASSERT_TRUE(info.ok()) << c.what;
        // For the wrapped description, "First line" ends no sentence and takes in "goes on.",
        // which does. The text after the blank line is left out, giving "First line goes on."
        EXPECT_EQ(info.value().*c.field, c.expected) << c.what;
    }
}

// A line is complete when it ends in a sentence mark, and closing quotes or brackets may follow
// that mark, as in "(In brackets.)". A mark further inside does not count: "Use rg -uuu.) and"
// ends in a plain word, so the next line is added. A closing quote without a mark ends nothing
// either, which is why "« sans fin »" runs on into "Suite."
TEST(ShowReport, ADescriptionIsItsFirstLineUnlessThatLineIsCutMidSentence)
{
    // The description under its label as winget prints it, in the languages winget speaks; the
    // catalogue's own multi-line descriptions are read through the stand-in winget in
    // service/main/catalogue_road_test.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "Description:\n  Ends a sentence.\n  Next one.\n", "Ends a sentence." },
        { "Description:\n  Ends in a question?\n  Next one.\n", "Ends in a question?" },
        { "Description:\n  Wow!\n  Next one.\n", "Wow!" },
        { "Description:\n  It trails off…\n  Next one.\n", "It trails off…" },
        { "Description:\n  Quoted \"whole.\"\n  Next one.\n", "Quoted \"whole.\"" },
        { "Description:\n  (In brackets.)\n  Next one.\n", "(In brackets.)" },
        { "Description:\n  Use rg -uuu.) and\n  more.\n", "Use rg -uuu.) and more." },
        { "Description:\n  Cut by the\n  wrap, and again by\n  the wrap.\n  Next one.\n",
            "Cut by the wrap, and again by the wrap." },
        { "Description:\n  Cut (see\n  below)\n  and done.\n", "Cut (see below) and done." },
        { "Description:\n  Cut before a paragraph\n\n  Next paragraph.\n", "Cut before a paragraph" },
        { "Description:\n  Cut at the end\n", "Cut at the end" },
        // Chinese and Japanese: full stops of their own, no blank between wide characters.
        { "描述:\n  腾讯 QQ 是一款即时通讯软件。\n  第二行\n", "腾讯 QQ 是一款即时通讯软件。" },
        { "描述:\n  一款即时通讯\n  软件，支持聊天！\n  第三行\n", "一款即时通讯软件，支持聊天！" },
        { "描述:\n  你用过吗？\n  第二行\n", "你用过吗？" },
        { "説明:\n  「軽量なエディタ。」\n  次の行\n", "「軽量なエディタ。」" },
        { "説明:\n  軽量な\n  エディタです｡\n  次の行\n", "軽量なエディタです｡" },
        // French quotes and a no-break space before the mark; Spanish; German.
        { "Description:\n  Un lecteur « libre. »\n  Suite.\n", "Un lecteur « libre. »" },
        { "Description:\n  Un lecteur « libre\u00a0! »\n  Suite.\n", "Un lecteur « libre\u00a0! »" },
        { "Description:\n  Un lecteur « sans\n  fin »\n  Suite.\n", "Un lecteur « sans fin » Suite." },
        { "Descripción:\n  ¿Es libre?\n  Sigue.\n", "¿Es libre?" },
        { "Beschreibung:\n  Ein Werkzeug, das\n  Dateien sucht.\n  Weiter.\n", "Ein Werkzeug, das Dateien sucht." },
        { "Описание:\n  Свободный\n  проигрыватель.\n  Далее.\n", "Свободный проигрыватель." },
    };
    // Lines are added until one completes the sentence, a blank line comes or the text runs out.
    // "Cut by the", "wrap, and again by" and "the wrap." become one sentence, and "Next one." is
    // left out.
    for (const auto& [report, expected] : cases) {
        auto info = winget::info::parse_show_report(report);
        ASSERT_TRUE(info.ok()) << report;
        // The joint matters as much as the end: "一款即时通讯" and "软件" meet without a blank, while
        // Latin and Cyrillic words get exactly one between them.
        EXPECT_EQ(info.value().description, expected) << report;
    }
}

TEST(ShowReport, CaptureFieldTrimsUnicodeWhiteSpaceOrGivesNothing)
{
    // A field that did not match and a field of blanks alone both give an empty string, so a
    // caller need not tell them apart. The table goes beyond ASCII: U+3000, U+00A0, U+2003 and
    // U+2028 are cut from the ends, while the blank inside "a b" stays.
    const std::vector<std::pair<std::optional<std::string_view>, std::string>> cases {
        { std::nullopt, "" },
        { "", "" },
        { " \t\r", "" },
        { "  portable (zip)\r", "portable (zip)" },
        { "\u3000张三\u00a0", "张三" },
        { "\u2003a b\u2028", "a b" },
    };
    // An absent group has no text to print, so the failure message uses a placeholder for it and
    // stays readable.
    for (const auto& [group, expected] : cases)
        EXPECT_EQ(winget::info::capture_field(group), expected) << group.value_or("(no match)");
}

// Shared by the reports expected in this test and the next. The digits are in upper case, and
// since values are compared exactly, a reader that changed the case of a digest would fail.
constexpr const char* notes_sha256 = "3C1E0F6B9A4D2E8817C5B0A6F4D3E2C1B0A9F8E7D6C5B4A3F2E1D0C9B8A7F6E5";

// Where a value starts decides how far it reaches. Beside its label it may go on at column 0 until
// a known label or a blank line; under its label it takes only indented lines. So "Description:
// One" followed by "two" gives "One two", while "Description:" with an indented "One" followed by
// "two" gives just "One".
TEST(ShowReport, ValuesGoOnAtColumnZeroUpToALabelOrABlankLine)
{
    // Older winget: a description and a copyright whose later lines stand at column 0, a line
    // with a colon that is no label among them; spinner and CRLF.
    auto older = winget::info::parse_show_report(fixture("show_older_en_crlf.txt"));
    ASSERT_TRUE(older.ok()) << older.error();
    // The report names no purchase address or release date, so those fields are empty. "Msi" keeps
    // its capital, which shows that the installer type is passed on as written.
    EXPECT_EQ(older.value(),
        (AppInfo { "4.2.1", "Contoso Ltd.", "Contoso Ltd.",
            "Contoso Notes keeps plain-text notes in folders and finds them again as you type.",
            "https://notes.contoso.example", "", "Msi", notes_sha256, "",
            "https://dl.contoso.example/notes-4.2.1-x64.msi" }));

    const std::vector<FieldCase> cases {
        { "a label the program does not read ends it", "Description: One\ntwo\nCopyright: Contoso\nthree\n",
            &AppInfo::description, "One two" },
        { "a blank line ends it", "Description: One\ntwo\n\nthree\nHomepage: https://h.example\n",
            &AppInfo::description, "One two" },
        { "a label of another language ends it", "Description: One\ntwo\nライセンス: MIT\n", &AppInfo::description,
            "One two" },
        { "a translated label without a colon ends it", "설명: Chat\nand calls\n홈페이지 https://kakao.example\n",
            &AppInfo::description, "Chat and calls" },
        { "indented lines and lines at column 0 mix", "Description: One\n  two\nthree\nHomepage: https://h\n",
            &AppInfo::description, "One two three" },
        { "a value under its label takes no line at column 0", "Description:\n  One\ntwo\n", &AppInfo::description,
            "One" },
        { "a paragraph break ends it", "Description: One\n  two\n\n  three\nfour\n", &AppInfo::description, "One two" },
        { "the line after a value is still read as a label", "Description: One\ntwo\nHomepage: https://h\n",
            &AppInfo::homepage, "https://h" },
        { "a value beside its label that is not joined keeps its first line",
            "Copyright: (c) Contoso\nVersion 2 of the licence\nVersion: 1.0\n", &AppInfo::version, "1.0" },
    };
    for (const FieldCase& c : cases) {
        auto info = winget::info::parse_show_report(c.report);
        ASSERT_TRUE(info.ok()) << c.what;
        // In the last row "Version 2 of the licence" begins with a label's word but has no colon
        // after it, so it is not taken for the version. The real "Version: 1.0" one line later is.
        EXPECT_EQ(info.value().*c.field, c.expected) << c.what;
    }
}

TEST(ShowReport, ReadsTheOlderInstallerBlockInEveryLanguage)
{
    // Pairs a recorded report with everything the reader should get from it. The member has the
    // same name as the fixture() helper but hides it only inside this struct, so the loop can call
    // one with the other.
    struct Case {
        const char* fixture;
        AppInfo expected;
    };
    // The empty strings are part of the expectation: the author is missing in all five, and the
    // German, simplified Chinese and partial reports have no homepage either. A neighbouring line
    // that slipped into one of these fields would be caught by the comparison of the whole struct.
    const std::vector<Case> cases {
        { "show_older_pt_br.txt",
            { "4.2.1", "Contoso Ltda.", "",
                "O Contoso Notas guarda notas em pastas e as encontra enquanto você digita.",
                "https://notes.contoso.example", "", "Msi", notes_sha256, "",
                "https://dl.contoso.example/notas-4.2.1-x64.msi" } },
        // The translation has no "Documentation:" heading, so winget prints it in English.
        { "show_older_de.txt",
            { "4.2.1", "Contoso GmbH", "",
                "Contoso Notizen speichert Notizen in Ordnern und findet sie beim Tippen wieder.", "", "", "Msi",
                notes_sha256, "", "https://dl.contoso.example/notizen-4.2.1-x64.msi" } },
        { "show_older_ja.txt",
            { "4.2.1", "Contoso", "", "Contoso ノートはメモをフォルダーに保存し、入力するとすぐに見つけます。",
                "https://notes.contoso.example", "", "Msi", notes_sha256, "",
                "https://dl.contoso.example/note-4.2.1-x64.msi" } },
        { "show_older_zh_cn_crlf.txt",
            { "4.2.1", "Contoso", "", "Contoso 笔记把笔记保存在文件夹中，输入时即可找到。", "", "", "Msi", notes_sha256,
                "", "https://dl.contoso.example/biji-4.2.1-x64.msi" } },
        // Pasted from its version line on: no "Found" line.
        { "show_from_version.txt",
            { "4.2.1", "Contoso Ltd.", "",
                "Contoso Notes keeps plain-text notes in folders and finds them again as you type.", "", "", "Msi",
                notes_sha256, "", "https://dl.contoso.example/notes-4.2.1-x64.msi" } },
    };
    for (const Case& c : cases) {
        // The installer block is read under its translated heading. A heading that is not
        // recognised would leave the type, digest and address empty, because the short labels
        // count only inside that block.
        auto info = winget::info::parse_show_report(fixture(c.fixture));
        ASSERT_TRUE(info.ok()) << c.fixture << ": " << info.error();
        EXPECT_EQ(info.value(), c.expected) << c.fixture;
    }
    // The found line of the Japanese report yields the id. The report that begins at its version
    // line has none, and found_id then answers with an empty string rather than an error.
    EXPECT_EQ(winget::info::found_id(fixture("show_older_ja.txt")), "Contoso.Notes");
    EXPECT_EQ(winget::info::found_id(fixture("show_from_version.txt")), "");

    // French puts a no-break space before its colons (a space once pasted); its "Found" line over
    // English labels.
    auto french = winget::info::parse_show_report("Trouvé Contoso Notes [Contoso.Notes]\n"
                                                  "Version: 4.2.1\n"
                                                  "Description: Des notes\n"
                                                  "dans des dossiers.\n"
                                                  "Programme d'installation\u00a0:\n"
                                                  "  Type\u00a0: exe\n"
                                                  "  URL de téléchargement : https://dl.contoso.example/n.exe\n"
                                                  "  SHA256\u00a0: 00ff\n"
                                                  "  Date de version : 2021-05-04\n");
    ASSERT_TRUE(french.ok()) << french.error();
    EXPECT_EQ(french.value(),
        (AppInfo { "4.2.1", "", "", "Des notes dans des dossiers.", "", "", "exe", "00ff", "2021-05-04",
            "https://dl.contoso.example/n.exe" }));
}

TEST(ShowReport, ReadsEveryInstallerLabelOfWingetsTranslations)
{
    // Every text the installer block's labels had in winget's translations, older and current,
    // each in a block of its language.
    std::map<std::string, std::map<std::string, std::vector<std::string>>> labels;
    // Groups the texts by language and then by resource. Rows keep the order of the file, so the
    // position of a text in its list tells which revision it belongs to.
    for (const auto& row : words("older-show-labels.tsv"))
        labels[row[0]][row[1]].push_back(row[2]);
    // Guards the loops below. If the file were missing or its rows malformed, the map would be
    // empty or short and the test would pass without having checked every language.
    ASSERT_EQ(labels.size(), 11u);
    for (const auto& [language, resources] : labels) {
        // Two rounds for each language, the first built from the first text of each resource and
        // the second from the second text where there is one.
        for (std::size_t revision = 0; revision < 2; ++revision) {
            // A label that never changed has a single text, so the index is capped: in round 1
            // with one text, min(1, 0) gives 0 and that text is used again. A resource missing for
            // a language makes at() throw, which fails the test instead of skipping the label.
            auto text = [&](const char* resource) {
                const std::vector<std::string>& texts = resources.at(resource);
                return texts[std::min(revision, texts.size() - 1)];
            };
            std::string report = "Found Contoso Notes [Contoso.Notes]\n" + text("ShowLabelInstaller") + "\n  "
                + text("ShowLabelInstallerType") + " msi\n  " + text("ShowLabelInstallerLocale") + " " + language
                + "\n  " + text("ShowLabelInstallerUrl") + " https://dl.contoso.example/" + language + ".msi\n  "
                + text("ShowLabelInstallerSha256") + " 0A1B\n  " + text("ShowLabelInstallerReleaseDate")
                + " 2021-05-04\n";
            auto info = winget::info::parse_show_report(report);
            ASSERT_TRUE(info.ok()) << report;
            // Only the four installer values are filled. The locale line stands among them and has
            // no field, so its label must be recognised well enough not to disturb the lines
            // around it.
            EXPECT_EQ(info.value(),
                (AppInfo { "", "", "", "", "", "", "msi", "0A1B", "2021-05-04",
                    "https://dl.contoso.example/" + language + ".msi" }))
                << report;
        }
    }
}

TEST(ShowReport, TranslatedNoSinglePackageMessagesAreErrors)
{
    // The message is the error by itself. In the first case the spinner before it is dropped, and
    // in the second the table of matches that follows on later lines is left out.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "\r   - \r找不到与输入条件匹配的程序包。\r\n", "找不到与输入条件匹配的程序包。" },
        { "複数のパッケージが入力条件に一致しました。入力内容を修正してください。\n名前 ID\n---\n",
            "複数のパッケージが入力条件に一致しました。入力内容を修正してください。" },
        { "Aucun package ne correspond aux critères sélectionnés.\n",
            "Aucun package ne correspond aux critères sélectionnés." },
    };
    for (const auto& [report, message] : cases) {
        auto info = winget::info::parse_show_report(report);
        ASSERT_FALSE(info.ok()) << report;
        EXPECT_EQ(info.error(), message);
    }
}

TEST(ShowReport, FindsWholeIdsForCutOnes)
{
    // A cut id ends in the single character "…", which winget puts where a column was too narrow.
    // Such an id cannot be used to ask for the package and has to be completed first.
    EXPECT_TRUE(winget::info::is_cut_id("Contoso.LongProductNa…"));
    EXPECT_FALSE(winget::info::is_cut_id("Contoso.Tool"));
    EXPECT_FALSE(winget::info::is_cut_id("Contoso...")); // three dots are an id's own text

    // The package name has brackets of its own here, so taking the first pair would give "Beta".
    // The id is the pair that closes the line.
    EXPECT_EQ(winget::info::found_id("Found Contoso [Beta] Tool [Contoso.Tool]\nVersion: 1\n"), "Contoso.Tool");
    EXPECT_EQ(winget::info::found_id("\r   - \r   \\ \r찾음 카카오톡 [Kakao.KakaoTalk]\r\n"), "Kakao.KakaoTalk");
    // Brackets outside a found line mean nothing, so a description that mentions "[x]" gives no
    // id.
    EXPECT_EQ(winget::info::found_id("Version: 1\nDescription: see [x]\n"), "");

    // Several matches: the list's ids, read by span; a cut one keeps its "…".
    std::string several = "Multiple packages found matching input criteria. Please refine the input.\n"
                          "Name                 Id                      Source\n"
                          "---------------------------------------------------\n"
                          "Contoso Long Product Contoso.LongProductName winget\n"
                          "Contoso Long Prod 2  Contoso.LongProductNa…  winget\n";
    EXPECT_TRUE(winget::info::names_several_packages(several));
    // The columns are found from the header, where "Id" begins at offset 21. Splitting at blanks
    // would not do: the first name fills its column and leaves a single blank before the id, the
    // same as between its own words.
    EXPECT_EQ(winget::info::listed_ids(several),
        (std::vector<std::string> { "Contoso.LongProductName", "Contoso.LongProductNa…" }));
    // As with the error messages, the sentence counts only where winget itself would print it.
    // Indented in the description of a found package, it is part of the text.
    EXPECT_FALSE(winget::info::names_several_packages(
        "Found X [X]\nDescription:\n  Multiple packages found matching input criteria.\n"));
}

TEST(ShowReport, ReportsWithoutLabelsGiveEmptyFields)
{
    // The length 12 cuts the line break off the third text, so it ends in the middle of a line,
    // and its value begins with two bytes that are not valid UTF-8. None of the three inputs may
    // make the reader fail.
    for (std::string report :
        { std::string(), std::string("garbage\n\x01\x02"), std::string("Version:\xff\xfe 1\n", 12) }) {
        auto info = winget::info::parse_show_report(report);
        ASSERT_TRUE(info.ok());
        std::string json = winget::info::to_json(info.value());
        // A report with nothing to read still gives a complete object: the last key is present
        // with an empty value rather than left out.
        EXPECT_NE(json.find(R"("download_url":"")"), std::string::npos) << json;
    }
    // Only the first two fields are given; the others stay empty by initialisation. A quote and a
    // backslash each get a backslash in front, as JSON requires, so a"b is written as a\"b and c\d
    // as c\\d.
    EXPECT_EQ(winget::info::to_json(AppInfo { "a\"b", "c\\d" }),
        R"({"version":"a\"b","publisher":"c\\d","author":"","description":"","homepage":"","purchase_url":"",)"
        R"("installer_type":"","sha256":"","release_date":"","download_url":""})");
}

TEST(ShowReport, IdsBeginningWithADashAreNotOptions)
{
    using V = std::vector<std::string>;
    // An ordinary id is passed as a positional argument, directly after the command.
    EXPECT_EQ(winget::info::show_arguments("Tencent.QQ"), (V { "show", "Tencent.QQ" }));
    EXPECT_EQ(winget::info::show_arguments(""), (V { "show", "" }));
    // An id that starts with a dash would be read by winget as an option if it stood alone. Naming
    // it with --query makes it a value, so "-e" is searched for and not obeyed.
    EXPECT_EQ(winget::info::show_arguments("-e"), (V { "show", "--query", "-e" }));
}

}
