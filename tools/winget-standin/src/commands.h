// The winget commands the stand-in answers, with winget's own output forms.
#pragma once

#include "environment.h"

#include <string>
#include <vector>

namespace standin {

// What a command printed and the exit code winget would give (the low byte of its HRESULT).
struct Answer {
    std::string out;
    int code = 0;
};

// `args` are the command line after the program name, the command word first.
Answer run_command(const std::vector<std::string>& args, const Environment&);

// The spinner winget draws while it works; redirected output keeps it.
inline constexpr const char* spinner_text = "\r   - \r   \\ \r   | \r   / \r   - \r                                \r";

// True for the commands that draw the spinner before answering (search, list, show).
bool shows_spinner(const std::vector<std::string>& args);

}
