#include "base/os_error.h"

#include <cstring>

namespace base {

std::string os_error_text(int error_number)
{
    return os_error_message(error_number) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_message(int error_number)
{
    // strerror_r's GNU form may return a static text instead of filling the buffer.
    char buffer[256] = {};
    return ::strerror_r(error_number, buffer, sizeof buffer);
}

std::string os_error_text(const std::error_code& ec)
{
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

}
