#include "support/lnk_pe_builders.h"
#include "support/temp_dir.h"

#include "formats/lnk/shortcut.h"
#include "platform/code_page.h"
#include "utils/ink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using test_support::TempDir;
using namespace installinfo_test;

namespace {

std::optional<std::string> base_path(const Bytes& file)
{
    auto bytes = formats::lnk::local_base_path(file);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Sets the ANSI code page for one test.
class CodePageScope {
public:
    explicit CodePageScope(unsigned cp) { platform::code_page::set_ansi_code_page_override(cp); }
    ~CodePageScope() { platform::code_page::set_ansi_code_page_override(std::nullopt); }
};

}

TEST(Shortcut, ReadsTheLocalBasePathOnly)
{
    LnkSpec spec;
    spec.common_path_suffix = "ignored\\suffix";
    EXPECT_EQ(base_path(build_lnk(spec)), "C:\\Program Files\\App\\app.exe");

    // Only the terminal ID: LinkInfo starts at 80.
    spec.items.clear();
    auto file = build_lnk(spec);
    EXPECT_EQ(link_info_offset(spec), 80u);
    EXPECT_EQ(base_path(file), "C:\\Program Files\\App\\app.exe");

    // Several items that fill the list exactly.
    spec.items = { Bytes(20, 0x11), Bytes(1, 0x22), Bytes {} };
    EXPECT_EQ(base_path(build_lnk(spec)), "C:\\Program Files\\App\\app.exe");

    // Without a NUL the path runs to the end of the file.
    spec.terminate_base_path = false;
    spec.local_base_path = "D:\\tool.exe";
    EXPECT_EQ(base_path(build_lnk(spec)), "D:\\tool.exe");
}

// Every road that gives no target: missing flags, no local path, and each malformed layout.
TEST(Shortcut, MalformedOrTargetlessShortcutsGiveNothing)
{
    const LnkSpec good;
    const Bytes valid = build_lnk(good);
    const std::size_t l = link_info_offset(good);

    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    cases.push_back({ "75 bytes", Bytes(valid.begin(), valid.begin() + 75) });
    auto no_id_list = valid;
    put32(no_id_list, 20, 0x2); // HasLinkInfo without HasLinkTargetIDList
    cases.push_back({ "no ID list flag", no_id_list });
    auto no_link_info = valid;
    put32(no_link_info, 20, 0x1);
    cases.push_back({ "no LinkInfo flag", no_link_info });
    auto header_only = Bytes(valid.begin(), valid.begin() + 76);
    cases.push_back({ "76 bytes with flag", header_only });
    cases.push_back({ "77 bytes with flag", Bytes(valid.begin(), valid.begin() + 77) });
    auto small_list = valid;
    put16(small_list, 76, 1);
    cases.push_back({ "IDListSize below 2", small_list });
    auto huge_list = valid;
    put16(huge_list, 76, static_cast<std::uint16_t>(valid.size() - 75));
    cases.push_back({ "IDListSize past the end", huge_list });
    auto small_item = valid;
    put16(small_item, 78, 1);
    cases.push_back({ "ItemIDSize below 2", small_item });
    auto big_item = valid;
    put16(big_item, 78, 7); // more than the 6 bytes of the area
    cases.push_back({ "ItemIDSize past the list", big_item });
    auto odd_rest = valid;
    put16(odd_rest, 78, 5); // leaves one byte where a size is due
    cases.push_back({ "one byte left in the list", odd_rest });
    cases.push_back({ "LinkInfo shorter than 20 bytes",
        Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(l + 19)) });
    auto no_local = valid;
    put32(no_local, l + 8, 0x2); // CommonNetworkRelativeLinkAndPathSuffix only
    cases.push_back({ "network target", no_local });
    auto zero_offset = valid;
    put32(zero_offset, l + 16, 0);
    cases.push_back({ "LocalBasePathOffset 0", zero_offset });
    auto far_offset = valid;
    put32(far_offset, l + 16, static_cast<std::uint32_t>(valid.size() - l + 1));
    cases.push_back({ "LocalBasePathOffset past the end", far_offset });
    auto max_offset = valid;
    put32(max_offset, l + 16, 0xFFFFFFFF);
    cases.push_back({ "LocalBasePathOffset 0xFFFFFFFF", max_offset });
    cases.push_back({ "empty file", Bytes {} });

