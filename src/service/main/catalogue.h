// service::main: the catalogue commands (search, installed list, package details).
//
// Each body runs the carried winget (`winget_path`, the unpacked winget.exe) and answers JSON
// text or an error text. They block while winget runs (at most 20 s for a search, 15 s for the
// others), so the dispatcher runs them as tasks off the main thread. Reentrant: several may run
// at once, each with its own winget process.
#pragma once

#include "base/result.h"

#include <string>

namespace service::main {

// IPC "appstore_search" {softwareName}. Answers a JSON array of {name,id,version,source}.
// Errors: "输入不能为空或仅包含空白字符" for a blank name (winget is not run), or
// "winget appstore search failed: " followed by the runner's error text.
base::Result<std::string> appstore_search(const std::string& software_name, const std::string& winget_path);

// IPC "winget_list" {}. Answers a JSON array of {name,id,version}. Errors: the runner's error
// text unchanged.
base::Result<std::string> winget_list(const std::string& winget_path);

// IPC "appstore_detail" {softwareId}. Answers the JSON object of the package's ten details.
// Errors: the runner's error text unchanged, or winget's own message when no single package
// matched the id.
base::Result<std::string> appstore_detail(const std::string& software_id, const std::string& winget_path);

}
