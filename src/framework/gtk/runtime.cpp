/*
 * Runs jobs on two pools of detached worker threads or on the main GLib context. A pushed job goes
 * to a waiting worker if one is free, else to a new thread, and stays queued once the pool is at
 * its limit. An exception leaving a job is logged and goes no further.
 */
#include "framework/runtime.h"

#include "base/log.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace framework::runtime {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::runtime";

void run_guarded(Job& job)
{
    try {
        job();
    } catch (const std::exception& e) {
        base::log::error(k_target, std::string("task ended with an exception: ") + e.what());
    } catch (...) {
        base::log::error(k_target, "task ended with an unknown exception");
    }
}

// A pool that keeps between `min_threads` and `max_threads` workers; workers above the minimum end
// after `idle` without work.
class Pool {
public:
    Pool(std::size_t min_threads, std::size_t max_threads, std::chrono::seconds idle)
        : m_min(min_threads)
        , m_max(max_threads)
        , m_idle(idle)
    {
    }

    void push(Job job)
    {
        std::unique_lock lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // The subtraction leaves the jobs queued earlier, each of which needs a waiting worker of
        // its own. With one worker waiting and one older job, 1 > 1 fails and a new thread is
        // started if the limit allows.
        if (m_waiting > m_jobs.size() - 1) {
            m_cv.notify_one();
            return;
        }
        if (m_threads < m_max) {
            ++m_threads;
            ++m_started;
            std::thread([this] { work(); }).detach();
        }
    }

    std::size_t started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            while (m_jobs.empty()) {
                ++m_waiting;
                bool woke = m_cv.wait_for(lock, m_idle, [this] { return !m_jobs.empty(); });
                --m_waiting;
                // Still no job after the full wait, checked under the lock, so a worker that ends
                // here leaves none behind.
                if (!woke && m_threads > m_min) {
                    --m_threads;
                    return;
                }
            }
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            run_guarded(job);
            // Destroys what the job captured while the lock is free; a destructor that pushes a
            // job would otherwise deadlock.
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_jobs;
    std::size_t m_threads = 0;
    std::size_t m_waiting = 0;
    std::size_t m_started = 0;
    const std::size_t m_min;
    const std::size_t m_max;
    const std::chrono::seconds m_idle;
};

// The pools live until the process ends; they are never destroyed, so no worker can touch a dead
// pool during exit.
Pool& task_pool()
{
    static Pool* pool = [] {
        // hardware_concurrency may return 0, which gives 4 here. With equal limits below, no
        // worker ever ends.
        std::size_t n = std::max<std::size_t>(4, std::thread::hardware_concurrency());
        return new Pool(n, n, std::chrono::seconds(3600));
    }();
    return *pool;
}

Pool& blocking_pool()
{
    static Pool* pool = new Pool(0, 512, std::chrono::seconds(10));
    return *pool;
}

// Owns the Job that post_to_main allocated; G_SOURCE_REMOVE keeps it from running again after the
// delete.
gboolean run_posted(gpointer data)
{
    Job* job = static_cast<Job*>(data);
    run_guarded(*job);
    delete job;
    return G_SOURCE_REMOVE;
}

}

void spawn(Job job) { task_pool().push(std::move(job)); }

void spawn_blocking(Job job) { blocking_pool().push(std::move(job)); }

void post_to_main(Job job) { g_main_context_invoke(nullptr, run_posted, new Job(std::move(job))); }

std::size_t started_threads_for_tests(bool blocking)
{
    return blocking ? blocking_pool().started() : task_pool().started();
}

}
