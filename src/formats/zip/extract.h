// Writing a zip archive's entries into a folder, shared by the start-up extraction of the carried
// archive and the archive-extraction command.
//
// Every entry is checked before anything is written for it: a name that holds a NUL, starts with
// a separator or a drive, or climbs above the folder is refused. Files are written under a
// temporary name in their folder and renamed over the target only once their data has ended with
// the right size and CRC-32, so a damaged entry never leaves a file that looks complete, and a file
// that another process holds open or runs keeps working until it is replaced whole. Folders are
// walked one level at a time without following symbolic links, and the final rename replaces a
// link instead of writing through it, so nothing is ever written outside the folder.
//
// Thread-safety: calls on different archives may run at the same time; calls writing into the same
// folder are not coordinated.
#pragma once

#include "base/result.h"
#include "formats/zip/archive.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zip {

// What permissions extracted files get.
enum class FileModes {
    // The system's default for new files (0666 less the umask); the entry's attributes are ignored.
    Default,
    // 0755 for program files (an entry named "winget.exe", or one whose Unix mode has an execute
    // bit), 0644 for every other file.
    Programs,
};

// What happens to a file that exists already where an entry goes.
enum class Existing {
    // It is replaced by the entry's bytes.
    Replace,
    // A regular file that already holds exactly the entry's bytes is left in place (with Programs,
    // its mode is corrected when only that differs); anything else is replaced. Nothing is written
    // for an entry that is already right, so a start on a full disk finds its files and goes on.
    KeepIdentical,
};

// The components of an entry's target below the output folder: "/" and "\" separate, empty and
// "." components are skipped, ".." goes one level back up. Errors (a text naming the entry): a NUL
// character, a leading separator, a drive or other prefix ("C:"), or climbing above the folder.
[[nodiscard]] base::Result<std::vector<std::string>> target_components(std::string_view name);

// What one extraction made that was not there before: folders and files, in the order they were
// made, each as its components below the output folder and the identity it was made with.
struct Created {
    struct Item {
        std::vector<std::string> components;
        bool folder = false;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    std::vector<Item> items;
};

// Extracts every entry of `archive`, in directory order, into `folder`, which must exist. Entries
// whose names end with "/" become folders; every other entry becomes a file (a symbolic link entry
// is written as a file holding the link's text); missing parent folders are created. Copies in
// pieces of 8192 bytes. The first failure ends it with that text (the reader's, the system's
// message, or a refusal); what earlier entries wrote stays, the failing entry leaves no file. With
// `created`, every folder and file that did not exist before is recorded there as it is made.
[[nodiscard]] base::Result<void> extract_all(const Archive& archive, const std::filesystem::path& folder,
    FileModes modes, Existing existing = Existing::Replace, Created* created = nullptr);

// Takes back what an extraction into `folder` made, newest first: a file or folder goes only while
// it is still the one the extraction made (same device and inode), a folder only once it is empty,
// and no symbolic link is followed on the way, so whatever someone else put there stays. Answers
// whether everything listed is gone.
bool remove_created(const std::filesystem::path& folder, const Created& created);

}
