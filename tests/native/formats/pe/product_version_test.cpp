#include "support/lnk_pe_builders.h"
#include "support/temp_dir.h"

#include "formats/pe/version_resource.h"
#include "utils/ink.h"

#include <gtest/gtest.h>

using test_support::TempDir;
using namespace installinfo_test;

namespace {

std::string version_of(const Bytes& image)
{
    TempDir dir;
    write_file(dir.path() / "app.exe", image);
    return utils::ink::read_product_version(dir.path() / "app.exe");
}

}

TEST(ProductVersion, CommasBecomeDotsAndPartsAreTrimmed)
{
    const std::pair<std::u16string, std::string> cases[] = {
        { u"1, 2, 3, 4", "1.2.3.4" },
        { u"  5.0 ", "5.0" },
        { u"\u3000 5.0\t\u00A0", "5.0" },
        { u"1,2,,3", "1.2..3" },
        { std::u16string(u"1.0\0junk", 8), "1.0" },
        { u"", "" },
        { u"2.1 beta", "2.1 beta" },
        { u"\u00A0\u3000", "" },
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(version_of(pe_with_product_version(raw)), expected);
    // PE32 images are read the same way.
    auto table = string_table(u"040904b0", { string_value(u"ProductVersion", u"7, 8") });
    EXPECT_EQ(version_of(build_pe(version_info({ table }, translation(0x409, 0x4B0)), true)), "7.8");
}

TEST(ProductVersion, OnlyTheFirstTranslationsTableIsAsked)
{
    // The key is matched without regard to case (the sub-block is built lower-case).
    auto upper = string_table(u"040904B0", { string_value(u"ProductVersion", u"3.1") });
    EXPECT_EQ(version_of(build_pe(version_info({ upper }, translation(0x409, 0x4B0)))), "3.1");

    // The first translation's table lacks ProductVersion; another language's has one.
    auto english = string_table(u"040904b0", { string_value(u"FileVersion", u"9.9") });
    auto chinese = string_table(u"080404b0", { string_value(u"ProductVersion", u"9.9") });
    auto both = translation(0x409, 0x4B0);
    append(both, translation(0x804, 0x4B0));
    EXPECT_EQ(version_of(build_pe(version_info({ english, chinese }, both))), "");

    // The first translation names the Chinese table, which is found after the English one.
    auto first_chinese = translation(0x804, 0x4B0);
    EXPECT_EQ(version_of(build_pe(version_info({ english, chinese }, first_chinese))), "9.9");

    // A translation value shorter than one entry.
    EXPECT_EQ(version_of(build_pe(version_info({ chinese }, Bytes { 0x04, 0x08 }))), "");
}

TEST(ProductVersion, FilesWithoutAVersionResourceGiveTheEmptyText)
{
    TempDir dir;
    EXPECT_EQ(utils::ink::read_product_version(""), "");
    EXPECT_EQ(utils::ink::read_product_version(dir.path() / "missing.exe"), "");
    EXPECT_EQ(utils::ink::read_product_version(dir.path()), "");
    write_file(dir.path() / "text.exe", Bytes { 'h', 'e', 'l', 'l', 'o' });
    EXPECT_EQ(utils::ink::read_product_version(dir.path() / "text.exe"), "");

    auto no_resource = pe_with_product_version(u"1.0");
    put32(no_resource, pe_offset + 24 + 112 + 16, 0); // resource directory RVA
    EXPECT_EQ(version_of(no_resource), "");
    auto few_directories = pe_with_product_version(u"1.0");
    put32(few_directories, pe_offset + 24 + 108, 2); // NumberOfRvaAndSizes
    EXPECT_EQ(version_of(few_directories), "");
}

// Hostile layouts: each must give no version, without reading outside the file.
TEST(ProductVersion, HostileResourceTreesAreRejected)
{
    const Bytes valid = pe_with_product_version(u"1.2.3.4");
    ASSERT_EQ(formats::pe::product_version(*formats::pe::find_version_resource(valid)), "1.2.3.4");
    const std::size_t root = rsrc_file_offset;

    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        bool wide;
    };
    const Case cases[] = {
        { "e_lfanew far away", 0x3C, 0xFFFFFFF0, true },
        { "section table past the end", pe_offset + 6, 0xFFFF, false },
        { "optional header too large", pe_offset + 20, 0xFFFF, false },
        { "type directory points at itself", root + 20, 0x80000000u, true },
        { "name directory past the end", root + 20, 0x8FFFFFFFu, true },
        { "entry count past the end", root + 0x18 + 14, 0xFFFF, false },
        { "data entry past the end", root + 0x30 + 20, 0x7FFFFFF0u, true },
        { "data size huge", root + data_entry_at + 4, 0xFFFFFFFFu, true },
        { "data rva outside every section", root + data_entry_at, 0x7FFFFFFFu, true },
        { "root block length 0", root + data_at, 0, false },
    };
    for (const auto& c : cases) {
        Bytes image = valid;
        if (c.wide)
            put32(image, c.at, c.value);
        else
            put16(image, c.at, static_cast<std::uint16_t>(c.value));
        auto resource = formats::pe::find_version_resource(image);
        if (resource) {
            EXPECT_NE(formats::pe::product_version(*resource), std::optional<std::string>("1.2.3.4")) << c.what;
        }
    }
    // A root block that claims more than the resource holds is read within the resource.
    Bytes long_root = valid;
    put16(long_root, root + data_at, 0xFFFF);
    EXPECT_EQ(formats::pe::product_version(*formats::pe::find_version_resource(long_root)), "1.2.3.4");
    // A language level that is a directory again (no data entry) gives nothing.
    Bytes loop = valid;
    put32(loop, root + 0x30 + 20, 0x80000000u | 0x30);
    EXPECT_EQ(formats::pe::find_version_resource(loop), std::nullopt);
}

TEST(ProductVersion, EveryTruncationAndByteChangeStaysInBounds)
{
    const Bytes valid = pe_with_product_version(u"10, 0, 19041, 1");
    for (std::size_t n = 0; n <= valid.size(); ++n) {
        Bytes prefix(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(n));
        if (auto resource = formats::pe::find_version_resource(prefix))
            (void)formats::pe::product_version(*resource);
    }
    for (std::size_t at = 0; at < valid.size(); ++at) {
        for (std::uint8_t value : { 0x00, 0x03, 0x80, 0xFF }) {
            Bytes changed = valid;
            changed[at] = value;
            if (auto resource = formats::pe::find_version_resource(changed))
                (void)formats::pe::product_version(*resource);
        }
    }
    // Version blocks on their own, truncated anywhere.
    const Bytes resource = *formats::pe::find_version_resource(valid);
    for (std::size_t n = 0; n <= resource.size(); ++n) {
        Bytes prefix(resource.begin(), resource.begin() + static_cast<std::ptrdiff_t>(n));
        (void)formats::pe::product_version(prefix);
    }
}
