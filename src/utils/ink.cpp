/*
 * Extracts single facts from two binary file formats, leaving the parsing to the format modules.
 * Each reader is a chain of steps in which the first failure returns the empty text. A shortcut is
 * loaded whole under a size cap, while a program file is handed on by its path.
 */
#include "utils/ink.h"

#include "base/white_space.h"
#include "formats/lnk/shortcut.h"
#include "formats/pe/version_resource.h"
#include "formats/text/decode.h"
#include "platform/code_page.h"
#include "platform/file_io.h"

#include <iterator>
#include <vector>

namespace utils::ink {

namespace {

// 16 * 1,048,576 = 16,777,216 bytes.
constexpr std::uintmax_t max_shortcut_size = 16u << 20;

}

std::string read_shortcut_target(const std::filesystem::path& path)
{
    namespace io = platform::file_io;
    auto fd = io::open(path, { .regular_only = true });
    if (!fd.ok())
        return {};
    // Asks the open descriptor, not the path, so the size belongs to the very file that is read
    // next.
    auto status = io::status(*fd);
    if (!status.ok() || status->size > max_shortcut_size)
        return {};
    // The file may change between the size check and the read; the cap holds either way.
    auto read = io::read_all(*fd, max_shortcut_size + 1);
    // One byte above the limit was allowed, so a file of exactly the limit passes and a larger one
    // shows itself.
    if (!read.ok() || read->size() > max_shortcut_size)
        return {};
    std::vector<std::uint8_t> bytes(read->begin(), read->end());
    auto local = formats::lnk::local_base_path(bytes);
    if (!local)
        return {};
    auto encoding = formats::text::encoding_for_code_page(platform::code_page::ansi_code_page());
    return formats::text::decode(*local, encoding);
}

std::string read_product_version(const std::filesystem::path& path)
{
    if (path.empty())
        return {};
    auto resource = formats::pe::find_version_resource(path);
    if (!resource)
        return {};
    auto version = formats::pe::product_version(*resource);
    if (!version)
        return {};
    return normalise_product_version(*version);
}

std::string normalise_product_version(std::string_view version)
{
    std::string out;
    // For "1, 2" the first round appends "1" and a dot and leaves " 2"; the second finds no comma,
    // appends "2" and stops.
    for (;;) {
        auto comma = version.find(',');
        out += base::trim_white_space(version.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        out += '.';
        version.remove_prefix(comma + 1);
    }
    return out;
}

}
