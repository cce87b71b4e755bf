// winget::vocabulary: the words winget prints, in every language it ships.
//
// winget translates its table titles, the labels of its show report and its messages into the
// user's language. The readers of its output (search, list, show) find them here, in one table,
// so that a language added once is read everywhere. The texts are winget's own translations.
//
// Thread-safety: the tables are constant.
#pragma once

#include <span>
#include <string_view>

namespace winget::vocabulary {

// The table columns the readers look for. Other titles are still column boundaries.
enum class Column {
    Name,
    Id,
    Version,
    Source,
    Match,
    Available,
};

struct Title {
    Column column;
    std::string_view text;
};

// Every spelling of every column title, English first. A title may hold a space.
std::span<const Title> titles();

// The fields of a show report that the program reads.
enum class Field {
    Version,
    Publisher,
    Author,
    Description,
    Homepage,
    PurchaseUrl,
    InstallerType,
    InstallerSha256,
    ReleaseDate,
    InstallerUrl,
    // The heading of the installer block, under which the older labels stand.
    Installer,
    // A label whose value the program does not read (licence, copyright, tags, ...): it only
    // ends the value above it.
    Other,
};

// A label as winget prints it: with its colon (an ASCII ":" or a full-width "："), or without
// one where the translation has none; the value follows after a blank.
struct Label {
    Field field;
    std::string_view text;
};

// The translated labels, all languages but English (whose labels the reader keeps apart), and
// the translated headings of the installer block.
std::span<const Label> translated_labels();

// The labels of the installer block in every text winget's translations ever gave them, the
// older layout's "Type:", "Download Url:" and "SHA256:" among them, with the block's heading;
// read under the installer block when the current labels are missing.
std::span<const Label> older_installer_labels();

// The labels of a show report whose values the program does not read (all `Field::Other`), in
// English and the translations winget shipped with them: a value that goes on at column 0 ends
// at them.
std::span<const Label> other_labels();

// The lines winget prints under a list or upgrade table (the upgrades available, versions that
// cannot be determined, pins, the result limit), in every language; "{0}" stands for a count.
std::span<const std::string_view> table_footers();

// The beginnings of winget's answers when a query named no package or several: a line that
// begins with one of these is winget's message, not a report or a table.
std::span<const std::string_view> no_package_messages();
std::span<const std::string_view> multiple_packages_messages();

// The word that begins a show report's first line ("Found <name> [<id>]"), one per language in
// the order of the two message tables above. Where two languages share the word, `marker` is a
// label that only the one language's reports hold.
struct FoundWord {
    std::string_view word;
    std::string_view marker;
};
std::span<const FoundWord> found_words();

}
