/*
 * Finds the version resource in a PE image and looks up values inside it. The finder reads through
 * a callback, so one walk serves both memory and disk: headers, section table, three directory
 * levels, then the data entry that locates the bytes. The lookup works on those bytes alone,
 * descending from the root block one key at a time, and the product version is built from two such
 * lookups, the first giving the key needed by the second. Values are views into the resource
 * bytes, which must outlive them.
 */
#include "formats/pe/version_resource.h"

#include "formats/text/decode.h"
#include "platform/file_io.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace formats::pe {

namespace {

constexpr std::uint32_t rt_version = 16;
constexpr std::uint32_t vs_version_info_id = 1;
constexpr std::uint32_t high_bit = 0x80000000u;
constexpr std::size_t max_version_resource = 0xFFFF;

// Little-endian whatever the host. There is no bounds check here: the caller must know that both
// bytes exist.
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8)
        | (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The buffer is allocated before the read, so callers keep the size bounded: most sizes come from
// 16-bit fields, and the resource size is capped.
std::optional<std::vector<std::uint8_t>> read_bytes(const ReadAt& read, std::uint64_t offset, std::size_t size)
{
    std::vector<std::uint8_t> out(size);
    if (!read(offset, out))
        return std::nullopt;
    return out;
}

// The three fields of a section header needed to turn a memory address into a file offset. The raw
// size is used because bytes past it have no place in the file.
struct Section {
    std::uint32_t virtual_address;
    std::uint32_t raw_size;
    std::uint32_t raw_pointer;
};

// File offset of `size` bytes at `rva`, when a section's raw data holds all of them.
std::optional<std::uint64_t> rva_to_offset(const std::vector<Section>& sections, std::uint32_t rva, std::uint64_t size)
{
    for (const auto& s : sections) {
        // Widened to 64 bits so that neither this end nor the sum of rva and size below can wrap.
        // With a section at 0x3000 whose raw data is at 0x1200, rva 0x3010 gives offset 0x1210.
        std::uint64_t start = s.virtual_address;
        std::uint64_t end = start + s.raw_size;
        if (rva >= start && rva + size <= end)
            return static_cast<std::uint64_t>(s.raw_pointer) + (rva - start);
    }
    return std::nullopt;
}

// The high bit of the name marks an offset to a string instead of a numeric ID; the high bit of
// the target marks a subdirectory instead of a data entry.
struct DirEntry {
    std::uint32_t name;
    std::uint32_t target;
};

std::optional<std::vector<DirEntry>> read_directory(const ReadAt& read, std::uint64_t at)
{
    auto header = read_bytes(read, at, 16);
    if (!header)
        return std::nullopt;
    // Named entries are counted at 12 and ID entries at 14; they follow each other in one array of
    // 8-byte entries. Two 16-bit counts keep the array below 1 MiB.
    std::size_t count = static_cast<std::size_t>(u16_at(*header, 12)) + u16_at(*header, 14);
    auto raw = read_bytes(read, at + 16, count * 8);
    if (!raw)
        return std::nullopt;
    std::vector<DirEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back({ u32_at(*raw, i * 8), u32_at(*raw, i * 8 + 4) });
    return entries;
}

// One block of a version resource: wLength, wValueLength, wType, szKey, value and children, with
// offsets into the whole resource (alignment is counted from its start).
struct Block {
    // Clamped to the enclosing block, so a child can't reach past its parent.
    std::size_t end = 0;
    std::u16string key;
    // When there is no value, begin and end are equal.
    std::size_t value_begin = 0;
    std::size_t value_end = 0;
    bool is_text = false;
    std::size_t children_begin = 0;
};

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::size_t align4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

// Parses the block at `at`, which must not reach beyond `limit`, the end of the parent or of the
// resource. A length that is too large is cut to the limit rather than refused; one shorter than
// the 6-byte header is refused.
std::optional<Block> parse_block(std::span<const std::uint8_t> res, std::size_t at, std::size_t limit)
{
    // Comparing first keeps the subtraction from wrapping.
    if (at > limit || limit - at < 6)
        return std::nullopt;
    std::size_t length = u16_at(res, at);
    if (length < 6)
        return std::nullopt;
    Block b;
    b.end = std::min(limit, at + length);
    std::size_t value_length = u16_at(res, at + 2);
    b.is_text = u16_at(res, at + 4) == 1;
    std::size_t p = at + 6;
    for (;;) {
        // Both the length and the room left are at least 6, so p starts no later than the end and
        // the difference can't go negative.
        if (b.end - p < 2)
            return std::nullopt; // the key has no terminating NUL inside the block
        char16_t unit = static_cast<char16_t>(u16_at(res, p));
        p += 2;
        if (unit == 0)
            break;
        b.key.push_back(unit);
    }
    // Padding may run past the end of the last block, so the aligned position is clamped too.
    b.value_begin = std::min(align4(p), b.end);
    // Text values give their length in 16-bit units, binary values in bytes: a length of 5 means
    // 10 bytes of text.
    std::size_t value_bytes = b.is_text ? value_length * 2 : value_length;
    b.value_end = b.value_begin + std::min(value_bytes, b.end - b.value_begin);
    b.children_begin = std::min(align4(b.value_end), b.end);
    return b;
}

bool key_equals(const std::u16string& key, std::string_view name)
{
    if (key.size() != name.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Only A to Z are folded, on both sides; other units must match exactly.
        char16_t a = key[i];
        char16_t c = static_cast<unsigned char>(name[i]);
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a + 32);
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        if (a != c)
            return false;
    }
    return true;
}

