// The one owned file descriptor type of the program: closed when it goes out of scope.
//
// Only src/platform looks inside it (get, release); everywhere else a descriptor is opened, used and
// closed through the functions of platform/file_io.h. Thread-safety: an Fd is a plain value; using
// one from two threads at once needs the caller's own lock, as any value does.
#pragma once

#include <utility>

namespace platform {

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    explicit operator bool() const { return m_fd >= 0; }

    // For the platform implementations only: the system's descriptor.
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes the descriptor held (errors ignored: use file_io::close to see them) and takes `fd`.
    void reset(int fd = -1);

private:
    int m_fd = -1;
};

}
