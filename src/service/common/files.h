// service::common: the file and path commands of the front end.
//
// Paths are taken as sent: not trimmed (but for the blank test of delete_file), not normalised.
// No command fails: every failure is folded into its answer (false, the empty text or a number),
// and nothing is logged. The separator is "/".
//
// Thread-safety: every function may run on any thread at the same time; they meet only in the file
// system. They block the calling thread for the file-system work.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace service::common {

// Command `open_file` (operation, file, params): a text holding a NUL is passed as the empty text;
// then platform::shell::shell_execute. 0 on success, else the shell's value (2 file not found, 3
// path not found, 5 access denied, 31 no association, ...). Does not wait for what it starts.
std::int32_t open_file(const std::string& operation, const std::string& file, const std::string& params);

// Command `to_directory_path` (inputPath): the input when it names an existing folder (links
// followed); otherwise its parent on the text alone, trailing separators ignored ("/a/b.exe" gives
// "/a", "/a/b/" gives "/a", "b.exe" gives ""); the input unchanged when it has no parent ("/", "").
std::string to_directory_path(const std::string& input_path);
std::string directory_of(std::string_view path);

// Command `path_exists` (pathStr): whether the path's attributes can be read (links followed).
// check_path_exists is its plain function, also asked by get_file_icon; the empty text answers
// false.
bool path_exists(const std::string& path_str);
bool check_path_exists(std::string_view path);

// Command `delete_file` (pathStr): true for a blank text (Unicode white space) or a path whose
// attributes cannot be read; a file is deleted (true on success, false otherwise); anything else,
// such as a folder, answers false and stays.
bool delete_file(const std::string& path_str);
bool delete_if_file(std::string_view path);

// Command `get_local_path`: the running executable's folder without a trailing separator, invalid
// UTF-8 replaced by U+FFFD; the empty text when it cannot be read.
std::string get_local_path();
std::string current_exe_dir();

// Command `create_dir` (path): creates the folder and its missing parents; true when the folder
// exists at the end (the empty text too), false otherwise (parents made before a failure stay).
bool create_dir(const std::string& path);

// Command `copy_file` (source, dest): moves the file `source` into the folder `dest` under its own
// name, replacing a file of that name, by a copy and the deletion of the source. Answers the new
// path, or the empty text with nothing changed when `source` is not an existing file, `dest` not an
// existing folder, the target is the source itself, or the copy fails (no partial file is left:
// the copy is written beside the target and renamed over it). When only deleting the source fails,
// the copy stays and the answer is the empty text.
std::string copy_file(const std::string& source, const std::string& dest);
std::string move_file_into_dir(std::string_view source, std::string_view dest);

// Command `get_extension` (path): "" when the attributes cannot be read; "folder" for a folder;
// for a file the text after the last "." of its name in lower case (full Unicode rules), "" when
// the name has no "." or only a leading one; "" for anything else.
std::string get_extension(const std::string& path);
std::string extension_of(std::string_view path);

}
