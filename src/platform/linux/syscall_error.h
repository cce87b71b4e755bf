// The error of a failed system call, in the form platform/file_io.h describes.
#pragma once

#include "base/os_error.h"
#include "base/result.h"

#include <cerrno>

namespace platform::linux_impl {

inline base::Error syscall_error(const char* call, int code = errno)
{
    base::Error e = base::err(base::os_error_text(code));
    e.syscall = call;
    e.code = code;
    return e;
}

}
