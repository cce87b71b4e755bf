// Builders of the binary fixtures these tests need: shortcut files and PE images with a version
// resource, made byte by byte so each test controls every field it breaks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace installinfo_test {

using Bytes = std::vector<std::uint8_t>;

// Writes `v` low byte first at an absolute offset. A buffer that is too short grows, with zeros in
// the gap, so callers can fill an empty buffer or write one field past its end; a longer one keeps
// its size.
inline void put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}

inline void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = (v >> (8 * i)) & 0xFF;
}

inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
// Rounds the size up to a multiple of 4 with zero bytes: 5 becomes 8, while 8 stays 8.
inline void pad4(Bytes& b) { b.resize((b.size() + 3) & ~std::size_t { 3 }); }

inline void write_file(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Shortcut layout.
struct LnkSpec {
    std::uint32_t link_flags = 0x3;                                // HasLinkTargetIDList | HasLinkInfo
    std::vector<Bytes> items { Bytes { 0x1F, 0x50, 0xE0, 0x4F } }; // item data, sizes added
    std::uint32_t link_info_flags = 0x1;                           // VolumeIDAndLocalBasePath
    std::string local_base_path = "C:\\Program Files\\App\\app.exe";
    // When false, the path's NUL and everything after it are left out, so the path runs up to the
    // last byte of the file.
    bool terminate_base_path = true;
    std::string common_path_suffix;
    bool with_link_info = true;
};

// Offset of LinkInfo in a shortcut built from `spec`.
inline std::size_t link_info_offset(const LnkSpec& spec)
{
    // Starts at 2 for the terminal ID; each item then adds its data and its own two-byte size.
    // This must stay in step with the same sum in build_lnk.
    std::size_t id_list = 2;
    for (const auto& item : spec.items)
        id_list += item.size() + 2;
    // 76 bytes of header plus the two-byte list size. The default spec gives 2 + (4 + 2) = 8, so
    // LinkInfo starts at 86.
    return 78 + id_list;
}

inline Bytes build_lnk(const LnkSpec& spec)
{
    Bytes b(76, 0);
    put32(b, 0, 0x4C);
    put32(b, 4, 0x00021401); // LinkCLSID begins 01 14 02 00
    put32(b, 20, spec.link_flags);
    std::size_t id_list = 2;
    for (const auto& item : spec.items)
        id_list += item.size() + 2;
    // Lands just past the 76-byte header and grows the buffer to 78. The value counts the items
    // and the terminal ID but not these two bytes.
    put16(b, 76, static_cast<std::uint16_t>(id_list));
    for (const auto& item : spec.items) {
        Bytes size;
        // An item's size includes the size field itself: 4 bytes of data are stored as 6.
        put16(size, 0, static_cast<std::uint16_t>(item.size() + 2));
        append(b, size);
        append(b, item);
    }
    append(b, Bytes { 0, 0 }); // terminal ID
    // `link_flags` has been written as given, so a test that wants the header to agree must clear
    // the HasLinkInfo bit itself.
    if (!spec.with_link_info)
        return b;
    const std::size_t l = b.size();
    // Built in a buffer of its own because the offsets in LinkInfo count from its start, not from
    // the start of the file.
    Bytes info(28, 0);
    put32(info, 4, 0x1C);
    put32(info, 8, spec.link_info_flags);
    // VolumeID: size, drive type, serial, label offset, empty label.
    const std::size_t volume_at = info.size();
    // 16 bytes of fields and one NUL for the empty label, which the label offset 0x10 points to.
    Bytes volume(17, 0);
    put32(volume, 0, 17);
    put32(volume, 4, 3);
    put32(volume, 12, 0x10);
    append(info, volume);
    put32(info, 12, static_cast<std::uint32_t>(volume_at));
    // Taken before the path is appended, so the current size is the path's offset: 28 + 17 = 45.
    put32(info, 16, static_cast<std::uint32_t>(info.size()));
    append(info, spec.local_base_path);
    if (spec.terminate_base_path) {
        info.push_back(0);
        // The suffix starts right after the path's NUL: 45 + 28 + 1 = 74 for the default path.
        // Without the terminator this offset stays 0.
        put32(info, 24, static_cast<std::uint32_t>(info.size()));
        append(info, spec.common_path_suffix);
        info.push_back(0);
    }
    // Written last, once the total size is known.
    put32(info, 0, static_cast<std::uint32_t>(info.size()));
    append(b, info);
    (void)l;
    // The block's zero bytes would themselves end an unterminated path, so it is left out in that
    // case.
    if (spec.terminate_base_path)
        append(b, Bytes { 0, 0, 0, 0 }); // ExtraData terminal block
    return b;
}

// Version resource blocks.
inline Bytes utf16(const std::u16string& s, bool nul = true)
{
    Bytes b;
    for (char16_t c : s) {
        b.push_back(c & 0xFF);
        b.push_back(c >> 8);
    }
    if (nul)
        append(b, Bytes { 0, 0 });
    return b;
}

// Lays out one node of the version tree: length, value length, type, key, value, children. The
// caller passes `value_length` because its unit depends on the type: 16-bit units for text, bytes
// for binary.
inline Bytes block(const std::u16string& key, const Bytes& value, bool text, std::uint16_t value_length,
    const std::vector<Bytes>& children = {})
{
    Bytes b(6, 0);
    put16(b, 2, value_length);
    put16(b, 4, text ? 1 : 0);
    append(b, utf16(key));
    pad4(b);
    append(b, value);
    for (const auto& child : children) {
        // Padding goes before each child, so every child starts on a multiple of 4 from its parent
        // and its own inner padding stays aligned once nested. The last child gets no padding
        // after it.
        pad4(b);
        append(b, child);
    }
    put16(b, 0, static_cast<std::uint16_t>(b.size()));
    return b;
}

inline Bytes string_value(const std::u16string& key, const std::u16string& text)
{
    // Counts 16-bit units including the NUL: "Maker" gives 6, though it takes 12 bytes.
    return block(key, utf16(text), true, static_cast<std::uint16_t>(text.size() + 1));
}

inline Bytes string_table(const std::u16string& lang_cp, const std::vector<Bytes>& strings)
{
    return block(lang_cp, {}, true, 0, strings);
}

inline Bytes version_info(const std::vector<Bytes>& tables, const Bytes& translations)
{
    // Apart from the signature the fixed part is zero, so its binary version numbers read as 0 and
    // the strings carry the real text.
    Bytes fixed(52, 0);
    put32(fixed, 0, 0xFEEF04BD);
    auto string_file_info = block(u"StringFileInfo", {}, true, 0, tables);
    auto var = block(u"Translation", translations, false, static_cast<std::uint16_t>(translations.size()));
    auto var_file_info = block(u"VarFileInfo", {}, true, 0, { var });
    return block(u"VS_VERSION_INFO", fixed, false, 52, { string_file_info, var_file_info });
}

// Yields four bytes, language first: 0x409 and 0x4B0 become 09 04 B0 04. Several results can be
// joined for version_info.
inline Bytes translation(std::uint16_t language, std::uint16_t code_page)
{
    Bytes b;
    put16(b, 0, language);
    put16(b, 2, code_page);
    return b;
}

// A PE image (PE32+ unless `pe32`) whose only section .rsrc holds a resource tree
// RT_VERSION / 1 / 0x409 with `resource` as its data. Offsets used by tests:
constexpr std::size_t pe_offset = 0x40;
constexpr std::size_t rsrc_file_offset = 0x200;
constexpr std::size_t rsrc_rva = 0x1000;
// Three directories come first, each a 16-byte header and one 8-byte entry: 3 * 24 = 0x48. The
// data entry takes 16 bytes more, which puts the data at 0x58.
constexpr std::size_t data_entry_at = 0x48; // from the resource root
constexpr std::size_t data_at = 0x58;

inline Bytes build_pe(const Bytes& resource, bool pe32 = false)
{
    // The headers fill exactly `rsrc_file_offset` bytes, so the section appended at the end lands
    // where its header says.
    Bytes b(0x200, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, pe_offset);
    b[pe_offset] = 'P';
    b[pe_offset + 1] = 'E';
    const std::size_t coff = pe_offset + 4;
    put16(b, coff, pe32 ? 0x14C : 0x8664);
    put16(b, coff + 2, 1);
    // 16 data directories of 8 bytes follow 96 bytes of fields in PE32 and 112 in PE32+.
    const std::uint16_t optional_size = pe32 ? 224 : 240;
    put16(b, coff + 16, optional_size);
    put16(b, coff + 18, 0x22);
    const std::size_t opt = coff + 20;
    put16(b, opt, pe32 ? 0x10B : 0x20B);
    const std::size_t count_at = pe32 ? 92 : 108;
    const std::size_t dirs_at = pe32 ? 96 : 112;
    put32(b, opt + count_at, 16);

    Bytes rsrc(data_at, 0);
    // Root: one id entry, RT_VERSION -> directory at 0x18.
    put16(rsrc, 14, 1);
    put32(rsrc, 16, 16);
    // The high bit marks the offset as leading to another directory; the language entry below
    // leaves it clear because it leads to a data entry.
    put32(rsrc, 20, 0x80000000u | 0x18);
    // Names: id 1 -> directory at 0x30.
    put16(rsrc, 0x18 + 14, 1);
    put32(rsrc, 0x18 + 16, 1);
    put32(rsrc, 0x18 + 20, 0x80000000u | 0x30);
    // Languages: 0x409 -> data entry.
    put16(rsrc, 0x30 + 14, 1);
    put32(rsrc, 0x30 + 16, 0x409);
    put32(rsrc, 0x30 + 20, data_entry_at);
    // Unlike the offsets in the tree, this is an RVA: 0x1000 + 0x58 = 0x1058, which the section
    // header maps to file offset 0x258.
    put32(rsrc, data_entry_at, static_cast<std::uint32_t>(rsrc_rva + data_at));
    // The exact size, without the padding added to the section afterwards.
    put32(rsrc, data_entry_at + 4, static_cast<std::uint32_t>(resource.size()));
    append(rsrc, resource);
    pad4(rsrc);

    // Directory 2 is the resource table.
    put32(b, opt + dirs_at + 2 * 8, rsrc_rva);
    put32(b, opt + dirs_at + 2 * 8 + 4, static_cast<std::uint32_t>(rsrc.size()));
    const std::size_t section = opt + optional_size;
    std::copy_n(".rsrc", 5, b.begin() + static_cast<std::ptrdiff_t>(section));
    put32(b, section + 8, static_cast<std::uint32_t>(rsrc.size()));
    put32(b, section + 12, rsrc_rva);
    put32(b, section + 16, static_cast<std::uint32_t>(rsrc.size()));
    put32(b, section + 20, rsrc_file_offset);
    append(b, rsrc);
    return b;
}

// A PE whose first translation is 0409/04B0 and whose table has ProductVersion = `version`.
inline Bytes pe_with_product_version(const std::u16string& version)
{
    // The key spells the translation's language and code page in hex, so a reader that follows the
    // translation finds this table.
    auto table = string_table(u"040904b0",
        { string_value(u"CompanyName", u"Maker"), string_value(u"ProductVersion", version) });
    return build_pe(version_info({ table }, translation(0x409, 0x4B0)));
}

}
