// net::transfer_error: how a failed libcurl call is worded in the texts the program answers.
#pragma once

#include <curl/curl.h>

#include <string>

namespace net {

// "[" code "] " followed by libcurl's description of the code; when `error_buffer` holds a text,
// a blank and that text in parentheses follow ("[28] Timeout was reached (Connection timed out
// after 30001 milliseconds)"). `error_buffer` may be null. Thread-safe.
std::string transfer_error_text(CURLcode code, const char* error_buffer);

// The system's text for an errno value, in the form "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}
