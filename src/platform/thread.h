// Threads with a stack size of the caller's choosing (std::thread has no say in it).
//
// Errors carry the system's message, the call ("pthread_create") and the error number. Thread-safety:
// both functions may be called from any thread.
#pragma once

#include "base/result.h"

#include <cstddef>
#include <functional>

namespace platform::thread {

// Starts `body` on a detached thread with a stack of `stack_bytes`. `body` is not run when the
// thread cannot be started.
base::Result<void> start_detached(std::size_t stack_bytes, std::function<void()> body);

// Runs `body` on a thread of its own with a stack of `stack_bytes`, named `name` for debuggers
// (at most 15 characters are kept), and returns when it has ended.
base::Result<void> run_and_wait(std::size_t stack_bytes, const char* name, std::function<void()> body);

}
