// A file system of a fixed, small size for one test: a tmpfs mounted at a folder of the test's own
// and unmounted when the test ends. Mounting needs the right to (root on the test machines); a test
// without it says why and is skipped.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace test_support {

class SmallDisk {
public:
    // `size` in the form tmpfs takes it: "1m", "2m", ...
    SmallDisk(const std::filesystem::path& at, const char* size)
        : m_path(at)
    {
        std::filesystem::create_directories(at);
        std::string options = std::string("size=") + size;
        if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            m_mounted = true;
        else
            m_why = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }

    // Writes a filler file until the file system has no room left.
    void fill() const
    {
        int fd = ::open((m_path / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) { }
        while (::write(fd, block.data(), 1) > 0) { }
        ::close(fd);
    }
    // Gives the filler's room back.
    void empty() const { std::filesystem::remove(m_path / "filler"); }

private:
    std::filesystem::path m_path;
    bool m_mounted = false;
    std::string m_why;
};

}
