#include "service/common/unzip.h"

#include "base/utf8.h"
#include "formats/zip/archive.h"
#include "formats/zip/extract.h"
#include "formats/zip/source.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_set>
#include <vector>

namespace service::common {

namespace {

// The final component of `path`, read the way paths are normalised: repeated separators and "."
// components do not count. A path that ends in ".." or has no component but a root has none.
std::optional<std::string> final_file_name(const std::string& path)
{
    std::optional<std::string> last;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        std::string component = path.substr(at, end - at);
        if (!component.empty() && component != ".")
            last = component;
        at = end + 1;
    }
    if (last == "..")
        return std::nullopt;
    return last;
}

// The file name without its last "." and what follows, unless the name holds no "." or only a
// leading one.
std::string file_stem(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

// A small archive can declare gigabytes of honest, non-overlapping entries (eight bzip2 entries of
// 256 MiB of zeros fit in 2.5 KB), and portable packages are extracted without asking: an archive is
// refused before anything is written when what it needs would leave the target's disk with less
// than a reserve: of bytes, a hundredth of the disk and at least 2 MiB; of files and folders (inodes),
// a hundredth of what the disk holds and at least 64. A disk filled to its last byte or inode breaks
// every program that writes to it, this one's database and log included. The reader never yields
// more than an entry declares, so the declared sizes (each rounded up to the disk's block) are a bound;
// every entry and every folder its name implies counts as one new inode, and so does the one file
// being written under a name of its own.
constexpr std::uint64_t k_reserve_share = 100;
constexpr std::uint64_t k_reserve_floor_bytes = std::uint64_t { 2 } << 20;
constexpr std::uint64_t k_reserve_floor_inodes = 64;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

std::uint64_t rounded_up(std::uint64_t size, std::uint64_t block)
{
    if (block == 0 || size % block == 0)
        return size;
    return saturating_add(size - size % block, block);
}

// Whether `needed` of `free` leaves at least the reserve for a disk of `total`.
bool leaves_reserve(std::uint64_t needed, std::uint64_t free, std::uint64_t total, std::uint64_t floor)
{
    std::uint64_t reserve = std::max(total / k_reserve_share, floor);
    return needed <= free && free - needed >= reserve;
}

base::Result<void> check_room(const zip::Archive& archive, const std::string& output)
{
    auto disk = TRY(platform::file_io::space(output));
    std::uint64_t declared = 0;
    std::uint64_t bytes = 0;
    std::uint64_t files = 1; // the file being written, under its own name until it is complete
    std::unordered_set<std::string> folders;
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        const auto& entry = archive.entry(i);
        auto components = zip::target_components(entry.name);
        if (!entry.is_directory()) {
            declared = saturating_add(declared, entry.uncompressed_size);
            bytes = saturating_add(bytes, rounded_up(entry.uncompressed_size, disk.block_size));
            ++files;
        }
        if (!components.ok())
            continue; // refused when its turn comes
        std::size_t parents = components->size();
        if (!entry.is_directory() && parents > 0)
            --parents;
        std::string path;
        for (std::size_t c = 0; c < parents; ++c) {
            path.append((*components)[c]).push_back('/');
            folders.insert(path);
        }
    }
    if (declared > disk.free_bytes)
        return base::err("zip: the archive's entries hold " + std::to_string(declared) + " bytes in all, more than the "
            + std::to_string(disk.free_bytes) + " bytes free in " + output);
    bytes = saturating_add(bytes, folders.size() * disk.block_size);
    if (!leaves_reserve(bytes, disk.free_bytes, disk.total_bytes, k_reserve_floor_bytes))
        return base::err("zip: the archive's entries need " + std::to_string(bytes)
            + " bytes on the disk, which would leave less than its reserve of the " + std::to_string(disk.free_bytes)
            + " bytes free in " + output);
    std::uint64_t inodes = files + folders.size();
    if (disk.total_inodes > 0 && !leaves_reserve(inodes, disk.free_inodes, disk.total_inodes, k_reserve_floor_inodes))
        return base::err("zip: the archive's entries need " + std::to_string(inodes)
            + " files and folders, which would leave less than the disk's reserve of the "
            + std::to_string(disk.free_inodes) + " free in " + output);
    return {};
}

}

base::Result<std::string> extract_zip(const std::string& source, const std::string& dest)
{
    if (!platform::file_io::status(source).ok())
        return base::err("Source file does not exist");
    auto name = final_file_name(source);
    if (!name)
        return base::err("Invalid file name");
    std::string stem = base::utf8::decode_lossy(file_stem(*name));
    std::string output = dest.empty() ? stem : dest.back() == '/' ? dest + stem : dest + "/" + stem;

    TRY(platform::file_io::create_folders(output));

    auto file = TRY(zip::FileSource::open(source));
    auto archive = TRY(zip::Archive::open(std::move(file)));
    TRY(check_room(archive, output));
    // A failure half way (a damaged entry, or a disk that another writer filled meanwhile) takes
    // back every file and folder this extraction made, so the disk gets its room back and no
    // half-installed program is left behind; what was there before stays.
    zip::Created created;
    if (auto extracted = zip::extract_all(archive, output, zip::FileModes::Default, zip::Existing::Replace, &created);
        !extracted.ok()) {
        zip::remove_created(output, created);
        return extracted.release_error();
    }
    // The archive stays open until it is deleted; on Linux the removal of an open file succeeds.
    TRY(platform::file_io::remove(source));
    return base::utf8::decode_lossy(output);
}

std::string unzip(const std::string& source, const std::string& dest)
{
    auto result = extract_zip(source, dest);
    return result.ok() ? std::move(result).value() : std::string();
}

std::string unzip_file(const std::string& source, const std::string& dest)
{
    try {
        return unzip(source, dest);
    } catch (...) {
        // An extraction that ends abnormally (out of memory) answers like any other failure.
        return {};
    }
}

}
