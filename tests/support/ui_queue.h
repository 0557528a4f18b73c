#pragma once
// Stands in for the UI thread's event loop in tests without a display: tasks posted from any thread
// wait here until the test drains them on its own thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace sonvela::test {

class UiQueue {
public:
    using Task = std::function<void()>;

    /// The function to hand to an Executor as its UI post.
    std::function<void(Task)> poster() {
        return [this](Task task) { post(std::move(task)); };
    }
    void post(Task task) {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_cv.notify_all();
    }
    /// Runs every task queued so far; returns how many ran.
    int drain() {
        int ran = 0;
        for (;;) {
            Task task;
            {
                std::lock_guard lock(m_mutex);
                if (m_tasks.empty())
                    return ran;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
            ++ran;
        }
    }
    /// Drains until `done` holds or the deadline passes; true when it holds.
    template <typename Pred>
    bool runUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            drain();
            if (done())
                return true;
            std::unique_lock lock(m_mutex);
            if (!m_cv.wait_until(lock, deadline, [this] { return !m_tasks.empty(); })) {
                lock.unlock();
                drain();
                return done();
            }
        }
    }
    /// Drains and looks again every millisecond until `done` holds or the deadline passes: for a
    /// condition another thread makes true without posting anything.
    template <typename Pred>
    bool pollUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            drain();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::unique_lock lock(m_mutex);
            m_cv.wait_for(lock, std::chrono::milliseconds(1), [this] { return !m_tasks.empty(); });
        }
    }
    /// Waits, without running anything, until a task is queued; true when one is.
    bool waitPending(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [this] { return !m_tasks.empty(); });
    }
    std::size_t pending() {
        std::lock_guard lock(m_mutex);
        return m_tasks.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_tasks;
};

} // namespace sonvela::test
