// The machine's list of installed programs with their uninstall information, shaped like Windows'
// uninstall registry: a few roots searched in order, each holding named entries in enumeration
// order, each entry holding named text values (DisplayName, DisplayIcon, InstallLocation,
// UninstallString, ...).
//
// On Linux the entries are desktop entries (see linux/uninstall_entries.cpp for the mapping);
// tests implement the interface over an in-memory store.
//
// Thread-safety: a store is read-only after construction; its functions may be called from
// several threads at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class UninstallEntries {
public:
    virtual ~UninstallEntries() = default;

    // Number of roots; they are searched in index order.
    [[nodiscard]] virtual std::size_t root_count() const = 0;

    // Names of the entries under a root, in enumeration order. An unreadable root has none.
    [[nodiscard]] virtual std::vector<std::string> entry_names(std::size_t root) const = 0;

    // A value of an entry as UTF-8 text; the empty text when the entry or the value is missing
    // or is not text.
    [[nodiscard]] virtual std::string value(std::size_t root, const std::string& entry,
        std::string_view name) const = 0;
};

// The machine's own store. On Linux: root 0 is the user's desktop entries
// ($XDG_DATA_HOME/applications), root 1 the system's ($XDG_DATA_DIRS/*/applications). The
// folders are listed when the store is made (make one per lookup); values are read on demand.
[[nodiscard]] std::unique_ptr<UninstallEntries> system_uninstall_entries();

}
