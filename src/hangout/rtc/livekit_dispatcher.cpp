/*
 * Jobs pass through a locked queue to one loop, which runs them in order until end() sets the stop
 * flag.
 */
#include "hangout/rtc/livekit_dispatcher.h"

#include <spdlog/spdlog.h>

namespace sonvela::rtc::livekit {

void Dispatcher::begin() {
    // The thread's own share keeps this object alive until run() returns, even after a detach.
    m_thread = NamedThread("livekit-events", [self = shared_from_this()] { self->run(); });
}

void Dispatcher::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_jobs.push_back(std::move(job));
    }
    m_ready.notify_one();
}

void Dispatcher::end() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_one();
    // A job may itself call end(), and a thread can't join itself.
    if (m_thread.id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void Dispatcher::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping)
            return;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Unlocked, so the job can call post() or end() without deadlock.
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            spdlog::warn("hangout: a LiveKit event couldn't be handled: {}", e.what());
        } catch (...) {
            spdlog::warn("hangout: a LiveKit event couldn't be handled");
        }
        // Frees the job's captures before relocking, as their destructors may call back in here.
        job = nullptr;
        lock.lock();
    }
}

} // namespace sonvela::rtc::livekit
