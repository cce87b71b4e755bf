#include "winget/info.h"

#include "winget/cell_width.h"
#include "winget/table.h"
#include "winget/vocabulary.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>

namespace winget::info {

namespace {

using vocabulary::Field;

struct EnglishLabel {
    std::string_view text;
    Field field;
    std::string AppInfo::*member;
};

constexpr std::array<EnglishLabel, 10> english_labels { {
    { "Version:", Field::Version, &AppInfo::version },
    { "Publisher:", Field::Publisher, &AppInfo::publisher },
    { "Author:", Field::Author, &AppInfo::author },
    { "Description:", Field::Description, &AppInfo::description },
    { "Homepage:", Field::Homepage, &AppInfo::homepage },
    { "Purchase Url:", Field::PurchaseUrl, &AppInfo::purchase_url },
    { "Installer Type:", Field::InstallerType, &AppInfo::installer_type },
    { "Installer SHA256:", Field::InstallerSha256, &AppInfo::sha256 },
    { "Release Date:", Field::ReleaseDate, &AppInfo::release_date },
    { "Installer Url:", Field::InstallerUrl, &AppInfo::download_url },
} };

constexpr std::string_view full_width_colon = "\xef\xbc\x9a";
constexpr std::string_view no_break_space = "\xc2\xa0";
constexpr std::string_view narrow_no_break_space = "\xe2\x80\xaf";

// Where the line holding byte `at` begins, past any spinner frames (they end in a carriage
// return, and what follows the last one is what a console shows).
std::size_t line_begin(std::string_view report, std::size_t at)
{
    std::size_t begin = report.find_last_of("\r\n", at == 0 ? 0 : at - 1);
    if (at == 0 || begin == std::string_view::npos)
        return 0;
    return begin + 1;
}

// The part of a raw line (up to its line feed) that a console shows: without a carriage return
// at its end, and without the spinner frames before the last carriage return inside it. Gives
// how many bytes were dropped at the front.
std::string_view visible(std::string_view raw, std::size_t& skipped)
{
    if (raw.ends_with('\r'))
        raw.remove_suffix(1);
    std::size_t cr = raw.rfind('\r');
    skipped = cr == std::string_view::npos ? 0 : cr + 1;
    return raw.substr(skipped);
}

std::size_t indent_of(std::string_view line)
{
    std::size_t n = 0;
    while (n < line.size() && line[n] == ' ')
        ++n;
    return n;
}

bool is_wide_at_end(std::string_view text)
{
    // The last code point begins at the last byte that is not a continuation byte.
    std::size_t pos = text.size();
    while (pos > 0 && (static_cast<unsigned char>(text[pos - 1]) & 0xC0) == 0x80)
        --pos;
    if (pos == 0)
        return false;
    --pos;
    return cells::width(cells::decode(text, pos)) == 2;
}

bool is_wide_at_start(std::string_view text)
{
    std::size_t pos = 0;
    return !text.empty() && cells::width(cells::decode(text, pos)) == 2;
}

// The length in bytes of the blank that may stand before a label's colon at `pos`: a space, or
// the no-break space (or its narrow form) that French typography puts there; 0 for none.
std::size_t colon_blank_at(std::string_view text, std::size_t pos)
{
    if (text.substr(pos, 1) == " ")
        return 1;
    if (text.substr(pos, no_break_space.size()) == no_break_space)
        return no_break_space.size();
    if (text.substr(pos, narrow_no_break_space.size()) == narrow_no_break_space)
        return narrow_no_break_space.size();
    return 0;
}

// A label at the start of a line (after its indent), as winget prints it. A label's colon may be
// printed ASCII or full-width (builds and languages differ), with blanks before it (French puts
// a no-break space there, and a pasted report may have turned it into a space); a label without
// a colon must be followed by a blank. Gives the byte just after the label.
std::optional<std::size_t> after_label(std::string_view line, std::string_view label)
{
    std::size_t pos = indent_of(line);
    bool has_colon = label.ends_with(':') || label.ends_with(full_width_colon);
    if (has_colon) {
        label.remove_suffix(label.ends_with(':') ? 1 : full_width_colon.size());
        for (std::string_view blank : { std::string_view(" "), no_break_space, narrow_no_break_space }) {
            while (label.ends_with(blank))
                label.remove_suffix(blank.size());
        }
    }
    if (line.substr(pos, label.size()) != label)
        return std::nullopt;
    pos += label.size();
    if (!has_colon)
        return pos == line.size() || line[pos] == ' ' ? std::optional(pos) : std::nullopt;
    while (std::size_t blank = colon_blank_at(line, pos))
        pos += blank;
    if (line.substr(pos, 1) == ":")
        return pos + 1;
    if (line.substr(pos, full_width_colon.size()) == full_width_colon)
        return pos + full_width_colon.size();
    return std::nullopt;
}

// True when the line begins with a label of any language winget prints, whether the program
// reads its value or not: English labels stand in translated reports where a translation lacks
// them.
bool is_label_line(std::string_view line)
{
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    for (const EnglishLabel& label : english_labels) {
        if (after_label(line, label.text))
            return true;
    }
    for (auto labels :
        { vocabulary::translated_labels(), vocabulary::older_installer_labels(), vocabulary::other_labels() }) {
        for (const vocabulary::Label& label : labels) {
            if (after_label(line, label.text))
                return true;
        }
    }
    return false;
}

// Whether the text ends a sentence: its last character, past any closing quotes and brackets (and
// the blank French typography puts before a closing quote), is a full stop, an exclamation or
// question mark (ASCII, CJK or full-width) or an ellipsis.
bool ends_sentence(std::string_view text)
{
    static constexpr std::array<std::string_view, 18> closers { "\"", "'", ")", "]", "}", "\u201d", "\u2019", "\u00bb",
        "\u203a", "\u300d", "\u300f", "\uff09", "\uff3d", "\u3011", "\u300b", "\u3009", "\uff63", "\uff02" };
    static constexpr std::array<std::string_view, 9> ends { ".", "!", "?", "\u3002", "\uff01", "\uff1f", "\u2026",
        "\uff0e", "\uff61" };
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (std::string_view closer : closers) {
            if (text.ends_with(closer)) {
                text.remove_suffix(closer.size());
                stripped = true;
            }
        }
        while (stripped
            && (text.ends_with(' ') || text.ends_with(no_break_space) || text.ends_with(narrow_no_break_space)))
            text.remove_suffix(text.ends_with(' ')   ? 1
                    : text.ends_with(no_break_space) ? no_break_space.size()
                                                     : narrow_no_break_space.size());
    }
    for (std::string_view end : ends) {
        if (text.ends_with(end))
            return true;
    }
    return false;
}

// The value that begins at byte `pos` (just after a label's colon): blanks are skipped across
// line breaks and the rest of that line is taken, trimmed. With `join`, a first line that winget
// (or the manifest) wrapped mid-sentence goes on over the lines that follow indented deeper than
// the label's line (`label_indent`), as a reader reads a wrapped paragraph, until a line ends a
// sentence: one blank between words, none between two wide (CJK) characters. A first line that
// ends a sentence stays alone, and a blank line ends the value. Older winget builds printed a
// value's later lines unindented after a first line beside the label; such lines continue it
// too, up to a line that begins with a label.
std::string value_from(std::string_view report, std::size_t pos, std::size_t label_indent, bool join)
{
    bool beside_label = true;
    while (pos < report.size()) {
        std::size_t next = pos;
        if (!cells::is_white_space(cells::decode(report, next)))
            break;
        if (report[pos] == '\n')
            beside_label = false;
        pos = next;
    }
    std::size_t end = report.find('\n', pos);
    if (end == std::string_view::npos)
        end = report.size();
    std::string value = capture_field(report.substr(pos, end - pos));
    if (!join || value.empty())
        return value;

    // winget of today puts a value of several lines under its label, never beside it, so lines
    // at column 0 continue only a value that began beside its label.
    while (end < report.size() && !ends_sentence(value)) {
        std::size_t begin = end + 1;
        end = report.find('\n', begin);
        if (end == std::string_view::npos)
            end = report.size();
        std::string_view line = report.substr(begin, end - begin);
        std::string_view text = cells::trim(line);
        if (text.empty())
            break;
        std::size_t indent = indent_of(line);
        if (indent <= label_indent && (!beside_label || indent != 0 || is_label_line(line)))
            break;
        if (!(is_wide_at_end(value) && is_wide_at_start(text)))
            value += ' ';
        value += text;
    }
    return value;
}

struct Found {
    std::size_t value;  // byte offset in the report just after the colon
    std::size_t indent; // the label line's indent
};

// The first line, in report order, that starts with one of `labels` for `field`; only lines
// indented deeper than `block_indent` from byte `from` on, up to the first line that is not,
// when a block is given.
std::optional<Found> find_label(std::string_view report, std::span<const vocabulary::Label> labels, Field field,
    std::size_t from = 0, std::optional<std::size_t> block_indent = std::nullopt)
{
    std::size_t begin = from;
    while (begin < report.size()) {
        std::size_t end = report.find('\n', begin);
        if (end == std::string_view::npos)
            end = report.size();
        std::size_t skip = 0;
        std::string_view line = visible(report.substr(begin, end - begin), skip);
        if (block_indent && !cells::trim(line).empty() && indent_of(line) <= *block_indent)
            return std::nullopt;
        for (const vocabulary::Label& label : labels) {
            if (label.field != field)
                continue;
            if (auto at = after_label(line, label.text))
                return Found { begin + skip + *at, indent_of(line) };
        }
        begin = end + 1;
    }
    return std::nullopt;
}

// The English label's first occurrence anywhere in the report, indented lines included.
std::optional<Found> find_english(std::string_view report, std::string_view label)
{
    std::size_t at = report.find(label);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t begin = line_begin(report, at);
    return Found { at + label.size(), indent_of(report.substr(begin, at - begin)) };
}

// The value of the installer block's labels in their older or other texts ("Type:", "Download
// Url:", "SHA256:" and their translations), read there and nowhere else, since "Type:" also ends
// other labels.
std::optional<std::string> older_installer_value(std::string_view report, Field field)
{
    constexpr std::array<vocabulary::Label, 1> english_heading { { { Field::Installer, "Installer:" } } };
    std::optional<Found> heading = find_label(report, english_heading, Field::Installer);
    if (!heading)
        heading = find_label(report, vocabulary::translated_labels(), Field::Installer);
    if (!heading)
        heading = find_label(report, vocabulary::older_installer_labels(), Field::Installer);
    if (!heading)
        return std::nullopt;
    std::size_t next_line = report.find('\n', heading->value);
    if (next_line == std::string_view::npos)
        return std::nullopt;
    auto found = find_label(report, vocabulary::older_installer_labels(), field, next_line + 1, heading->indent);
    if (!found)
        return std::nullopt;
    return value_from(report, found->value, found->indent, false);
}

// winget's messages for a query that named no single package. They count only at the start of a
// line (after any spinner output, which ends in a carriage return), so a description quoting them
// does not turn a real report into an error.
std::string_view no_single_package(std::string_view report)
{
    for (auto messages : { vocabulary::no_package_messages(), vocabulary::multiple_packages_messages() }) {
        for (std::string_view message : messages) {
            for (std::size_t at = report.find(message); at != std::string_view::npos;
                 at = report.find(message, at + 1)) {
                if (at != 0 && report[at - 1] != '\n' && report[at - 1] != '\r')
                    continue;
                std::size_t end = report.find_first_of("\r\n", at);
                return cells::trim(
                    report.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
            }
        }
    }
    return {};
}

}

std::string capture_field(std::optional<std::string_view> group)
{
    return group ? std::string(cells::trim(*group)) : std::string();
}

base::Result<AppInfo> parse_show_report(std::string_view report)
{
    if (std::string_view message = no_single_package(report); !message.empty())
        return base::err(std::string(message));
    AppInfo info;
    for (const EnglishLabel& label : english_labels) {
        bool join = label.field == Field::Description;
        std::optional<Found> found = find_english(report, label.text);
        if (!found)
            found = find_label(report, vocabulary::translated_labels(), label.field);
        if (found) {
            info.*label.member = value_from(report, found->value, found->indent, join);
        } else if (label.field == Field::InstallerType || label.field == Field::InstallerUrl
            || label.field == Field::InstallerSha256 || label.field == Field::ReleaseDate) {
            info.*label.member = older_installer_value(report, label.field).value_or("");
        }
    }
    return info;
}

bool names_several_packages(std::string_view report)
{
    for (std::string_view message : vocabulary::multiple_packages_messages()) {
        for (std::size_t at = report.find(message); at != std::string_view::npos; at = report.find(message, at + 1)) {
            if (at == 0 || report[at - 1] == '\n' || report[at - 1] == '\r')
                return true;
        }
    }
    return false;
}

std::string_view first_line(std::string_view report)
{
    std::size_t begin = 0;
    while (begin < report.size()) {
        std::size_t end = report.find('\n', begin);
        if (end == std::string_view::npos)
            end = report.size();
        std::size_t skipped = 0;
        std::string_view line = cells::trim(visible(report.substr(begin, end - begin), skipped));
        if (!line.empty())
            return line;
        begin = end + 1;
    }
    return {};
}

std::string found_id(std::string_view report)
{
    std::string_view line = first_line(report);
    std::size_t open = line.rfind('[');
    if (!line.ends_with(']') || open == std::string_view::npos)
        return {};
    return std::string(cells::trim(line.substr(open + 1, line.size() - open - 2)));
}

std::vector<std::string> listed_ids(std::string_view report)
{
    std::vector<std::string> ids;
    table::walk_table(report, [&](const table::TableLine& line, const table::TableColumns& col) {
        if (line.width() <= static_cast<std::size_t>(col.id) || !table::lines_up(line, { col.id }))
            return;
        std::string_view id = table::cell(line, col, col.id);
        if (!id.empty())
            ids.emplace_back(id);
    });
    return ids;
}

std::string to_json(const AppInfo& info)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["version"] = info.version;
    object["publisher"] = info.publisher;
    object["author"] = info.author;
    object["description"] = info.description;
    object["homepage"] = info.homepage;
    object["purchase_url"] = info.purchase_url;
    object["installer_type"] = info.installer_type;
    object["sha256"] = info.sha256;
    object["release_date"] = info.release_date;
    object["download_url"] = info.download_url;
    if (!info.id.empty())
        object["id"] = info.id;
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<std::string> show_arguments(const std::string& id)
{
    if (!id.empty() && id.front() == '-')
        return { "show", "--query", id };
    return { "show", id };
}

}
