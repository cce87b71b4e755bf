#include "utils/ink.h"

#include "formats/lnk/shortcut.h"
#include "formats/pe/version_resource.h"
#include "formats/text/decode.h"
#include "platform/code_page.h"
#include "platform/file_io.h"

#include <iterator>
#include <vector>

namespace utils::ink {

namespace {

constexpr std::uintmax_t max_shortcut_size = 16u << 20;

// Reads a UTF-8 scalar value at `at` (the text comes from our own decoders, so it is valid) and
// tells its length.
char32_t code_point_at(std::string_view s, std::size_t at, std::size_t& length)
{
    auto b = static_cast<unsigned char>(s[at]);
    if (b < 0x80 || at + 1 >= s.size()) {
        length = 1;
        return b;
    }
    length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (at + length > s.size()) {
        length = 1;
        return b;
    }
    char32_t cp = b & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
    return cp;
}

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view s)
{
    // From the front, scalar by scalar.
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t length = 0;
        if (!is_white_space(code_point_at(s, begin, length)))
            break;
        begin += length;
    }
    // From the back: find the start of the last scalar each time.
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        std::size_t length = 0;
        if (!is_white_space(code_point_at(s, start, length)) || start + length != end)
            break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

}

std::string read_shortcut_target(const std::filesystem::path& path)
{
    namespace io = platform::file_io;
    auto fd = io::open(path, { .regular_only = true });
    if (!fd.ok())
        return {};
    auto status = io::status(*fd);
    if (!status.ok() || status->size > max_shortcut_size)
        return {};
    // The file may change between the size check and the read; the cap holds either way.
    auto read = io::read_all(*fd, max_shortcut_size + 1);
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
    for (;;) {
        auto comma = version.find(',');
        out += trim_white_space(version.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        out += '.';
        version.remove_prefix(comma + 1);
    }
    return out;
}

}
