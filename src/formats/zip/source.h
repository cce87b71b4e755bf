// Where a zip archive's bytes come from: a span in memory (the archive compiled into the program)
// or a file read piece by piece at given offsets, never loaded whole.
//
// Thread-safety: a source may be read from several threads at once (reads carry their own offset),
// but the archive readers built on it are single-threaded.
#pragma once

#include "base/os_error.h"

#include "base/result.h"
#include "platform/fd.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace zip {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t size() const = 0;

    // Fills `dst` with the bytes at `offset`. Error when the range reaches past the end (a text
    // about a damaged archive) or when the system fails the read (its message).
    [[nodiscard]] virtual base::Result<void> read_exact(std::uint64_t offset, std::span<std::uint8_t> dst) const = 0;

    // The whole content when it already lies in memory, so readers can decode it in place.
    virtual std::optional<std::span<const std::uint8_t>> memory() const { return std::nullopt; }
};

// Bytes that outlive the source (read-only data of the program, or a buffer owned by the caller).
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }

    std::uint64_t size() const override { return m_bytes.size(); }
    base::Result<void> read_exact(std::uint64_t offset, std::span<std::uint8_t> dst) const override;
    std::optional<std::span<const std::uint8_t>> memory() const override { return m_bytes; }

private:
    std::span<const std::uint8_t> m_bytes;
};

// A regular file opened for reading; its size is taken once at opening.
class FileSource final : public ByteSource {
public:
    // Error: the system's message when the file cannot be opened, or "Is a directory"-style
    // texts for anything that is not a regular file.
    [[nodiscard]] static base::Result<std::unique_ptr<FileSource>> open(const std::filesystem::path&);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return m_size; }
    base::Result<void> read_exact(std::uint64_t offset, std::span<std::uint8_t> dst) const override;

private:
    FileSource(platform::Fd fd, std::uint64_t size)
        : m_fd(std::move(fd))
        , m_size(size)
    {
    }
    platform::Fd m_fd;
    std::uint64_t m_size;
};

using base::os_error_text;

}
