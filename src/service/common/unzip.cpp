#include "service/common/unzip.h"

#include "base/utf8.h"
#include "formats/zip/archive.h"
#include "formats/zip/extract.h"
#include "formats/zip/source.h"
#include "platform/file_io.h"

#include <cstdint>
#include <filesystem>
#include <optional>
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
// 256 MiB of zeros fit in 2.5 KB), and portable packages are extracted without asking: an archive
// whose entries together need more than the target's free space is refused before anything is
// written. The reader never yields more than an entry declares, so the declared sizes are a bound.
base::Result<void> check_room(const zip::Archive& archive, const std::string& output)
{
    std::uint64_t needed = 0;
    for (std::size_t i = 0; i < archive.entry_count(); ++i) {
        const auto& entry = archive.entry(i);
        if (entry.is_directory())
            continue;
        needed = entry.uncompressed_size > UINT64_MAX - needed ? UINT64_MAX : needed + entry.uncompressed_size;
    }
    auto free = TRY(platform::file_io::free_space(output));
    if (needed > free)
        return base::err("zip: the archive's entries hold " + std::to_string(needed) + " bytes in all, more than the "
            + std::to_string(free) + " bytes free in " + output);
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
    TRY(zip::extract_all(archive, output, zip::FileModes::Default));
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
