// service::main: the download commands (appstore_download, get_progress, pause, resume, cancel,
// clear).
//
// Thread-safety: every command may run on any thread at the same time as the others; they meet
// only in MANAGER (winget::download).
#pragma once

#include "base/result.h"
#include "net/limits.h"
#include "winget/info.h"

#include <functional>
#include <string>

namespace service::main {

// The package a download is for, as the front end sends it (`softwareUri`).
struct SoftwareInfo {
    std::string id;
    std::string name;
    std::string version;
    std::string source;
};

// Reads a SoftwareInfo from JSON text: an object with the four text keys (all required, others
// skipped) or an array of four texts. Error: the reader's description of the fault.
base::Result<SoftwareInfo> parse_software_info(const std::string& json_text);

// Gives the details of a package id (normally winget's "show" report).
using AppInfoLookup = std::function<base::Result<winget::info::AppInfo>(const std::string& id)>;

// IPC "appstore_download" (softwareUri, locationDir, WingetPath): looks the package up through
// winget and starts (or, for a verified existing file, records) its download. Answers
// "已开始下载至 <locationDir>" or "文件已存在且验证通过: <path>". Errors: "解析失败: ...",
// get_app_info's error text unchanged, "无效的软件 ID", "验证文件失败: 无法打开文件: ..." or
// "验证文件失败: 读取文件失败: ...". Blocks while winget runs and while an existing file is hashed.
// The download's requests keep to `limits.transfer`.
base::Result<std::string> appstore_download(const std::string& software_uri, const std::string& location_dir,
    const std::string& winget_path, const net::Limits& limits = {});

// appstore_download with the details lookup given by the caller (tests give fixed details).
base::Result<std::string> appstore_download_with(const std::string& software_uri, const std::string& location_dir,
    const AppInfoLookup& lookup, const net::Limits& limits = {});

// IPC "get_progress" (id): the DownloadStatus JSON text. Errors: "下载管理器未初始化",
// "未找到下载任务: <id>", "序列化失败: ...".
base::Result<std::string> get_progress(const std::string& id);

// IPC "appstore_download_pause" / "appstore_download_resume" (id): sets / clears the paused flag.
// Answer null. Unknown ids and a table not yet created change nothing.
void appstore_download_pause(const std::string& id);
void appstore_download_resume(const std::string& id);

// IPC "appstore_download_cancel" (id): deletes the task's file, cancels and removes the task.
// Answer null; a failed deletion is only reported on standard error.
void appstore_download_cancel(const std::string& id);

// IPC "appstore_download_clear" (id): cancels and removes the task, keeping its file. Answer null.
void appstore_download_clear(const std::string& id);

}
