/*
 * Fills one record about an installed program from two independent searches. The display name is
 * matched against the uninstall entries, while shortcut files are gathered from two folder trees,
 * filtered and sorted by age, and opened newest first until one target's product version agrees
 * with the wanted one. That target becomes the install path; the matched entry's icon or location
 * serves only when the shortcuts give none. The overload without sources binds the real machine
 * and calls the other one, so both follow the same path.
 */
#include "utils/common/install_info.h"

#include "base/ascii.h"
#include "platform/file_io.h"
#include "utils/ink.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace utils::common {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// 1601-01-01 to 1970-01-01 in 100 ns intervals.
constexpr FileTime unix_epoch_as_file_time = 116444736000000000LL;
// One second holds 10,000,000 intervals, so 1800 * 10,000,000 gives this value.
constexpr FileTime age_limit = 18'000'000'000LL; // 1800 seconds
using Intervals = duration<std::int64_t, std::ratio<1, 10'000'000>>;

// Only the text after the last dot counts: "Tool.LNK" passes, "tool.lnk.bak" does not.
bool has_lnk_extension(const fs::path& path)
{
    auto name = path.filename().string();
    auto dot = name.rfind('.');
    // No dot, or only a leading one (".lnk"), means no extension.
    if (dot == std::string::npos || dot == 0)
        return false;
    return base::ascii::equal_ignoring_case(std::string_view(name).substr(dot + 1), "lnk");
}

// The name is tested first, so files with another extension cost no status call. A file whose
// status cannot be read is skipped without a report.
void consider(const fs::path& path, std::vector<ShortcutCandidate>& out)
{
    if (!has_lnk_extension(path))
        return;
    auto status = platform::file_io::status(path);
    if (!status.ok() || !status->is_regular())
        return;
    out.push_back({ path, to_file_time(status->modified) });
}

// Depth first, a folder's entries in listing order, each folder's whole contents before its later
// siblings. The root is followed when it is a link; links below it are not entered, so the walk
// cannot loop. Unreadable entries are skipped.
void walk(const fs::path& root, std::vector<ShortcutCandidate>& out)
{
    namespace io = platform::file_io;
    // One level of the walk. The listing is taken once on entry, and `next` marks the first entry
    // not yet handled, so the walk resumes there when a subfolder is finished.
    struct Folder {
        fs::path path;
        std::vector<io::FolderEntry> entries;
        std::size_t next = 0;
    };
    std::vector<Folder> stack;
    // A folder that cannot be listed pushes nothing, and the loop simply goes on with its parent.
    auto enter = [&stack](const fs::path& folder) {
        if (auto listed = io::list_folder(folder); listed.ok())
            stack.push_back({ folder, std::move(*listed) });
    };
    enter(root);
    while (!stack.empty()) {
        auto& folder = stack.back();
        if (folder.next == folder.entries.size()) {
            stack.pop_back();
            continue;
        }
        // `next` moves on before any descent; otherwise the same subfolder would be entered again
        // on return.
        const auto& entry = folder.entries[folder.next++];
        // Built as a value of its own because `enter` may grow the stack and leave `folder` and
        // `entry` dangling. Neither may be used after that call.
        fs::path path = folder.path / entry.name;
        if (entry.link_kind == io::FileKind::Directory)
            enter(path);
        else
            consider(path, out);
    }
}

}

nlohmann::ordered_json to_json(const InstallInfo& info)
{
    // The ordered variant keeps insertion order, so the order of these assignments is the order of
    // the keys in the output.
    nlohmann::ordered_json j;
    j["name"] = info.name;
    j["id"] = info.id;
    j["version"] = info.version;
    j["install_path"] = info.install_path;
    j["install_location"] = info.install_location;
    j["uninstall_string"] = info.uninstall_string;
    return j;
}

FileTime to_file_time(fs::file_time_type t)
{
    // `floor` rounds towards the past on both sides of 1970, where a plain cast would round
    // towards zero: 150 ns before 1970 becomes -2 intervals, not -1.
    auto since_unix = floor<Intervals>(file_clock::to_sys(t).time_since_epoch());
    return since_unix.count() + unix_epoch_as_file_time;
}

fs::file_time_type from_file_time(FileTime t)
{
    // Reverses the offset of to_file_time: 116444736010000000 is 10,000,000 intervals past the
    // Unix epoch, which is 1970-01-01 00:00:01.
    sys_time<Intervals> sys { Intervals(t - unix_epoch_as_file_time) };
    return file_clock::from_sys(sys);
}

FileTime file_time_now()
{
    // Uses the same rounding and offset as to_file_time, so the two results can be subtracted from
    // each other.
    return floor<Intervals>(system_clock::now().time_since_epoch()).count() + unix_epoch_as_file_time;
}

UninstallEntry find_uninstall_entry(const platform::UninstallEntries& entries, std::string_view name)
{
    // An empty name would match the first entry without a display name, which is unrelated to
    // the program asked about.
    if (name.empty())
        return {};
    // The first match ends the search, even if a later entry of the same name holds fuller values.
    for (std::size_t root = 0; root < entries.root_count(); ++root) {
        for (const auto& entry : entries.entry_names(root)) {
            auto display_name = entries.value(root, entry, "DisplayName");
            if (!base::ascii::equal_ignoring_case(display_name, name))
                continue;
            // The name handed back is the entry's own spelling, which may differ from `name` in
            // letter case.
            return UninstallEntry {
                std::move(display_name),
                entries.value(root, entry, "DisplayIcon"),
                entries.value(root, entry, "InstallLocation"),
                entries.value(root, entry, "UninstallString"),
            };
        }
    }
    return {};
}

