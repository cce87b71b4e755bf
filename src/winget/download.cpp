/*
 * Keeps the current download task of each id in a map and runs each download on a detached thread
 * of its own. Starting an id again cancels and drops its former task and hands the new worker the
 * id's previously started task as predecessor. That link lives in m_last_worker, apart from the
 * map, so it can outlast a removal from the map. One mutex guards both, and it is not held while a
 * thread is being started.
 */
#include "winget/download.h"

#include "base/os_error.h"
#include "platform/thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace winget::download {

namespace {

// Lets manager() look up the instance without creating it.
std::atomic<DownloadManager*> g_manager { nullptr };

void print_line(const std::string& line)
{
    // Text and newline go out in a single write, so lines from several threads do not mix.
    std::string out = line + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// Holds its own copies of the texts, since the detached thread can outlive the caller's
// references.
struct WorkerJob {
    std::string path;
    std::string url;
    std::string expected_sha256;
    net::TransferLimits limits;
    std::shared_ptr<DownloadTask> task;
    std::shared_ptr<DownloadTask> predecessor;
};

// Starts the worker on a detached thread with a 2 MiB stack; the error number on failure.
int start_worker_thread(std::unique_ptr<WorkerJob> job)
{
    // Shared ownership keeps the lambda below copyable, and going through the pointer lets it move
    // `predecessor` out although its captures are const.
    std::shared_ptr<WorkerJob> shared(std::move(job));
    auto started = platform::thread::start_detached(2 * 1024 * 1024, [shared] {
        run_download(shared->path, shared->url, shared->task, shared->expected_sha256, shared->limits,
            std::move(shared->predecessor));
    });
    return started.ok() ? 0 : started.failure().code;
}

}

void DownloadManager::start_download(const std::string& id, const std::string& name, const std::string& version,
    const std::string& url, const std::string& path, const std::string& type_file, const std::string& expected_sha256,
    const net::TransferLimits& limits)
{
    // Counts the tasks before this one is registered. size() locks the mutex itself, so it is
    // called outside the locked block.
    std::size_t count = size();
    print_line("----------" + std::to_string(count));

    auto task = new_download_task(name, path, version, type_file);
    std::shared_ptr<DownloadTask> predecessor;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_tasks.find(id); it != m_tasks.end()) {
            it->second->set_cancelled();
            m_tasks.erase(it);
        }
        // The old link is read before it is overwritten; `lock` gives null when that task no
        // longer exists or there was none.
        auto& last = m_last_worker[id];
        predecessor = last.lock();
        last = task;
    }

    // Set before the thread starts, so the flag is already true when the worker first runs.
    task->set_worker_running(true);
    auto job = std::make_unique<WorkerJob>(
        WorkerJob { path, url, expected_sha256, limits, task, std::move(predecessor) });
    if (int e = start_worker_thread(std::move(job)); e != 0) {
        // The task is still registered below, so find() returns it together with the reason for
        // the failure.
        task->set_fail_reason("无法启动下载线程: " + base::os_error_message(e));
        task->set_worker_running(false);
    }

    std::lock_guard lock(m_mutex);
    auto& slot = m_tasks[id];
    if (slot)
        slot->set_cancelled(); // another call registered one for this id in the meantime
    slot = std::move(task);
}

void DownloadManager::register_task(const std::string& id, std::shared_ptr<DownloadTask> task)
{
    // Leaves m_last_worker alone, so a later start_download does not get a task registered here as
    // its predecessor.
    std::lock_guard lock(m_mutex);
    auto& slot = m_tasks[id];
    if (slot)
        slot->set_cancelled();
    slot = std::move(task);
}

std::shared_ptr<DownloadTask> DownloadManager::find(const std::string& id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_tasks.find(id);
    return it == m_tasks.end() ? nullptr : it->second;
}

std::shared_ptr<DownloadTask> DownloadManager::remove(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_tasks.find(id);
    if (it == m_tasks.end())
        return nullptr;
    // Taken out before `erase` destroys the slot; the caller receives a task that is already
    // marked cancelled.
    auto task = std::move(it->second);
    m_tasks.erase(it);
    task->set_cancelled();
    return task;
}

std::size_t DownloadManager::size() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

DownloadManager& ensure_manager()
{
    // Created once and never destroyed: detached workers may outlive every other owner.
    static DownloadManager* const instance = [] {
        // C++ runs a static initialiser once even when several threads arrive together, so just
        // one instance is stored.
        auto* created = new DownloadManager();
        g_manager.store(created);
        return created;
    }();
    return *instance;
}

// Null until ensure_manager has been called for the first time.
DownloadManager* manager() { return g_manager.load(); }

}
