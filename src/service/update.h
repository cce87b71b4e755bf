// service::update: the self-update commands.
//
// Thread-safety: both commands may run on any thread, also at the same time; each call fetches
// the version file anew and keeps no state. Both block the caller for their transfers.
#pragma once

#include "base/result.h"
#include "service/update_info.h"

#include <string>

namespace service::update {

// IPC "update" (remoteUriInfo, downloadUrl, localVersion, location): true when the version file
// names a newer version and its build has been downloaded into `location`; false when it is not
// newer. The build is written to "<location>.download" and renamed to `location` only once it is
// complete and was answered with a 2xx status, so `location` never holds a partial build or an
// error page. Errors: "获取版本信息失败: ...", "版本对比失败: ...", "设置下载 URL 失败: ...",
// "创建目标文件失败: ...", "下载失败: ..." (the transfer error text or "HTTP 错误 <status>").
// Both transfers keep to `limits.update`.
base::Result<bool> update(const std::string& remote_uri_info, const std::string& download_url,
    const std::string& local_version, const std::string& location, const net::Limits& limits = {});

// IPC "check_sha256" (info, updateLocation): whether the file's SHA-256 equals the version file's
// sha256 (ASCII letters compared without case). Errors: "获取版本信息失败: ...",
// "无法打开文件: ...", "读取文件失败: ...".
base::Result<bool> check_sha256(const std::string& info, const std::string& update_location,
    const net::Limits& limits = {});

}
