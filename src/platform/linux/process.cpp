/*
 * Starts programs without a shell, and either captures their output within a time limit or leaves
 * them running. run_captured and spawn_detached both use start_child, which takes the program path
 * as given, so a bare name has to go through resolve_on_path first. run_captured then polls both
 * pipes and the child's pidfd until the child has ended and both pipes are closed. A child that is
 * still running when its caller stops waiting passes to the Reaper, which later collects it.
 * replace_self instead turns the calling process into the new program.
 */
#include "platform/process.h"

#include "platform/fd.h"
#include "platform/file_io.h"
#include "platform/linux/reaper.h"
#include "platform/linux/syscall_error.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::process {

using UniqueFd = platform::Fd;

namespace {

constexpr std::int64_t NANOS_PER_SECOND = 1'000'000'000;
// Used when now + time-out overflows the clock: far enough to mean "no time-out".
constexpr std::int64_t THIRTY_YEARS_SECONDS = 86'400LL * 365 * 30;

// The monotonic clock does not jump when the system time is set, so deadlines built on it stay
// correct.
std::int64_t monotonic_now_ns()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * NANOS_PER_SECOND + ts.tv_nsec;
}

// Each step is checked for overflow, since a caller may pass a huge time-out. 10,000,000,000
// seconds would be 10^19 ns, above the int64 limit of about 9.22 * 10^18, so the result is now
// plus thirty years, whose span of about 9.5 * 10^17 ns fits.
std::int64_t deadline_after(std::int64_t now, Timeout timeout)
{
    std::int64_t span = 0;
    std::int64_t deadline = 0;
    if (timeout.seconds > static_cast<std::uint64_t>(INT64_MAX)
        || __builtin_mul_overflow(static_cast<std::int64_t>(timeout.seconds), NANOS_PER_SECOND, &span)
        || __builtin_add_overflow(span, static_cast<std::int64_t>(timeout.nanos), &span)
        || __builtin_add_overflow(now, span, &deadline))
        return now + THIRTY_YEARS_SECONDS * NANOS_PER_SECOND;
    return deadline;
}

// Owns the posix_spawn attribute objects so every early return releases them.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would hold the same internal pointers, and both destructors would then release them.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Filled in only by a successful start_child. An empty pidfd is a valid outcome and means that the
// exit must be found by polling waitpid.
struct Started {
    pid_t pid = -1;
    UniqueFd pidfd;
};

// Starts the child. `out_w`/`err_w` < 0 leave the program's own standard output/error in place.
// Returns the errno value of a failed start in the error case.
int start_child(const std::string& program, const std::vector<std::string>& argv, int out_w, int err_w, Session session,
    Started& started)
{
    SpawnSetup setup;
    // File actions run in the child in the order they are added, so the pipe ends are copied to 1
    // and 2 before everything from 3 up is closed. With /dev/null as input, a child that reads
    // gets end of file at once instead of taking input meant for this program.
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (out_w >= 0)
        posix_spawn_file_actions_adddup2(&setup.actions, out_w, STDOUT_FILENO);
    if (err_w >= 0)
        posix_spawn_file_actions_adddup2(&setup.actions, err_w, STDERR_FILENO);
    // Descriptors the program opened without close-on-exec (by libraries) must not leak.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);

    // The child starts with no blocked signal and the default SIGPIPE disposition, whatever the
    // calling thread had; an ignored SIGPIPE would otherwise be inherited across exec.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A new session detaches the child from the controlling terminal, so a hang-up or Ctrl+C there
    // is not sent to it.
    if (session == Session::New)
        flags |= POSIX_SPAWN_SETSID;
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setflags(&setup.attributes, flags);
    posix_spawnattr_setsigmask(&setup.attributes, &empty);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);

    // posix_spawn wants a null-terminated array of char*. The pointers refer to the strings in
    // argv, which outlive the call, and the strings are not changed.
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (const auto& a : argv)
        raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and does not search PATH.
    // With glibc, a failure to execute the program is also reported here, so a missing file gives
    // ENOENT rather than a child that ends at once.
    if (int rc = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, raw.data(), environ); rc != 0)
        return rc;
    started.pid = pid;
    // The child is ours and unreaped, so its id cannot be reused before we wait for it. Kernels or
    // sandboxes without pidfds fall back to polling waitpid.
    // (glibc 2.36's <sys/pidfd.h> lacks C linkage for C++, hence the raw system call.)
    started.pidfd = UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    return 0;
}

