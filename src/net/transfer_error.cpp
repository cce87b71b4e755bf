#include "net/transfer_error.h"

#include <cstring>

namespace net {

std::string transfer_error_text(CURLcode code, const char* error_buffer)
{
    std::string text = "[" + std::to_string(static_cast<int>(code)) + "] " + curl_easy_strerror(code);
    if (error_buffer && error_buffer[0] != '\0') {
        text += " (";
        text += error_buffer;
        text += ")";
    }
    return text;
}

std::string os_error_text(int error_number)
{
    // strerror_r's GNU form may return a static text instead of filling the buffer.
    char buffer[256] = {};
    const char* message = ::strerror_r(error_number, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}
