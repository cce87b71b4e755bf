// winget::download: DownloadStatus, the progress report that get_progress answers.
#pragma once

#include "base/result.h"
#include "winget/download_task.h"

#include <optional>
#include <string>

namespace winget::download {

struct DownloadStatus {
    std::string id;
    std::string name;
    std::string version;
    Progress progress { 0, 0 };
    std::string fail_reason;
    std::string path;
    std::string type_file;
};

// The report of `task` under the id that was asked for. Takes the task's two locks one after the
// other.
DownloadStatus status_of(const std::string& id, const DownloadTask& task);

// Compact JSON, keys in field order, progress as [done,total]. Error: the JSON writer's text (for
// instance for a text that is not valid UTF-8).
base::Result<std::string> to_json(const DownloadStatus&);

// The form printed to standard output: `Some(DownloadStatus { id: "x", ..., progress: (1, 2), ... })`
// or `None`.
std::string debug_form(const std::optional<DownloadStatus>&);

}
