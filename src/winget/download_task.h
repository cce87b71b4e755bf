// winget::download: the shared record of one download.
//
// The download table holds one DownloadTask per download id; the download's worker thread and its
// transfer callbacks report into it, and the download commands steer it only through its flags.
// The record is reference-counted (std::shared_ptr): whoever holds it keeps it alive, so a worker
// that is still finishing keeps its task after the table dropped it.
//
// Thread-safety: every member function may be called from any thread. The flags are atomic; the
// progress pair and the failure text each have their own mutex, and no function holds both.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace winget::download {

// Bytes done, bytes in total.
using Progress = std::pair<std::uint64_t, std::uint64_t>;

class DownloadTask {
public:
    DownloadTask(std::string name, std::string path, std::string version, std::string type_file);

    // The four texts never change after creation.
    const std::string& name() const { return m_name; }
    const std::string& path() const { return m_path; }
    const std::string& version() const { return m_version; }
    const std::string& type_file() const { return m_type_file; }

    bool paused() const { return m_paused.load(); }
    bool cancelled() const { return m_cancelled.load(); }
    bool completed() const { return m_completed.load(); }
    // Setting a flag wakes a worker that waits on the task.
    void set_paused(bool);
    void set_cancelled();
    void set_completed();

    Progress progress() const;
    void set_progress(std::uint64_t done, std::uint64_t total);

    std::string fail_reason() const;
    void set_fail_reason(std::string);

    // Whether a worker thread still runs for this task. A task built for a file that is already
    // complete never has one. start_download marks the task before it starts the thread and the
    // worker clears the mark as its very last step, after it has closed the file.
    bool worker_running() const;
    void set_worker_running(bool);

    // The worker creates the task's file and the cancel command deletes it, on different threads.
    // Both run under one mutex, so a cancel either deletes a file that is already there or comes
    // before the worker looks at the flag: the worker never creates the file after the cancel.
    // cancel_with runs `remove` and then sets the cancelled flag; create_unless_cancelled runs
    // `create` unless the flag is set and tells whether it ran.
    template<typename Fn>
    void cancel_with(Fn&& remove)
    {
        std::lock_guard lock(m_file_mutex);
        remove();
        set_cancelled();
    }
    template<typename Fn>
    bool create_unless_cancelled(Fn&& create)
    {
        std::lock_guard lock(m_file_mutex);
        if (cancelled())
            return false;
        create();
        return true;
    }

    // Blocks while the task is paused and not cancelled; returns at once otherwise.
    void wait_while_paused() const;
    // Waits at most `limit` for the worker to end; true when no worker runs any more.
    bool wait_worker_stopped(std::chrono::milliseconds limit) const;

private:
    std::string m_name;
    std::string m_path;
    std::string m_version;
    std::string m_type_file;

    std::atomic<bool> m_paused { false };
    std::atomic<bool> m_cancelled { false };
    std::atomic<bool> m_completed { false };

    mutable std::mutex m_progress_mutex;
    Progress m_progress { 0, 0 };

    mutable std::mutex m_fail_mutex;
    std::string m_fail_reason;

    // Taken before m_signal_mutex, never after it.
    std::mutex m_file_mutex;

    // Guards nothing but the waits on the flags above and the worker mark.
    mutable std::mutex m_signal_mutex;
    mutable std::condition_variable m_signal;
    bool m_worker_running = false;
};

// A new task holding the four texts: flags clear, progress (0, 0), failure text empty. It is
// neither registered nor started.
std::shared_ptr<DownloadTask> new_download_task(std::string name, std::string path, std::string version,
    std::string type_file);

}