// Goes through the direct children only and returns the first whose key matches.
std::optional<Block> find_child(std::span<const std::uint8_t> res, const Block& parent, std::string_view name)
{
    std::size_t at = parent.children_begin;
    while (at < parent.end && parent.end - at >= 6) {
        auto child = parse_block(res, at, parent.end);
        // Without a valid length the next sibling can't be located, so the search ends here.
        if (!child)
            return std::nullopt;
        if (key_equals(child->key, name))
            return child;
        // A child spans at least 6 bytes, so the position moves forward on each pass and the loop
        // ends.
        at = align4(child->end);
    }
    return std::nullopt;
}

}

std::optional<std::vector<std::uint8_t>> find_version_resource(const ReadAt& read)
{
    auto dos = read_bytes(read, 0, 64);
    if (!dos || (*dos)[0] != 'M' || (*dos)[1] != 'Z')
        return std::nullopt;
    // The DOS header keeps the offset of the PE header at 0x3C. The 24 bytes read there are the
    // 4-byte signature and the 20-byte COFF header.
    std::uint64_t pe = u32_at(*dos, 0x3C);
    auto coff = read_bytes(read, pe, 24);
    if (!coff || (*coff)[0] != 'P' || (*coff)[1] != 'E' || (*coff)[2] != 0 || (*coff)[3] != 0)
        return std::nullopt;
    std::size_t section_count = u16_at(*coff, 6);
    std::size_t optional_size = u16_at(*coff, 20);
    auto optional = read_bytes(read, pe + 24, optional_size);
    if (!optional || optional_size < 2)
        return std::nullopt;
    // PE32+ has wider fields ahead of the directories, so both positions lie 16 bytes further on
    // than in PE32.
    std::size_t count_at = 0, directories_at = 0;
    switch (u16_at(*optional, 0)) {
    case 0x10B:
        count_at = 92;
        directories_at = 96;
        break; // PE32
    case 0x20B:
        count_at = 108;
        directories_at = 112;
        break; // PE32+
    default:
        return std::nullopt;
    }
    constexpr std::size_t resource_directory = 2;
    // The resource directory is the third 8-byte entry, so the header must reach 96 + 24 = 120
    // bytes for PE32 and 128 for PE32+.
    if (optional_size < directories_at + (resource_directory + 1) * 8)
        return std::nullopt;
    // The header can be long enough and still declare fewer directories; then this entry doesn't
    // count.
    if (u32_at(*optional, count_at) <= resource_directory)
        return std::nullopt;
    std::uint32_t resource_rva = u32_at(*optional, directories_at + resource_directory * 8);
    if (resource_rva == 0)
        return std::nullopt;

    // The section table starts right after the optional header, whose size therefore has to come
    // from the file, and takes 40 bytes per section.
    auto table = read_bytes(read, pe + 24 + optional_size, section_count * 40);
    if (!table)
        return std::nullopt;
    std::vector<Section> sections;
    for (std::size_t i = 0; i < section_count; ++i)
        sections.push_back({ u32_at(*table, i * 40 + 12), u32_at(*table, i * 40 + 16), u32_at(*table, i * 40 + 20) });

    // Asking for 16 bytes makes sure that at least the root directory's header is in the file.
    auto root = rva_to_offset(sections, resource_rva, 16);
    if (!root)
        return std::nullopt;

    // Type, then name (VS_VERSION_INFO, else the first), then language (the first): three levels.
    auto types = read_directory(read, *root);
    if (!types)
        return std::nullopt;
    // A named entry has the high bit set in its name and so can't equal 16 by accident.
    auto type = std::find_if(types->begin(), types->end(),
        [](const DirEntry& e) { return e.name == rt_version && (e.target & high_bit); });
    if (type == types->end())
        return std::nullopt;
    // Directory offsets count from the root of the resource tree, not from the directory that
    // holds them.
    auto names = read_directory(read, *root + (type->target & ~high_bit));
    if (!names)
        return std::nullopt;
    auto name = std::find_if(names->begin(), names->end(),
        [](const DirEntry& e) { return e.name == vs_version_info_id && (e.target & high_bit); });
    if (name == names->end())
        name = std::find_if(names->begin(), names->end(), [](const DirEntry& e) { return e.target & high_bit; });
    if (name == names->end())
        return std::nullopt;
    auto languages = read_directory(read, *root + (name->target & ~high_bit));
    if (!languages)
        return std::nullopt;
    // The third level must lead to data, so here the high bit has to be clear.
    auto language = std::find_if(languages->begin(), languages->end(),
        [](const DirEntry& e) { return !(e.target & high_bit); });
    if (language == languages->end())
        return std::nullopt;

    auto data_entry = read_bytes(read, *root + language->target, 16);
    if (!data_entry)
        return std::nullopt;
    // Unlike the offsets above, this is an address in the loaded image and needs the section table
    // again.
    std::uint32_t data_rva = u32_at(*data_entry, 0);
    // Capped before the lookup, so only the part that will be read has to lie inside the section.
    std::size_t data_size = std::min<std::size_t>(u32_at(*data_entry, 4), max_version_resource);
    auto data_at = rva_to_offset(sections, data_rva, data_size);
    if (!data_at)
        return std::nullopt;
    return read_bytes(read, *data_at, data_size);
}

