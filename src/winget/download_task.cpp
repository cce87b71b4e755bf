/*
 * Holds the state that a download's worker and the threads steering it share, with the waits that
 * let one block on the other. Pause, cancel and the worker mark change under m_signal_mutex and
 * then wake every waiter, because both waits share m_signal but test different conditions.
 */
#include "winget/download_task.h"

namespace winget::download {

DownloadTask::DownloadTask(std::string name, std::string path, std::string version, std::string type_file)
    : m_name(std::move(name))
    , m_path(std::move(path))
    , m_version(std::move(version))
    , m_type_file(std::move(type_file))
{
}

void DownloadTask::set_paused(bool paused)
{
    // The store happens under the signal mutex so a waiter cannot miss the wake-up between its test
    // and its wait.
    std::lock_guard lock(m_signal_mutex);
    m_paused.store(paused);
    m_signal.notify_all();
}

void DownloadTask::set_cancelled()
{
    std::lock_guard lock(m_signal_mutex);
    m_cancelled.store(true);
    m_signal.notify_all();
}

// Neither wait tests this flag, so it needs no lock or wake-up.
void DownloadTask::set_completed() { m_completed.store(true); }

Progress DownloadTask::progress() const
{
    std::lock_guard lock(m_progress_mutex);
    return m_progress;
}

void DownloadTask::set_progress(std::uint64_t done, std::uint64_t total)
{
    // Both numbers change under one lock, so a reader never pairs a new count with an old total.
    std::lock_guard lock(m_progress_mutex);
    m_progress = { done, total };
}

std::string DownloadTask::fail_reason() const
{
    std::lock_guard lock(m_fail_mutex);
    return m_fail_reason;
}

void DownloadTask::set_fail_reason(std::string text)
{
    std::lock_guard lock(m_fail_mutex);
    m_fail_reason = std::move(text);
}

bool DownloadTask::worker_running() const
{
    std::lock_guard lock(m_signal_mutex);
    return m_worker_running;
}

void DownloadTask::set_worker_running(bool running)
{
    std::lock_guard lock(m_signal_mutex);
    m_worker_running = running;
    m_signal.notify_all();
}

void DownloadTask::wait_while_paused() const
{
    std::unique_lock lock(m_signal_mutex);
    // Cancelling ends the wait even while the task is still paused, so the caller must check
    // cancelled() before it goes on.
    m_signal.wait(lock, [this] { return !m_paused.load() || m_cancelled.load(); });
}

bool DownloadTask::wait_worker_stopped(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_signal_mutex);
    // The mark is tested before waiting, so a task without a worker returns true at once; false
    // means the limit ran out with the mark still set.
    return m_signal.wait_for(lock, limit, [this] { return !m_worker_running; });
}

std::shared_ptr<DownloadTask> new_download_task(std::string name, std::string path, std::string version,
    std::string type_file)
{
    return std::make_shared<DownloadTask>(std::move(name), std::move(path), std::move(version), std::move(type_file));
}

}
