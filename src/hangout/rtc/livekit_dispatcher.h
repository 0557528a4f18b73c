#pragma once
// A queue of jobs and the one thread, `livekit-events`, that runs them in order. Kept apart from
// the client, so the client may go on any thread, the dispatcher's own included: there the thread
// is let go and ends by itself once the job that let it go returns.

#include "core/named_thread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace sonvela::rtc::livekit {

class Dispatcher : public std::enable_shared_from_this<Dispatcher> {
public:
    /// Starts the thread; once, right after construction.
    void begin();
    /// Queues a job; nothing once ended. A job that throws is logged and dropped.
    void post(std::function<void()> job);
    /// Ends the thread: jobs not yet begun are dropped, the one running is waited for.
    void end();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    NamedThread m_thread;
};

} // namespace sonvela::rtc::livekit
