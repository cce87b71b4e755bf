/*
 * Lets instances of a program find and talk to each other through a lock file and a Unix stream
 * socket. take_lock tells whether this process or another holds the lock, listen and accept serve
 * the socket, and connect reaches it from the other side. Both ends then hold a Channel that owns
 * its descriptor and polls before each transfer. receive reads up to the end of the stream, so the
 * sender has to call end_sending, or the receiver waits out its full step.
 */
#include "platform/instance_channel.h"

#include "platform/linux/syscall_error.h"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::instance {

using linux_impl::syscall_error;

namespace {

bool make_address(const std::filesystem::path& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must be shorter than the field, so that at least one of the zero bytes set above
    // remains as its end. With Linux's 108-byte sun_path, 107 bytes fit and 108 do not.
    if (path.native().size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.native().size());
    return true;
}

bool wait_for(int fd, short events, std::chrono::milliseconds step)
{
    pollfd p { fd, events, 0 };
    int r;
    do
        r = ::poll(&p, 1, static_cast<int>(step.count()));
    while (r < 0 && errno == EINTR);
    // A hang-up or socket error also makes poll return 1, and the send or recv that follows then
    // reports it. Only a time-out or a failed poll gives false.
    return r > 0;
}

}

base::Result<Lock> take_lock(const std::filesystem::path& path)
{
    Fd lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock)
        return syscall_error("open");
    // The lock belongs to this one opening of the file, so a second take_lock on the same path
    // within this process also gets HeldByAnother.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return Lock::HeldByAnother;
        return syscall_error("flock");
    }
    // The lock stays held until the process ends: its descriptor is never closed.
    (void)lock.release();
    return Lock::Taken;
}

bool socket_path_fits(const std::filesystem::path& path)
{
    sockaddr_un addr;
    return make_address(path, addr);
}

// The step limits each wait, not the whole transfer. If 4 of 10 bytes are accepted, the other 6 go
// in the next round; a false result can therefore follow a partly sent message.
bool Channel::send_all(std::string_view bytes, std::chrono::milliseconds step)
{
    while (!bytes.empty() && wait_for(m_fd.get(), POLLOUT, step)) {
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which by
        // default ends the process.
        ssize_t n = ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return bytes.empty();
}

void Channel::end_sending() { ::shutdown(m_fd.get(), SHUT_WR); }

std::string Channel::receive(std::size_t limit, std::chrono::milliseconds step)
{
    std::string message;
    char buffer[4096];
    // The limit is tested before each read, so the result can pass it by up to 4096 bytes. A size
    // above the limit tells the caller that the message was too long. A time-out and a normal end
    // both just return what has arrived.
    while (message.size() <= limit && wait_for(m_fd.get(), POLLIN, step)) {
        ssize_t n = ::recv(m_fd.get(), buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        message.append(buffer, static_cast<std::size_t>(n));
    }
    return message;
}

bool Channel::peer_is_same_user() const
{
    ucred peer {};
    socklen_t len = sizeof peer;
    // The kernel recorded these credentials when the connection was made. A failed query counts as
    // a different user.
    return ::getsockopt(m_fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
}

base::Result<Channel> connect(const std::filesystem::path& path)
{
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return syscall_error("socket");
    sockaddr_un addr;
    if (!make_address(path, addr))
        return syscall_error("connect", ENAMETOOLONG);
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return syscall_error("connect");
    return Channel(std::move(fd));
}

base::Result<Channel> Listener::accept()
{
    for (;;) {
        int fd = ::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            return Channel(Fd(fd));
        // A signal or a client that gave up before being accepted says nothing about the listener
        // itself, so the wait goes on.
        if (errno != EINTR && errno != ECONNABORTED)
            return syscall_error("accept4");
    }
}

// bind refuses a path that exists, so a leftover socket file is unlinked first. This also takes
// the name away from a listener still using it, so the caller needs to know beforehand, for
// example from take_lock, that there is none.
base::Result<Listener> listen(const std::filesystem::path& path)
{
    sockaddr_un addr;
    if (!make_address(path, addr))
        return syscall_error("bind", ENAMETOOLONG);
    ::unlink(path.c_str());
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return syscall_error("socket");
    // Only this user may connect: the socket is made with no rights for anyone else.
    mode_t old_mask = ::umask(0077);
    bool bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // The umask applies to the whole process, so it is put back right after bind, also on failure;
    // errno is saved first for the message.
    int bind_error = errno;
    ::umask(old_mask);
    if (!bound)
        return syscall_error("bind", bind_error);
    if (::listen(fd.get(), 8) != 0)
        return syscall_error("listen");
    return Listener(std::move(fd));
}

}