std::vector<ShortcutCandidate> collect_recent_shortcuts(
    const std::function<std::optional<std::string>(const char*)>& environment)
{
    std::vector<ShortcutCandidate> out;
    // The order matters later: recent_newest_first keeps equal times in their original order, so a
    // shortcut under ProgramData comes before an equally old one under APPDATA.
    for (const char* variable : { "ProgramData", "APPDATA" }) {
        auto base = environment(variable);
        // An empty base would turn the path below into a relative one, and the walk would start
        // from the working folder.
        if (!base || base->empty())
            continue;
        walk(fs::path(*base) / "Microsoft" / "Windows" / "Start Menu" / "Programs", out);
    }
    return out;
}

std::vector<ShortcutCandidate> recent_newest_first(std::vector<ShortcutCandidate> candidates, FileTime now)
{
    std::erase_if(candidates, [now](const ShortcutCandidate& c) {
        // Differences that do not fit are surely out of range.
        FileTime age = 0;
        // The builtin is used because plain signed subtraction has no defined result on overflow,
        // for instance with a very negative `time`.
        if (__builtin_sub_overflow(now, c.time, &age))
            return true;
        // With `now` at 20,000,000,000, a time of 2,000,000,000 has exactly the limit's age and
        // stays, 1,999,999,999 is dropped, and 20,000,000,001 is dropped as lying in the future.
        return age < 0 || age > age_limit;
    });
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const ShortcutCandidate& a, const ShortcutCandidate& b) { return a.time > b.time; });
    return candidates;
}

bool version_agrees(std::string_view product, std::string_view version)
{
    // Compare as many dot-separated parts of the product version as the expected version has, and
    // let anything around the number stand: "11.2.0.0" agrees with "1.2", "v10.0.1" with "10.0",
    // "7.4.2 SHA: 9f3c1e" with "7.4.2".
    const auto parts = static_cast<std::size_t>(std::count(version.begin(), version.end(), '.')) + 1;
    std::size_t end = 0;
    for (std::size_t seen = 0; seen < parts && end != std::string_view::npos; ++seen)
        end = product.find('.', seen == 0 ? 0 : end + 1);
    // An empty `version` is found at position 0 of any text, so it agrees even with an empty
    // product version.
    return product.substr(0, end).find(version) != std::string_view::npos;
}

std::string fallback_install_path(const UninstallEntry& entry)
{
    // The lower-cased copy serves the test only; the path returned keeps its letter case.
    // "C:\App\a.exe,0" gives "C:\App\a.exe", and without a comma the whole text is kept.
    const std::string lower = base::ascii::to_lower(entry.display_icon);
    if (lower.find("exe") != std::string::npos)
        return entry.display_icon.substr(0, entry.display_icon.find(','));
    return entry.install_location;
}

InstallInfo find_install_info(const std::string& id, const std::string& name, const std::string& version,
    const InstallLookupSources& sources)
{
    // Stays all empty when there is no entry source or no match, so the name and uninstall fields
    // of the answer are then empty too. `id` and `version` are passed through as given.
    UninstallEntry entry;
    if (sources.entries)
        entry = find_uninstall_entry(*sources.entries, name);

    std::vector<ShortcutCandidate> candidates;
    if (sources.environment)
        candidates = recent_newest_first(collect_recent_shortcuts(sources.environment),
            sources.now ? sources.now() : file_time_now());

    std::string install_path;
    for (const auto& candidate : candidates) {
        auto target = ink::read_shortcut_target(candidate.path);
        // An unreadable target leaves `product` empty, which every non-empty `version` rejects, so
        // the search moves on to the next older shortcut.
        auto product = target.empty() ? std::string {} : ink::read_product_version(target);
        if (!version_agrees(product, version))
            continue;
        install_path = std::move(target);
        break;
    }
    // Has to run before the return below, which moves the fields out of `entry`.
    if (install_path.empty())
        install_path = fallback_install_path(entry);

    return InstallInfo {
        std::move(entry.display_name),
        id,
        version,
        std::move(install_path),
        std::move(entry.install_location),
        std::move(entry.uninstall_string),
    };
}

InstallInfo find_install_info(const std::string& id, const std::string& name, const std::string& version)
{
    // `sources` holds only a raw pointer to these entries, so this owner must stay alive until the
    // lookup has returned.
    auto entries = platform::system_uninstall_entries();
    InstallLookupSources sources {
        entries.get(),
        [](const char* variable) -> std::optional<std::string> {
            // The pointer belongs to the environment and may become invalid when a variable is
            // changed, so the value is copied into a string before it leaves this function.
            const char* value = std::getenv(variable);
            if (!value || !g_utf8_validate(value, -1, nullptr))
                return std::nullopt;
            return std::string(value);
        },
        file_time_now,
    };
    return find_install_info(id, name, version, sources);
}

}