    for (const auto& c : cases)
        EXPECT_EQ(base_path(c.file), std::nullopt) << c.what;

    // An offset exactly at the end of the file is in bounds and gives the empty path.
    auto at_end = valid;
    put32(at_end, l + 16, static_cast<std::uint32_t>(valid.size() - l));
    EXPECT_EQ(base_path(at_end), "");
}

TEST(Shortcut, EveryTruncationAndByteChangeStaysInBounds)
{
    LnkSpec spec;
    spec.items = { Bytes(5, 1), Bytes(9, 2) };
    const Bytes valid = build_lnk(spec);
    for (std::size_t n = 0; n <= valid.size(); ++n) {
        // A copy of exactly n bytes, so that the sanitizer sees any read past it.
        Bytes prefix(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
        (void)formats::lnk::local_base_path(prefix);
    }
    for (std::size_t at = 0; at < valid.size(); ++at) {
        for (std::uint8_t value : { 0x00, 0x01, 0x7F, 0xFF }) {
            Bytes changed = valid;
            changed[at] = value;
            (void)formats::lnk::local_base_path(changed);
        }
    }
}

TEST(Shortcut, TargetIsDecodedByTheAnsiCodePage)
{
    TempDir dir;
    LnkSpec spec;
    spec.local_base_path = "C:\\\xD6\xD0\xCE\xC4\\app.exe"; // 中文 in GBK
    write_file(dir.path() / "gbk.lnk", build_lnk(spec));
    {
        CodePageScope scope(936);
        EXPECT_EQ(utils::ink::read_shortcut_target(dir.path() / "gbk.lnk"), "C:\\中文\\app.exe");
    }
    for (unsigned cp : { 932u, 1251u, 1252u }) {
        CodePageScope scope(cp);
        EXPECT_EQ(utils::ink::read_shortcut_target(dir.path() / "gbk.lnk"), "C:\\\u00D6\u00D0\u00CE\u00C4\\app.exe")
            << cp;
    }
    {
        spec.local_base_path = "C:\\\xA4\xA4\xA4\xE5.exe"; // 中文 in Big5
        write_file(dir.path() / "big5.lnk", build_lnk(spec));
        CodePageScope scope(950);
        EXPECT_EQ(utils::ink::read_shortcut_target(dir.path() / "big5.lnk"), "C:\\中文.exe");
    }
    {
        spec.local_base_path = "\xEF\xBB\xBF"
                               "C:\\\xE4\xB8\xAD.exe"; // UTF-8 with its mark
        write_file(dir.path() / "utf8.lnk", build_lnk(spec));
        CodePageScope scope(1252);
        EXPECT_EQ(utils::ink::read_shortcut_target(dir.path() / "utf8.lnk"), "C:\\中.exe");
    }
}

TEST(Shortcut, UnreadableFilesGiveTheEmptyText)
{
    TempDir dir;
    EXPECT_EQ(utils::ink::read_shortcut_target(dir.path() / "missing.lnk"), "");
    EXPECT_EQ(utils::ink::read_shortcut_target(dir.path()), ""); // a folder
    EXPECT_EQ(utils::ink::read_shortcut_target(""), "");
    write_file(dir.path() / "short.lnk", Bytes(75, 0xFF));
    EXPECT_EQ(utils::ink::read_shortcut_target(dir.path() / "short.lnk"), "");
    // Over the size limit: no shortcut is 16 MiB.
    LnkSpec spec;
    auto big = build_lnk(spec);
    big.resize((16u << 20) + 1, 0);
    write_file(dir.path() / "big.lnk", big);
    EXPECT_EQ(utils::ink::read_shortcut_target(dir.path() / "big.lnk"), "");
}
