#include "lib/extract_embedded_zip.h"

#include "formats/zip/archive.h"
#include "formats/zip/extract.h"
#include "formats/zip/source.h"
#include "platform/file_io.h"

namespace lib {

base::Result<void> extract_embedded_zip(const std::filesystem::path& target, std::span<const std::uint8_t> archive)
{
    auto opened = TRY(zip::Archive::open(std::make_unique<zip::MemorySource>(archive)));
    TRY(platform::file_io::create_folders(target));
    // Files an earlier start wrote are usually right already: comparing costs a read, and a start
    // on a full disk, or beside a running winget.exe, then writes nothing.
    return zip::extract_all(opened, target, zip::FileModes::Programs, zip::Existing::KeepIdentical);
}

}
