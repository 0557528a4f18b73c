#pragma once
// A gate a worker's request waits at until the test opens it. It opens by itself when the test ends,
// so a failed assertion never leaves a worker waiting out its limit.

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

namespace sonvela::test {

class WorkerGate {
public:
    WorkerGate() : m_opened(m_open.get_future().share()) {}
    ~WorkerGate() { open(); }
    WorkerGate(const WorkerGate&) = delete;
    WorkerGate& operator=(const WorkerGate&) = delete;

    /// On the worker: marks the gate reached, then waits until it opens, at most `limit`.
    void hold(std::chrono::seconds limit = std::chrono::seconds(10)) {
        auto opened = m_opened;
        m_reached = true;
        opened.wait_for(limit);
    }
    bool reached() const { return m_reached; }
    void open() {
        std::call_once(m_once, [this] { m_open.set_value(); });
    }

private:
    std::promise<void> m_open;
    std::shared_future<void> m_opened;
    std::atomic<bool> m_reached{false};
    std::once_flag m_once;
};

} // namespace sonvela::test
