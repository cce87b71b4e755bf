// The show-report reader: labels anywhere in a line, values across line breaks, first match wins,
// and winget's messages for a query that named no single package.
#include "winget/info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using winget::info::AppInfo;

std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(HALVORN_FIXTURES) + "/catalogue/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct FieldCase {
    const char* what;
    std::string report;
    std::string AppInfo::*field;
    std::string expected;
};

TEST(ShowReport, ReadsEachLabelsFirstValue)
{
    const std::vector<FieldCase> cases {
        { "indented label, CRLF", "Installer:\r\n  Installer Type: portable (zip)\r\n", &AppInfo::installer_type, "portable (zip)" },
        { "first occurrence wins", "Version: 1.0\nVersion: 2.0\n", &AppInfo::version, "1.0" },
        { "labels are case-sensitive", "version: 1.0\n", &AppInfo::version, "" },
        { "value on the next, indented line", "Description:\n  first line\n  second line\n", &AppInfo::description, "first line" },
        { "blank lines before the value are skipped", "Description:\r\n   \r\n  text\r\n", &AppInfo::description, "text" },
        { "a longer label does not fill a shorter one", "Publisher Url: https://x\n", &AppInfo::publisher, "" },
        { "a label at the very end has no value", "Version: 1\nHomepage:  \n", &AppInfo::homepage, "" },
        { "Unicode blanks are trimmed", "Author:\u3000张三\u00a0\n", &AppInfo::author, "张三" },
        { "SHA-256 keeps winget's case", "  Installer SHA256: a675A1bf\n", &AppInfo::sha256, "a675A1bf" },
    };
    for (const FieldCase& c : cases) {
        auto info = winget::info::parse_show_report(c.report);
        ASSERT_TRUE(info.ok()) << c.what;
        EXPECT_EQ(info.value().*c.field, c.expected) << c.what;
    }
}

TEST(ShowReport, ReadsARecordedReport)
{
    auto info = winget::info::parse_show_report(fixture("show_qq_crlf.txt"));
    ASSERT_TRUE(info.ok()) << info.error();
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
    EXPECT_EQ(winget::info::to_json(info.value()),
        R"({"version":"9.9.0.14569","publisher":"腾讯科技(深圳)有限公司",)"
        R"("author":"Shenzhen Tencent Computer Systems Company Limited","description":"腾讯 QQ，8 亿人在用的即时通讯软件。",)"
        R"("homepage":"https://im.qq.com/pcqq","purchase_url":"https://vip.qq.com/","installer_type":"nullsoft",)"
        R"("sha256":"F9F9831648CAE6244E3A9685F82712D2626B87E26EACFA1AB764888E03C8BC71","release_date":"2023-07-03",)"
        R"("download_url":"https://dldir1.qq.com/qqfile/qq/QQNT/bbabcfd7/QQ9.9.0.14569_x64.exe"})");
}

TEST(ShowReport, NoSinglePackageIsWingetsOwnError)
{
    auto none = winget::info::parse_show_report("\r   - \r   \\ \rNo package found matching input criteria.\r\n");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "No package found matching input criteria.");

    auto several = winget::info::parse_show_report(fixture("show_multiple.txt"));
    ASSERT_FALSE(several.ok());
    EXPECT_EQ(several.error(), "Multiple packages found matching input criteria. Please refine the input.");

    // Quoted inside a real report, the sentence is just text.
    auto quoted = winget::info::parse_show_report(
        "Found X [X]\nVersion: 1\nDescription: prints No package found matching input criteria. when empty\n");
    ASSERT_TRUE(quoted.ok());
    EXPECT_EQ(quoted.value().version, "1");
}

TEST(ShowReport, ReportsWithoutLabelsGiveEmptyFields)
{
    for (std::string report : { std::string(), std::string("garbage\n\x01\x02"), std::string("Version:\xff\xfe 1\n", 12) }) {
        auto info = winget::info::parse_show_report(report);
        ASSERT_TRUE(info.ok());
        std::string json = winget::info::to_json(info.value());
        EXPECT_NE(json.find(R"("download_url":"")"), std::string::npos) << json;
    }
    EXPECT_EQ(winget::info::to_json(AppInfo { "a\"b", "c\\d" }),
        R"({"version":"a\"b","publisher":"c\\d","author":"","description":"","homepage":"","purchase_url":"",)"
        R"("installer_type":"","sha256":"","release_date":"","download_url":""})");
}

TEST(ShowReport, IdsBeginningWithADashAreNotOptions)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(winget::info::show_arguments("Tencent.QQ"), (V { "show", "Tencent.QQ" }));
    EXPECT_EQ(winget::info::show_arguments(""), (V { "show", "" }));
    EXPECT_EQ(winget::info::show_arguments("-e"), (V { "show", "--query", "-e" }));
}

}
