// Taking a plug-in command's arguments out of its IPC payload. A missing or mistyped argument
// gives "invalid args `<key>` for command `<namespace>|<command>`: <what is wrong>", so the page
// learns which call and which key were at fault; the command then does not run.
//
// Thread-safety: an object belongs to one call; the values it answers are copies.
#pragma once

#include "base/result.h"
#include "framework/invoke.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace framework {

class PluginArgs {
public:
    // `command` is the full key, e.g. "plugin:sql|execute".
    PluginArgs(std::string command, const Payload& payload);

    base::Result<std::string> text(const char* key) const;
    base::Result<std::optional<std::string>> optional_text(const char* key) const;
    // A text that names a file or folder: one holding a NUL is refused ("nul byte found in provided
    // data", as the program's own commands say), since the system would read the name only up to
    // the NUL and act on another file.
    base::Result<std::string> path(const char* key) const;
    base::Result<std::optional<std::string>> optional_path(const char* key) const;
    // A list of such texts.
    base::Result<std::vector<std::string>> path_list(const char* key) const;
    base::Result<std::int64_t> integer(const char* key) const;
    base::Result<std::optional<std::int64_t>> optional_integer(const char* key) const;
    // Absent or null gives `fallback`.
    base::Result<bool> boolean(const char* key, bool fallback) const;
    // Bytes given as a list of numbers from 0 to 255, or with `Bytes::TextOrList` also as a text
    // (its UTF-8 bytes). A wrong form, a number out of range, or an absent key fails with "expected a
    // list of byte values" ("expected a text or a list of byte values").
    enum class Bytes { List, TextOrList };
    base::Result<std::string> bytes(const char* key, Bytes form) const;
    // The same with absent or null giving nothing; `alias` is an older name for `key`, read when
    // `key` is absent, and a failure names `key` either way.
    base::Result<std::optional<std::string>> optional_bytes(const char* key, Bytes form,
        const char* alias = nullptr) const;
    // The raw value (null when absent).
    nlohmann::json value(const char* key) const;
    // The whole object of arguments (null when the payload is no object).
    nlohmann::json arguments() const { return m_object ? *m_object : nlohmann::json(); }
    bool has(const char* key) const;

    base::Error fail(const char* key, const std::string& what) const;

private:
    const nlohmann::json* find(const char* key) const;

    std::string m_command;
    const nlohmann::json* m_object = nullptr;
    bool m_bytes = false;
};

}
