// The zip reader on arbitrary bytes, the three ways the program reads archives: entries decoded in
// place from memory (the carried archive), the same archive read through offsets as a file is, and
// extraction of a downloaded archive file into a folder. None may crash or hang, an entry may never
// hand out more than it declares, the first two must agree byte for byte and error for error, and
// extraction may create nothing outside its folder and succeeds only when every file entry decodes.
#include "formats/zip/archive.h"
#include "formats/zip/extract.h"
#include "offset_source.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Decoding stops after this many bytes of one input, so a small archive that unpacks to gigabytes
// costs no more than a normal one. Extraction runs only below it (the reader refuses more than an
// entry declares, so the declared sizes bound what it writes).
constexpr std::uint64_t k_output_budget = 1 << 19;
constexpr std::size_t k_max_extracted_entries = 64;
// Longer names could nest folders beyond PATH_MAX, which the reader handles (it walks one level at
// a time) but the checks here, which use whole paths, would not.
constexpr std::size_t k_max_extracted_name = 1024;

// What reading one entry gave: its bytes (up to the budget), and how it ended.
struct Outcome {
    std::vector<std::uint8_t> bytes;
    bool complete = false; // ended properly, size and CRC-32 checked
    std::string error;     // empty unless it failed
    bool operator==(const Outcome&) const = default;
};

Outcome read_entry(const zip::Archive& archive, std::size_t index, std::uint64_t& budget)
{
    Outcome outcome;
    auto reader = archive.open_entry(index);
    if (!reader.ok()) {
        outcome.error = reader.error();
        return outcome;
    }
    const std::uint64_t declared = archive.entry(index).uncompressed_size;
    // Odd piece sizes, so decoders stop and resume in the middle of what they decode.
    static constexpr std::size_t k_pieces[] = { 4096, 1, 333, 65536, 7 };
    std::uint8_t buffer[65536];
    for (std::size_t call = 0; budget > 0; ++call) {
        std::size_t piece = std::min<std::uint64_t>(k_pieces[call % std::size(k_pieces)], budget);
        auto n = reader->read(std::span(buffer, piece));
        if (!n.ok()) {
            outcome.error = n.error();
            return outcome;
        }
        if (*n > piece)
            std::abort();
        if (*n == 0) {
            if (outcome.bytes.size() != declared)
                std::abort(); // a proper end must have checked the declared size
            outcome.complete = true;
            return outcome;
        }
        outcome.bytes.insert(outcome.bytes.end(), buffer, buffer + *n);
        budget -= *n;
        if (outcome.bytes.size() > declared)
            std::abort(); // more than the entry declares
    }
    return outcome;
}

struct Listing {
    std::string error; // empty when the archive opened
    std::vector<std::string> names;
    std::vector<Outcome> entries;
    bool operator==(const Listing&) const = default;
};

Listing read_archive(std::unique_ptr<zip::ByteSource> source, std::uint64_t budget)
{
    Listing listing;
    auto archive = zip::Archive::open(std::move(source));
    if (!archive.ok()) {
        listing.error = archive.error();
        return listing;
    }
    for (std::size_t i = 0; i < archive->entry_count(); ++i) {
        listing.names.push_back(archive->entry(i).name);
        listing.entries.push_back(read_entry(*archive, i, budget));
    }
    return listing;
}

// A folder of our own for the extraction: the archive file and the output folder sit in it, and
// nothing else may ever appear there.
class Scope {
public:
    Scope()
    {
        const char* shm = "/dev/shm";
        std::string pattern = (fs::is_directory(shm) ? fs::path(shm) : fs::temp_directory_path()) / "zip_fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
    }
    ~Scope() { fs::remove_all(m_root); }
    const fs::path& root() const { return m_root; }

private:
    fs::path m_root;
};

bool only_archive_and_output(const fs::path& root)
{
    std::size_t count = 0;
    for (const auto& item : fs::directory_iterator(root)) {
        std::string name = item.path().filename();
        if (name == "archive.zip" ? !item.is_regular_file() || item.is_symlink()
                                  : name != "out" || !item.is_directory() || item.is_symlink())
            return false;
        ++count;
    }
    return count == 2;
}

bool holds_links(const fs::path& folder)
{
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_symlink())
            return true;
    return false;
}

void extract(std::span<const std::uint8_t> bytes, const Listing& read)
{
    static Scope scope;
    const fs::path file = scope.root() / "archive.zip";
    const fs::path out = scope.root() / "out";
    {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    fs::remove_all(out);
    fs::create_directory(out);

    auto source = zip::FileSource::open(file);
    if (!source.ok())
        std::abort();
    auto archive = zip::Archive::open(std::move(source).value());
    if (!archive.ok())
        std::abort(); // the same bytes opened from memory
    auto first = zip::extract_all(*archive, out, zip::FileModes::Default);
    if (!only_archive_and_output(scope.root()) || holds_links(out))
        std::abort();
    if (!first.ok())
        return;

    // Every file entry decoded (a folder entry's data is never read), and each file holds the bytes
    // of the last entry aimed at it.
    std::map<fs::path, const Outcome*> last;
    for (std::size_t i = 0; i < archive->entry_count(); ++i) {
        if (!archive->entry(i).is_directory() && !read.entries[i].complete)
            std::abort();
        auto components = zip::target_components(archive->entry(i).name);
        if (!components.ok())
            std::abort();
        fs::path target = out;
        for (const auto& component : *components)
            target /= component;
        last[target] = archive->entry(i).is_directory() ? nullptr : &read.entries[i];
    }
    for (const auto& [target, outcome] : last) {
        if (!outcome)
            continue;
        std::ifstream in(target, std::ios::binary);
        std::vector<std::uint8_t> found((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            std::abort();
        if (found != outcome->bytes)
            std::abort();
    }

    // A second pass over the files now in place, as a later start of the program makes.
    auto again = zip::extract_all(*archive, out, zip::FileModes::Programs, zip::Existing::KeepIdentical);
    if (!again.ok() || !only_archive_and_output(scope.root()) || holds_links(out))
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly `size` bytes, so that any read past the end is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    Listing in_memory = read_archive(std::make_unique<zip::MemorySource>(bytes), k_output_budget);
    Listing by_offsets = read_archive(std::make_unique<OffsetSource>(bytes), k_output_budget);
    if (in_memory != by_offsets)
        std::abort();
    if (!in_memory.error.empty() || in_memory.entries.size() > k_max_extracted_entries)
        return 0;
    for (const auto& name : in_memory.names)
        if (name.size() > k_max_extracted_name)
            return 0;
    std::uint64_t produced = 0;
    for (const auto& entry : in_memory.entries) {
        if (!entry.complete && entry.error.empty())
            return 0; // the budget ran out: too large to extract here
        produced += entry.bytes.size();
    }
    if (produced < k_output_budget)
        extract(bytes, in_memory);
    return 0;
}
