#include "base/white_space.h"

#include "base/utf8.h"

namespace base {

bool is_white_space(char32_t cp)
{
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680
        || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F
        || cp == 0x3000;
}

std::string_view trim_white_space(std::string_view text)
{
    using utf8::Malformed;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(utf8::decode(text, next, Malformed::ReplaceSubpart)))
            break;
        begin = next;
    }
    // ASCII blanks at the end are dropped byte by byte (no byte of a longer sequence is below
    // 0x80); a text that then ends in plain ASCII is done, which is what padded table cells do.
    std::size_t last = text.size();
    while (last > begin && text[last - 1] >= 0x09 && text[last - 1] <= 0x20
        && (text[last - 1] <= 0x0D || text[last - 1] == 0x20))
        --last;
    if (last == begin || static_cast<unsigned char>(text[last - 1]) < 0x80)
        return text.substr(begin, last - begin);
    // Otherwise walk forward once more to find where the last non-blank code point ends; walking
    // backward through UTF-8 would need its own validation rules.
    std::size_t end = begin;
    for (std::size_t pos = begin; pos < text.size();) {
        if (!is_white_space(utf8::decode(text, pos, Malformed::ReplaceSubpart)))
            end = pos;
    }
    return text.substr(begin, end - begin);
}

}
