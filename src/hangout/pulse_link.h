#pragma once
// A connection to the sound server driven by our own main loop on the calling thread, so a caller
// can wait for an answer with a deadline and a stop flag. Private to the hangout area.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>

namespace sonvela::hangout {

class PulseLink {
public:
    enum class Connect { Ready, Failed, TimedOut, Stopped };

    explicit PulseLink(const char* clientName);
    ~PulseLink();
    PulseLink(const PulseLink&) = delete;
    PulseLink& operator=(const PulseLink&) = delete;

    /// Connects to the default server (never spawning one) and waits until it is ready.
    Connect connect(std::chrono::milliseconds limit, const std::atomic<bool>* stop = nullptr);
    /// Runs the loop until the operation is done (true), or the deadline, a stop or a broken
    /// connection (false). Takes the operation's reference.
    bool wait(pa_operation* op, std::chrono::milliseconds limit, const std::atomic<bool>* stop = nullptr);
    /// One pass of the loop, waiting at most that long for something to happen.
    void iterate(std::chrono::milliseconds limit);
    bool ready() const;
    /// The server's last error code.
    int error() const;

    pa_mainloop* loop() const { return m_loop; }
    pa_context* context() const { return m_context; }

private:
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

} // namespace sonvela::hangout
