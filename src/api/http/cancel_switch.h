#pragma once
// Ends an exchange from another thread at once, even one stalled on a server that never answers:
// a stop must not wait for a time-out or for the transport's next progress poll.

#include <functional>
#include <list>
#include <mutex>

namespace sonvela::http {

/// Thrown once, by anyone; every exchange that carries it ends with "cancelled".
class CancelSwitch {
public:
    /// Callable from any thread; later exchanges that carry the switch end at once too.
    void cancel();
    bool cancelled() const;

    /// While it lives, a throw of the switch calls its wake (on the throwing thread).
    class Watch {
    public:
        Watch(CancelSwitch& owner, std::function<void()> wake);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        CancelSwitch& m_owner;
        std::list<std::function<void()>>::iterator m_at;
    };

private:
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::list<std::function<void()>> m_wakes;
};

} // namespace sonvela::http