std::optional<std::vector<std::uint8_t>> find_version_resource(std::span<const std::uint8_t> image)
{
    return find_version_resource([image](std::uint64_t offset, std::span<std::uint8_t> out) {
        // Testing the offset first keeps the subtraction from wrapping when it lies past the end.
        if (offset > image.size() || image.size() - offset < out.size())
            return false;
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    });
}

std::optional<std::vector<std::uint8_t>> find_version_resource(const std::filesystem::path& file)
{
    namespace io = platform::file_io;
    // A FIFO or device would block or never end; only regular files are read.
    auto fd = io::open(file, { .regular_only = true });
    if (!fd.ok())
        return std::nullopt;
    auto status = io::status(*fd);
    if (!status.ok())
        return std::nullopt;
    const auto size = status->size;
    // The descriptor is captured by reference, which holds because the callback is used only
    // during this call.
    return find_version_resource([&fd, size](std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset > size || size - offset < out.size())
            return false;
        std::size_t done = 0;
        while (done < out.size()) {
            auto got = io::read_at(*fd, offset + done, out.subspan(done));
            // A read may return fewer bytes than asked, so the loop goes on; zero means the file
            // ended before its recorded size, and the read fails.
            if (!got.ok() || *got == 0)
                return false;
            done += *got;
        }
        return true;
    });
}

// An empty path, or one of backslashes only, gives the value of the root block.
std::optional<Value> query_value(std::span<const std::uint8_t> resource, std::string_view sub_block)
{
    auto block = parse_block(resource, 0, resource.size());
    if (!block)
        return std::nullopt;
    while (!sub_block.empty()) {
        // Leading and doubled separators are skipped. "\VarFileInfo\Translation" gives VarFileInfo
        // first and leaves "\Translation" for the next pass.
        if (sub_block.front() == '\\') {
            sub_block.remove_prefix(1);
            continue;
        }
        auto cut = sub_block.find('\\');
        auto name = sub_block.substr(0, cut);
        sub_block = cut == std::string_view::npos ? std::string_view {} : sub_block.substr(cut);
        block = find_child(resource, *block, name);
        if (!block)
            return std::nullopt;
    }
    return Value { resource.subspan(block->value_begin, block->value_end - block->value_begin), block->is_text };
}

std::optional<std::string> product_version(std::span<const std::uint8_t> resource)
{
    // A translation is two 16-bit numbers, language and then code page. Bytes 09 04 B0 04 give the
    // table key 040904b0.
    auto translation = query_value(resource, "\\VarFileInfo\\Translation");
    if (!translation || translation->bytes.size() < 4)
        return std::nullopt;
    // The finished path takes 39 characters and a NUL, so it fits.
    std::array<char, 64> path {};
    std::snprintf(path.data(), path.size(), "\\StringFileInfo\\%04x%04x\\ProductVersion", u16_at(translation->bytes, 0),
        u16_at(translation->bytes, 2));
    auto value = query_value(resource, path.data());
    if (!value)
        return std::nullopt;
    // Cut at the first NUL unit, then decode the units as UTF-16LE (an odd last byte is dropped).
    auto bytes = value->bytes.first(value->bytes.size() & ~static_cast<std::size_t>(1));
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) {
            bytes = bytes.first(i);
            break;
        }
    }
    return text::decode_without_bom(bytes, text::Encoding::Utf16Le);
}

}
