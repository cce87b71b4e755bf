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

}
