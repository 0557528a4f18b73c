#pragma once
// Every thread of ours starts here: it carries a name (shown by `top -H` and debuggers) and is
// joined by whoever holds it, so no thread outlives the object that owns what it touches.

#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace sonvela {

/// Names the calling thread; the system keeps the first 15 bytes.
void setCurrentThreadName(const std::string& name);

/// A named thread that asks its body to stop and joins it when it goes. A body may take a
/// std::stop_token to hear that request; one without it must be ended by its owner before.
class NamedThread {
public:
    NamedThread() = default;
    template <typename Body>
    NamedThread(std::string name, Body body)
        : m_thread([name = std::move(name), body = std::move(body)](std::stop_token stop) mutable {
              setCurrentThreadName(name);
              if constexpr (std::is_invocable_v<Body&, std::stop_token>)
                  body(std::move(stop));
              else
                  body();
          }) {}
    NamedThread(NamedThread&&) noexcept = default;
    /// Stops and joins the thread held before, then takes the other one.
    NamedThread& operator=(NamedThread&&) noexcept = default;
    NamedThread(const NamedThread&) = delete;
    NamedThread& operator=(const NamedThread&) = delete;
    ~NamedThread() = default;

    bool joinable() const { return m_thread.joinable(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    void requestStop() { m_thread.request_stop(); }
    std::thread::id id() const { return m_thread.get_id(); }
    /// Lets the thread run on unowned: for the exit watchdog, which must outlive every owner, and
    /// for a worker stuck in a system call at exit (a keyring, a report upload) that holds its own
    /// share of what it touches.
    void detach() { m_thread.detach(); }

private:
    std::jthread m_thread;
};

} // namespace sonvela
