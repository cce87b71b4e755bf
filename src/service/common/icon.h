// Command body of get_file_icon: the desktop's icon of a file or folder as a PNG data URL.
// Never fails: a missing path or any failure answers the empty text. Callable from any thread.
#pragma once

#include <string>

namespace service::common {

[[nodiscard]] std::string get_file_icon(const std::string& path);

}
