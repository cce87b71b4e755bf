// The task runtime: a fixed pool for short command tasks, a growing pool for work that blocks
// (child processes, network transfers, archive extraction), and the hop back to the main loop.
//
// Thread-safety: every function may be called from any thread. Jobs must not throw; an escaping
// exception is caught, logged and dropped so a worker thread never dies.
#pragma once

#include <cstddef>
#include <functional>

namespace framework::runtime {

using Job = std::function<void()>;

// Runs `job` on the fixed pool (one thread per core, at least four).
void spawn(Job job);

// Runs `job` on the blocking pool, which starts threads as needed and lets idle ones end.
void spawn_blocking(Job job);

// Runs `job` on the main thread's loop (GLib's default main context). Jobs posted from one thread
// run in the order they were posted.
void post_to_main(Job job);

// For tests: how many threads each pool has started in all.
std::size_t started_threads_for_tests(bool blocking);

}
