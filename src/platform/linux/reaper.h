// The reaper: one background thread that adopts children nobody waits for any more.
//
// Children left behind by a time-out or started detached are not killed. The reaper reads and
// discards whatever they still write to their output pipes (a closed pipe would kill them with
// SIGPIPE, a full one would block them), and collects their exit status once they end, so that no
// zombie accumulates. Once a child has ended its pipes are closed, also when a grandchild still
// holds them.
//
// Thread-safety: adopt() may be called from any thread.
#pragma once

#include "platform/fd.h"

#include <sys/types.h>

namespace platform::linux_impl {

using UniqueFd = platform::Fd;

class Reaper {
public:
    static Reaper& instance();

    // Takes over `pid` (or nothing to wait for when pid < 0) with its pidfd (may be empty: then
    // the exit is polled) and the read ends of its output pipes (either may be empty).
    void adopt(pid_t pid, UniqueFd pidfd, UniqueFd out, UniqueFd err);

    // How many children are adopted and not yet collected (for tests and diagnostics).
    std::size_t pending() const;

private:
    Reaper();
    struct State;
    State* m_state;
};

}
