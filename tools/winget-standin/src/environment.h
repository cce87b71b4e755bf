// What the stand-in reads of its surroundings: its own folder and the knobs tests set.
//
//   HALVORN_WINGET_CATALOGUE      catalogue folder (default: catalogue/ beside the program)
//   HALVORN_WINGET_STATE          installed-packages file (default: installed.json beside it)
//   HALVORN_WINGET_WIDTH          table width in display cells (default: no limit; 120 is what
//                                 older winget used for redirected output)
//   HALVORN_WINGET_DELAY_MS       pause before answering
//   HALVORN_WINGET_REPLAY         file printed verbatim to standard output instead of an answer
//   HALVORN_WINGET_REPLAY_STDERR  file printed verbatim to standard error (with or without the above)
//   HALVORN_WINGET_SPINNER        "0" leaves out the progress spinner winget prints first
//   HALVORN_WINGET_ARGS_LOG       file to which each run appends its arguments as a JSON array
//   HALVORN_WINGET_LANG           display language of titles, labels and messages ("zh-CN", "ja",
//                                 "ko-KR", ...; default and unknown tags: English)
//   HALVORN_WINGET_LAYOUT         "older": show reports as older winget builds printed them
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace standin {

// How a show report is laid out. Older builds printed a value of several lines as it stands (its
// later lines at column 0), no tags, and the installer block with its short labels ("Type:",
// "Download Url:", "SHA256:").
enum class Layout {
    Current,
    Older,
};

struct Environment {
    std::filesystem::path catalogue;
    std::filesystem::path state;
    std::size_t width = 0;
    long delay_ms = 0;
    std::string replay;
    std::string replay_stderr;
    bool spinner = true;
    std::string args_log;
    std::string language;
    Layout layout = Layout::Current;
};

Environment read_environment();

}