bool contains_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

}

// Negative durations count as none. 1.5 s is 1,500,000,000 ns and splits into 1 second and
// 500,000,000 ns.
Timeout Timeout::from(std::chrono::nanoseconds d)
{
    if (d.count() <= 0)
        return {};
    auto n = static_cast<std::uint64_t>(d.count());
    return { n / NANOS_PER_SECOND, static_cast<std::uint32_t>(n % NANOS_PER_SECOND) };
}

// Returns only on failure, since a successful execv replaces the running program. argv[0] is used
// as the path without a PATH search, and an empty list gives EINVAL.
base::Error replace_self(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    // execv takes pointers to non-const characters, so it gets copies that may be written to. The
    // copies are complete before any pointer is taken.
    std::vector<std::string> copies(argv);
    pointers.reserve(copies.size() + 1);
    for (auto& a : copies)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    if (!copies.empty())
        ::execv(copies[0].c_str(), pointers.data());
    else
        errno = EINVAL;
    return linux_impl::syscall_error("execv");
}

long current_id() { return static_cast<long>(::getpid()); }

// The fallback list applies only when PATH is unset; a PATH that is set but empty gives no
// folders. Empty entries, which shells read as the current folder, are skipped: ":/usr/bin:" gives
// just "/usr/bin".
std::vector<std::string> path_folders()
{
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> folders;
    std::size_t start = 0;
    // start may equal the size once, which covers an empty last entry. After that, start is size +
    // 1 and the loop ends.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            folders.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// A name with a slash, or an empty one, comes back unchanged and unchecked. An empty result for
// any other name means that no folder holds a runnable match.
std::string resolve_on_path(const std::string& program)
{
    if (program.empty() || program.find('/') != std::string::npos)
        return program;
    for (const auto& folder : path_folders())
        if (std::string candidate = folder + "/" + program; file_io::is_runnable(candidate))
            return candidate;
    return {};
}

// Success means that the child ended and both pipes closed before the deadline. On a time-out the
// output read so far is dropped and the result has empty texts.
base::Result<CapturedRun> run_captured(const std::string& program, const std::vector<std::string>& args,
    Timeout timeout)
{
    // posix_spawn would see a NUL as the end of the text and run something else than asked.
    if (contains_nul(program))
        return base::err(os_error_text(EINVAL));
    for (const auto& a : args)
        if (contains_nul(a))
            return base::err(os_error_text(EINVAL));

    int out_pipe[2];
    int err_pipe[2];
    // Setting close-on-exec as the pipe is made leaves no moment in which another thread's new
    // process could inherit an end and hold the pipe open.
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return base::err(os_error_text(errno));
    // Both ends get an owner before the next call that can fail, so an error from the second pipe2
    // closes the first pipe.
    UniqueFd out_r(out_pipe[0]), out_w(out_pipe[1]);
    if (pipe2(err_pipe, O_CLOEXEC) != 0)
        return base::err(os_error_text(errno));
    UniqueFd err_r(err_pipe[0]), err_w(err_pipe[1]);

    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program);
    argv.insert(argv.end(), args.begin(), args.end());

    Started child;
    if (int rc = start_child(program, argv, out_w.get(), err_w.get(), Session::Inherit, child); rc != 0)
        return base::err(os_error_text(rc));
    // Our copies of the write ends must go, or the pipes never reach their end.
    out_w.reset();
    err_w.reset();

    // Taken after the start, so the time needed to launch does not count. With a zero time-out the
    // child is still started, and the first check below reports TimedOut.
    const std::int64_t deadline = deadline_after(monotonic_now_ns(), timeout);

    CapturedRun run;
    bool exited = false;
    // Once the child has been collected its id may belong to another process, so -1 is passed
    // instead. adopt then returns at once and the pipes are closed.
    auto hand_to_reaper = [&] {
        linux_impl::Reaper::instance().adopt(exited ? -1 : child.pid, std::move(child.pidfd), std::move(out_r),
            std::move(err_r));
    };
    // Without a pidfd the exit is found by polling waitpid; start fine-grained and back off.
    std::int64_t poll_step_ns = 200'000;

    char buffer[65536];
    for (;;) {
        // The child's exit alone is not enough: unread output may remain, and a grandchild may
        // still hold a write end. In the latter case the loop goes on until the pipe closes or the
        // deadline passes.
        if (exited && !out_r && !err_r)
            break;
        const std::int64_t now = monotonic_now_ns();
        if (now >= deadline) {
            hand_to_reaper();
            return CapturedRun { Completion::TimedOut, {}, {} };
        }

        pollfd fds[3];
        int count = 0;
        // An index of -1 marks a descriptor that is not polled in this round, because it is closed
        // or was never there.
        int out_index = -1, err_index = -1, pid_index = -1;
        if (out_r) {
            out_index = count;
            fds[count++] = { out_r.get(), POLLIN, 0 };
        }
        if (err_r) {
            err_index = count;
            fds[count++] = { err_r.get(), POLLIN, 0 };
        }
        std::int64_t wait_ns = deadline - now;
        if (!exited && child.pidfd) {
            pid_index = count;
            fds[count++] = { child.pidfd.get(), POLLIN, 0 };
        } else if (!exited) {
            // The waits go 0.2 ms, 0.4 ms, 0.8 ms and so on up to 25.6 ms, then stay at 50 ms.
            // Quick programs are noticed early and long ones cost few wake-ups.
            wait_ns = std::min(wait_ns, poll_step_ns);
            poll_step_ns = std::min<std::int64_t>(poll_step_ns * 2, 50'000'000);
        }
        timespec ts { static_cast<time_t>(wait_ns / NANOS_PER_SECOND), static_cast<long>(wait_ns % NANOS_PER_SECOND) };
        int ready = ppoll(fds, static_cast<nfds_t>(count), &ts, nullptr);
        if (ready < 0) {
            // The next round works out the remaining time afresh, so signals do not stretch the
            // time-out.
            if (errno == EINTR)
                continue;
            int e = errno;
            hand_to_reaper();
            return base::err(os_error_text(e));
        }

        // Does a single read for each wake-up, because the pipe is blocking and a second read
        // could hang past the deadline. A hang-up also sets revents; read then returns what is
        // left and finally 0, which closes our end.
        auto drain = [&](int index, UniqueFd& fd, std::string& into) -> int {
            if (index < 0 || fds[index].revents == 0)
                return 0;
            ssize_t n = read(fd.get(), buffer, sizeof buffer);
            if (n > 0)
                into.append(buffer, static_cast<std::size_t>(n));
            else if (n == 0)
                fd.reset();
            else if (errno != EINTR && errno != EAGAIN)
                return errno;
            return 0;
        };
        if (int e = drain(out_index, out_r, run.out); e != 0) {
            hand_to_reaper();
            return base::err(os_error_text(e));
        }
        if (int e = drain(err_index, err_r, run.err); e != 0) {
            hand_to_reaper();
            return base::err(os_error_text(e));
        }

        if (!exited && (pid_index < 0 || fds[pid_index].revents != 0)) {
            int status = 0;
            // WNOHANG is needed when there is no pidfd, as the child may still be running; the
            // result is then 0 and nothing changes. A ready pidfd means that the child has ended,
            // so the plain wait returns at once.
            pid_t r = waitpid(child.pid, &status, pid_index < 0 ? WNOHANG : 0);
            // ECHILD: somebody set SIGCHLD to be ignored and the kernel reaped it already.
            if (r == child.pid || (r < 0 && errno == ECHILD))
                exited = true;
            else if (r < 0 && errno != EINTR) {
                int e = errno;
                hand_to_reaper();
                return base::err(os_error_text(e));
            }
            if (exited)
                child.pidfd.reset();
        }
    }
    return run;
}

// Success means only that the program was started; how it ends is not reported. *errnum is written
// only on failure, so the caller must not read it after success.
base::Result<void> spawn_detached(const std::vector<std::string>& argv, Session session, int* errnum)
{
    auto fail = [&](int e) -> base::Result<void> {
        if (errnum)
            *errnum = e;
        return base::err(os_error_text(e));
    };
    if (argv.empty())
        return fail(EINVAL);
    for (const auto& a : argv)
        if (contains_nul(a))
            return fail(EINVAL);
    Started child;
    if (int rc = start_child(argv.front(), argv, -1, -1, session, child); rc != 0)
        return fail(rc);
    // Someone still has to wait for the child, or it would stay a zombie after its exit. There are
    // no pipes to drain, since the child writes to the output it inherited.
    linux_impl::Reaper::instance().adopt(child.pid, std::move(child.pidfd), {}, {});
    return {};
}

}
