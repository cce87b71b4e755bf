// WingetPath: the full path of the unpacked winget program, registered once at start-up as managed
// state and only read afterwards.
#pragma once

#include <string>

namespace winget {

struct WingetPath {
    std::string path;
};

}
