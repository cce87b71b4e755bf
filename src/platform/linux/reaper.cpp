/*
 * Runs a single background thread that looks after adopted children. adopt puts a child on the
 * shared list under the lock, starts the thread on first use and signals an eventfd. The thread
 * copies the descriptors under the lock, polls them without it, then takes it again to drain pipes
 * and collect ended children. Only this thread closes descriptors on the list or removes entries,
 * so what it polls stays valid while the lock is free.
 */
#include "platform/linux/reaper.h"

#include <cerrno>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace platform::linux_impl {

namespace {

struct Adopted {
    pid_t pid = -1;
    UniqueFd pidfd;
    UniqueFd out;
    UniqueFd err;
};

}

// The lock guards children and started. wake is set before the thread exists and is not replaced
// afterwards, so it is used without the lock in adopt.
struct Reaper::State {
    mutable std::mutex lock;
    std::vector<Adopted> children;
    UniqueFd wake;
    bool started = false;
};

Reaper& Reaper::instance()
{
    // Never destroyed: the thread runs until the process ends and must not meet a destroyed mutex
    // during static destruction.
    static Reaper* reaper = new Reaper();
    return *reaper;
}

Reaper::Reaper()
    : m_state(new State())
{
    // Non-blocking, so that reading the counter cannot stall the thread while it holds the lock.
    m_state->wake = UniqueFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

std::size_t Reaper::pending() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->children.size();
}

void Reaper::adopt(pid_t pid, UniqueFd pidfd, UniqueFd out, UniqueFd err)
{
    // A child that has already been collected keeps no pipe open on our side.
    if (pid < 0)
        return;
    State* s = m_state;
    {
        std::lock_guard guard(s->lock);
        s->children.push_back(Adopted { pid, std::move(pidfd), std::move(out), std::move(err) });
        if (!s->started) {
            s->started = true;
            // The thread captures the state pointer, which is never freed, so it can run detached.
            std::thread([s] {
                char sink[65536];
                std::vector<pollfd> fds;
                std::vector<int> owner; // index into children, or -1 for the wake descriptor
                for (;;) {
                    fds.clear();
                    owner.clear();
                    bool needs_polling = false;
                    {
                        std::lock_guard listing(s->lock);
                        // The wake descriptor always has index 0, which is why the loop over the
                        // children's descriptors starts at 1. fds and owner grow together, so the
                        // same index fits both.
                        fds.push_back({ s->wake.get(), POLLIN, 0 });
                        owner.push_back(-1);
                        for (std::size_t i = 0; i < s->children.size(); ++i) {
                            auto& c = s->children[i];
                            for (int fd : { c.out.get(), c.err.get(), c.pidfd.get() }) {
                                if (fd >= 0) {
                                    fds.push_back({ fd, POLLIN, 0 });
                                    owner.push_back(static_cast<int>(i));
                                }
                            }
                            if (!c.pidfd)
                                needs_polling = true;
                        }
                    }
                    // The lock is free here, so adopt is not held up while the thread sleeps. A
                    // single child without a pidfd makes the wait 100 ms, as nothing else would
                    // announce its exit; otherwise the thread sleeps until a descriptor is ready.
                    int ready = poll(fds.data(), fds.size(), needs_polling ? 100 : -1);
                    if (ready < 0 && errno != EINTR)
                        continue;

                    std::lock_guard reaping(s->lock);
                    if (fds[0].revents != 0) {
                        eventfd_t value;
                        // Reading resets the counter to zero, or poll would return at once every
                        // time. Several adoptions before this read merge into one wake-up, which
                        // is enough because the next round lists all children.
                        eventfd_read(s->wake.get(), &value);
                    }
                    // Children are only removed here and only appended elsewhere, so the indices
                    // taken above still name the same children.
                    for (std::size_t k = 1; k < fds.size(); ++k) {
                        if (fds[k].revents == 0)
                            continue;
                        auto& c = s->children[static_cast<std::size_t>(owner[k])];
                        // A ready pidfd matches neither pipe and needs no read; the waitpid pass
                        // below deals with it.
                        for (UniqueFd* pipe : { &c.out, &c.err }) {
                            if (pipe->get() != fds[k].fd)
                                continue;
                            ssize_t n = read(pipe->get(), sink, sizeof sink);
                            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                                pipe->reset();
                        }
                    }
                    // Runs after the pipe loop because erasing shifts the positions stored in
                    // owner. Going backwards keeps the remaining indices right: after erasing 1
                    // from a list of three, index 0 still names the same child.
                    for (std::size_t i = s->children.size(); i-- > 0;) {
                        auto& c = s->children[i];
                        int status = 0;
                        pid_t r = waitpid(c.pid, &status, WNOHANG);
                        // ECHILD means that the child was already collected elsewhere, so its
                        // entry would otherwise stay for good. Erasing the entry also closes its
                        // descriptors.
                        if (r == c.pid || (r < 0 && errno == ECHILD))
                            s->children.erase(s->children.begin() + static_cast<std::ptrdiff_t>(i));
                    }
                }
            }).detach();
        }
    }
    // Wakes a poll that began before this child was listed, so that the next round includes it.
    eventfd_write(s->wake.get(), 1);
}

}
