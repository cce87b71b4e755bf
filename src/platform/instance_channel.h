// What keeps one running instance of the program per user: a lock file and a local socket through
// which a later start hands its arguments over to the first.
//
// Errors carry the system's message, the call and the error number (see platform/file_io.h).
// Thread-safety: each object belongs to one thread at a time; the functions may run on any thread.
#pragma once

#include "base/result.h"
#include "platform/fd.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::instance {

enum class Lock { Taken, HeldByAnother };

// Opens (creating it with mode 0600) and locks the file `path`. Taken: this process holds the lock
// until it ends (the descriptor is never closed, and is not inherited by children).
base::Result<Lock> take_lock(const std::filesystem::path& path);

// Whether `path` is short enough to name a local socket.
bool socket_path_fits(const std::filesystem::path& path);

// One connection between two starts of the program.
class Channel {
public:
    explicit Channel(Fd fd)
        : m_fd(std::move(fd))
    {
    }

    // Sends `bytes`, waiting at most `step` for the peer each time; false when not all of them went.
    bool send_all(std::string_view bytes, std::chrono::milliseconds step);
    // Tells the peer nothing more will be sent.
    void end_sending();
    // Receives until the peer ends sending, more than `limit` bytes have come, or nothing came
    // for `step`; answers what came.
    std::string receive(std::size_t limit, std::chrono::milliseconds step);
    // Whether the other end runs as the same user as this process.
    bool peer_is_same_user() const;

private:
    Fd m_fd;
};

// Connects to the socket at `path`.
base::Result<Channel> connect(const std::filesystem::path& path);

// A socket at a path that later starts connect to; only this user may connect.
class Listener {
public:
    explicit Listener(Fd fd)
        : m_fd(std::move(fd))
    {
    }

    // Waits for the next connection. Errors: the socket cannot accept any more.
    base::Result<Channel> accept();

private:
    Fd m_fd;
};

// Replaces whatever is left at `path` (the holder of the lock knows it is stale) with a
// listening socket.
base::Result<Listener> listen(const std::filesystem::path& path);

}
