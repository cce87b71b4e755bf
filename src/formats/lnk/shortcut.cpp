/*
 * Walks a shortcut front to back without copying: the fixed header, the item ID list, then the
 * link info block, whose position depends on the length of the list. Each stage checks its sizes
 * before the next one reads, so the order of the checks matters. The result is a view into the
 * caller's bytes and lives only as long as they do.
 */
#include "formats/lnk/shortcut.h"

#include <algorithm>

namespace formats::lnk {

namespace {

constexpr std::size_t header_size = 76;
constexpr std::uint32_t has_link_target_id_list = 1u << 0;
constexpr std::uint32_t has_link_info = 1u << 1;
constexpr std::uint32_t volume_id_and_local_base_path = 1u << 0;

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8)
        | (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}

std::optional<std::span<const std::uint8_t>> local_base_path(std::span<const std::uint8_t> file)
{
    const std::size_t size = file.size();
    if (size < header_size)
        return std::nullopt;
    const std::uint32_t link_flags = u32_at(file, 20);
    if (!(link_flags & has_link_target_id_list))
        return std::nullopt;

    if (size < header_size + 2)
        return std::nullopt;
    const std::size_t id_list_size = u16_at(file, 76);
    // The size counts the 2-byte terminal ID, hence the minimum of 2.
    if (id_list_size < 2 || id_list_size > size - header_size)
        return std::nullopt;

    // The item sizes must fill the ID list exactly (its 2-byte terminal ID excluded).
    std::size_t at = 78;
    std::size_t remaining = id_list_size - 2;
    while (remaining > 0) {
        if (remaining < 2)
            return std::nullopt;
        const std::size_t item_size = u16_at(file, at);
        // An item's size includes its own 2-byte size field; a smaller value, 0 above all, would
        // stall the walk.
        if (item_size < 2 || item_size > remaining)
            return std::nullopt;
        at += item_size;
        remaining -= item_size;
    }

    if (!(link_flags & has_link_info))
        return std::nullopt;

    // 76 header bytes and the 2-byte size field come before the list: a list of 20 bytes puts the
    // link info at 98.
    const std::size_t link_info = 78 + id_list_size;
    if (link_info > size || size - link_info < 20)
        return std::nullopt;
    const std::uint32_t link_info_flags = u32_at(file, link_info + 8);
    // Counted from the start of the link info, not of the file.
    const std::size_t local_base_path_offset = u32_at(file, link_info + 16);
    if (!(link_info_flags & volume_id_and_local_base_path) || local_base_path_offset == 0)
        return std::nullopt;
    if (local_base_path_offset > size - link_info)
        return std::nullopt;

    auto tail = file.subspan(link_info + local_base_path_offset);
    auto nul = std::find(tail.begin(), tail.end(), std::uint8_t { 0 });
    return tail.first(static_cast<std::size_t>(nul - tail.begin()));
}

}
