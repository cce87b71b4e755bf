/*
 * Copies a task's fields into a plain report and renders that as JSON or as debug text. The
 * rendering works on the copy alone, so it holds none of the task's locks.
 */
#include "winget/download_status.h"

#include <nlohmann/json.hpp>

namespace winget::download {

namespace {

// Escapes only quotes and backslashes: a"b becomes "a\"b", while line breaks and other control
// characters pass through unchanged.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}

DownloadStatus status_of(const std::string& id, const DownloadTask& task)
{
    DownloadStatus status;
    status.id = id;
    status.name = task.name();
    status.version = task.version();
    // Progress and failure text are read under separate locks, so the two may come from slightly
    // different moments.
    status.progress = task.progress();
    status.fail_reason = task.fail_reason();
    status.path = task.path();
    status.type_file = task.type_file();
    return status;
}

base::Result<std::string> to_json(const DownloadStatus& status)
{
    // The ordered variant keeps keys in insertion order; the default json type would sort them by
    // name.
    nlohmann::ordered_json json;
    json["id"] = status.id;
    json["name"] = status.name;
    json["version"] = status.version;
    json["progress"] = nlohmann::ordered_json::array({ status.progress.first, status.progress.second });
    json["fail_reason"] = status.fail_reason;
    json["path"] = status.path;
    json["type_file"] = status.type_file;
    // dump throws on text that is not valid UTF-8.
    try {
        return json.dump();
    } catch (const std::exception& e) {
        return base::err(e.what());
    }
}

std::string debug_form(const std::optional<DownloadStatus>& status)
{
    if (!status)
        return "None";
    const auto& s = *status;
    return "Some(DownloadStatus { id: " + quoted(s.id) + ", name: " + quoted(s.name) + ", version: " + quoted(s.version)
        + ", progress: (" + std::to_string(s.progress.first) + ", " + std::to_string(s.progress.second)
        + "), fail_reason: " + quoted(s.fail_reason) + ", path: " + quoted(s.path)
        + ", type_file: " + quoted(s.type_file) + " })";
}

}
