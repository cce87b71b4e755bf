// winget::download: the download table (MANAGER) and the worker that transfers one installer.
//
// MANAGER maps a download id (the winget package id) to its shared DownloadTask. start_download
// replaces any task of the same id, registers a new one and starts its worker, run_download, on a
// detached thread of its own. The worker asks the address for the size, then transfers the rest
// of the file in ranged requests from the file's current length until the file is complete, the
// task is cancelled, or a transfer fails; failures are stored as the task's failure text.
//
// Guarantees beyond the plain transfer:
// - a response is only written when its status fits the request (200 for a whole file, 206 for a
//   range); a server that ignores the range restarts the file from byte 0 (twice at most, then the
//   download fails with libcurl's range error, code 33), any other status ends the download with
//   "HTTP 错误 <status>", so no error page is ever kept as an installer;
// - when the expected SHA-256 is known, a complete file is checked against it; a mismatch restarts
//   once from byte 0 and then fails; a full-length file that is wrong is downloaded again, and the
//   progress only reaches 100 per cent once the file has been verified;
// - a download ends either complete, with bytes done equal to a non-zero total, or with a failure
//   text: an empty answer fails with "下载失败: 服务器返回了空文件"; the progress reaches 100 per
//   cent only at that end, never while a body is still arriving;
// - nothing is written past the size the size request announced, or past a fixed cap
//   (net::TransferLimits::unknown_size_cap) when it announced none: a longer body ends the download
//   with a failure text and its surplus is dropped; an announced size above the cap is refused;
// - requests that keep ending before the file is complete (a server sending a byte per request)
//   end the download past a count that grows with the announced size (net::TransferLimits);
// - a task that leaves the table (replaced, cleared, cancelled) is cancelled, and the worker of a
//   later task of the same id waits until that task's worker has stopped before it opens the file;
// - only http and https are fetched; stalled transfers and the size request have time limits.
//
// Thread-safety: every function may be called from any thread. Lock order: the table's mutex first,
// then one task mutex; the worker never takes the table's mutex.
#pragma once

#include "net/limits.h"
#include "winget/download_task.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace winget::download {

class DownloadManager {
public:
    // Replaces the task of `id` (cancelling it), registers a new task and starts its worker on a
    // detached thread. `expected_sha256` (hexadecimal, any case; empty when unknown) is what the
    // finished file must hash to; the worker's requests keep to `limits`. Prints "----------" and
    // the table's size before the change.
    void start_download(const std::string& id, const std::string& name, const std::string& version,
        const std::string& url, const std::string& path, const std::string& type_file,
        const std::string& expected_sha256 = {}, const net::TransferLimits& limits = {});

    // Registers a task that needs no worker (a file already complete), replacing and cancelling
    // any task of the same id.
    void register_task(const std::string& id, std::shared_ptr<DownloadTask> task);

    // The task of `id`, or null.
    std::shared_ptr<DownloadTask> find(const std::string& id) const;

    // Runs `fn(task)` for the task of `id` while the table is locked; false when there is none.
    template<typename Fn>
    bool with_task(const std::string& id, Fn&& fn)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_tasks.find(id);
        if (it == m_tasks.end())
            return false;
        fn(*it->second);
        return true;
    }

    // Removes the task of `id`, setting its cancelled flag; the removed task or null.
    std::shared_ptr<DownloadTask> remove(const std::string& id);

    std::size_t size() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<DownloadTask>> m_tasks;
    // The last task whose worker was started for each id, in start order, whether or not it is
    // still in the table: a new worker waits for it, so two workers never write one file.
    std::map<std::string, std::weak_ptr<DownloadTask>> m_last_worker;
};

// MANAGER: the one table, created by the first call and never destroyed.
DownloadManager& ensure_manager();
// MANAGER if it has been created, otherwise null.
DownloadManager* manager();

// The worker: transfers `url` into the file at `path` for `task` (see the header comment), within
// `limits`. Returns when the download has ended; clears the task's worker mark as its last step.
// `predecessor`, when given, is the task of an earlier worker for the same file; the worker waits
// until it has stopped.
void run_download(const std::string& path, const std::string& url, const std::shared_ptr<DownloadTask>& task,
    const std::string& expected_sha256, const net::TransferLimits& limits,
    std::shared_ptr<DownloadTask> predecessor = nullptr);

}
