// Extracts a zip archive into a folder with the program's own reader and extraction, for
// bench/unzip.sh to time against Info-ZIP's unzip. Unlike the unzip command it leaves the archive
// in place, so the same archive can be extracted again.
//
// usage: bench_unzip_cli <archive.zip> <folder>
#include "formats/zip/archive.h"
#include "formats/zip/extract.h"
#include "formats/zip/source.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <archive.zip> <folder>\n", argv[0]);
        return 2;
    }
    auto source = zip::FileSource::open(argv[1]);
    if (!source.ok()) {
        std::fprintf(stderr, "%s\n", source.error().c_str());
        return 1;
    }
    auto archive = zip::Archive::open(std::move(source).value());
    if (!archive.ok()) {
        std::fprintf(stderr, "%s\n", archive.error().c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(argv[2], ec);
    auto result = zip::extract_all(*archive, argv[2], zip::FileModes::Default);
    if (!result.ok()) {
        std::fprintf(stderr, "%s\n", result.error().c_str());
        return 1;
    }
    return 0;
}
