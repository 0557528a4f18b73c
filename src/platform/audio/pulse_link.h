#pragma once
// The one connection to a PulseAudio server that the program makes: a main loop of our own, driven
// by the thread that uses it, so that every wait for the server has a deadline and a stop flag. A
// server that is stopped, or too busy to answer, holds a caller for no longer than it asked. The
// device layer's streams, program sound and the program list all speak to the server through it.

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace sonvela::audio {

class PulseLink {
public:
    enum class Connect { Ready, Failed, TimedOut, Stopped };

    /// `role`, when given, is the media role the server files every stream of the link under.
    explicit PulseLink(const char* clientName, const char* role = nullptr);
    ~PulseLink();
    PulseLink(const PulseLink&) = delete;
    PulseLink& operator=(const PulseLink&) = delete;

    /// Connects to the default server (never spawning one) and waits until it is ready.
    Connect connect(std::chrono::milliseconds limit, const std::atomic<bool>* stop = nullptr);
    /// Runs the loop until the operation is done (true), or the deadline, a stop or a broken
    /// connection (false). Takes the operation's reference.
    bool wait(pa_operation* op, std::chrono::milliseconds limit, const std::atomic<bool>* stop = nullptr);
    /// Runs the loop until `done` holds (true), or the deadline, a stop or a broken connection.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit,
                 const std::atomic<bool>* stop = nullptr);
    /// One pass of the loop, waiting at most that long for something to happen.
    void iterate(std::chrono::milliseconds limit);
    /// Ends the wait of a pass under way; from any thread.
    void wakeup();
    bool ready() const;
    /// The server's last error code.
    int error() const;

    pa_mainloop* loop() const { return m_loop; }
    pa_context* context() const { return m_context; }

private:
    pa_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
};

} // namespace sonvela::audio
