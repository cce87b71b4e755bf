// Child processes: start a program with an argument vector (never through a shell) and collect its
// output with a time-out, or start it detached.
//
// Children that are not waited for to the end (a time-out, a detached start) are handed to a
// reaper: it keeps draining and discarding their output so that they are neither blocked on a full
// pipe nor killed by a closed one, and it collects their exit status when they end, so no zombie
// stays behind.
//
// Error texts carry the system's message and number: "No such file or directory (os error 2)".
//
// Thread-safety: every function may be called from any thread at the same time; calls share
// nothing but the reaper, which locks for itself.
#pragma once

#include "base/os_error.h"

#include "base/result.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::process {

// A time-out as whole seconds plus nanoseconds: wide enough for every caller's value (the command
// surface hands over an unsigned 64-bit count of seconds, the catalogue a std::chrono duration).
struct Timeout {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;

    // A negative duration counts as zero.
    static Timeout from(std::chrono::nanoseconds);
};

enum class Completion { Finished, TimedOut };

struct CapturedRun {
    Completion completion = Completion::Finished;
    // Both outputs exactly as written; empty after a time-out (what arrived is dropped).
    std::string out;
    std::string err;
};

using base::os_error_text;

// The folders of $PATH in order (a default list when it is unset), without its empty entries:
// an empty entry would mean the current folder, and programs are never taken from there.
std::vector<std::string> path_folders();

// Resolves `program` the way execvp would: a name with a "/" is taken as it is, a bare name is
// looked up in the folders of $PATH (an empty entry, the current folder, is skipped). Answers the
// empty text when a bare name is not found, so that the start reports the system's own "not found"
// error instead of taking a file of that name from the current folder.
std::string resolve_on_path(const std::string& program);

// Runs `program` (an exact path; see resolve_on_path) with `args` after argv[0]. Standard input is
// the null device; standard output and error are pipes read to their end concurrently; every other
// descriptor is closed in the child; working folder and environment are inherited.
//
// The deadline is taken after the start: now plus `timeout` on the monotonic clock, or 30 years
// from now when that cannot be represented. The child's completion (exited and both pipes at their
// end) is looked at before the deadline, so a zero time-out still reports a child that is already
// complete. At the deadline the child is left running and handed to the reaper.
//
// Errors: the start failed, or reading or waiting failed (os_error_text). The exit status is not
// reported.
base::Result<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
    Timeout timeout);

// Replaces the running program with a new start of `argv[0]` (an exact path) and `argv`. Returns
// only when that failed, with the reason.
base::Error replace_self(const std::vector<std::string>& argv);

// The number the system knows the running program by (its process id).
long current_id();

// Ends the program's own child processes whose executable's file name is one of `names` (helpers
// that a library started, which would otherwise outlive the program for a moment and go on
// writing in the user's folders): each is asked to end, given `grace` to do so, then killed, and
// waited for until it has ended (a child someone else collects is waited for all the same).
// Answers how many children it ended. Other children are left alone.
std::size_t end_children_named(const std::vector<std::string>& names, std::chrono::milliseconds grace);

enum class Session { Inherit, New };

// Starts `argv[0]` (an exact path) with `argv` and does not wait for it. Standard input is the
// null device, standard output and error are inherited. With Session::New the child leads a new
// session, so it is not tied to the program's terminal. The reaper collects it when it ends.
// Errors: the start failed; the errno value is also given in `*errnum` when not null.
base::Result<void> spawn_detached(const std::vector<std::string>& argv, Session session, int* errnum = nullptr);

}
