// The system's message for an error, in the one form every error text of the program passes on:
// "<message> (os error <number>)".
#pragma once

#include <string>
#include <system_error>

namespace base {

std::string os_error_text(int error_number);
// The same for an error the program words as the system would (std::errc::is_a_directory).
inline std::string os_error_text(std::errc error) { return os_error_text(static_cast<int>(error)); }
// The system's message alone, as strerror gives it, but safe to call from any thread.
std::string os_error_message(int error_number);
std::string os_error_text(const std::error_code&);

}
