/*
 * Workers take tasks from one queue in the order posted and sleep on a condition variable while it
 * is empty. Stopping drops what is queued but waits for tasks already running, so a long task
 * delays the destructor.
 */
#include "core/executor.h"

#include <spdlog/spdlog.h>

#include <string>

namespace sonvela {

Executor::Executor(UiPost uiPost, std::size_t threads) : m_uiPost(std::move(uiPost)) {
    m_workers.reserve(threads);
    // Started in the body, not the initialiser list, because a worker uses the mutex and condition
    // variable at once and those members are declared after `m_workers`.
    for (std::size_t i = 0; i < threads; ++i)
        m_workers.emplace_back("pool-" + std::to_string(i + 1), [this] { workerLoop(); });
}

Executor::~Executor() {
    std::deque<Task> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_tasks);
    }
    // Dropped tasks are destroyed outside the lock: their captures may post or log.
    dropped.clear();
    m_ready.notify_all();
    for (auto& worker : m_workers)
        worker.join();
}

void Executor::post(Task task) {
    {
        std::unique_lock lock(m_mutex);
        if (m_stopping) {
            lock.unlock();
            return; // task destroyed unrun
        }
        m_tasks.push_back(std::move(task));
    }
    m_ready.notify_one();
}

void Executor::postToUi(Task task) {
    m_uiPost(std::move(task));
}

void Executor::logThrown(const char* what) {
    if (what)
        spdlog::error("executor: task threw: {}", what);
    else
        spdlog::error("executor: task threw a non-standard exception");
}

void Executor::workerLoop() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // Checked before the queue, so a worker leaves even if tasks remain.
            if (m_stopping)
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // An exception leaving a thread would end the process. Work given to run() is caught
        // earlier; this covers tasks posted directly.
        try {
            task();
        } catch (const std::exception& e) {
            logThrown(e.what());
        } catch (...) {
            logThrown(nullptr);
        }
    }
}

} // namespace sonvela
