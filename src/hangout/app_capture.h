#pragma once
// The sound one program plays, with every process it started: one monitor stream of the sound server
// per playback stream of that process tree, summed into float stereo frames at the asked rate. New
// streams of the program are caught as they appear. All work with the server runs on a capture
// thread of its own; start returns at once and the outcome is published as a state and a text.
// The owner's thread calls everything here; the sink runs on the capture thread and must not stop it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace sonvela::hangout {

inline constexpr std::chrono::milliseconds kAppOpenTimeout{5000};

class AppCapture {
public:
    enum class State { Starting = 0, Capturing = 1, Failed = 2, Ended = 3 };
    /// Interleaved stereo samples and their frame count, on the capture thread.
    using Sink = std::function<void(const float* samples, unsigned frames)>;

    /// `openTimeout`: how long the server may take to answer before the capture fails.
    explicit AppCapture(std::chrono::milliseconds openTimeout = kAppOpenTimeout);
    ~AppCapture();
    AppCapture(const AppCapture&) = delete;
    AppCapture& operator=(const AppCapture&) = delete;

    /// Ends any earlier capture, then captures the process tree of `processId` on a new thread.
    void start(uint32_t processId, uint32_t sampleRate, Sink sink);
    /// Ends the capture thread; the state stays what it was.
    void stop();
    State state() const;
    /// The failure or end text of the last failure or end ("didn't open", "stopped").
    std::string stateText() const;

    struct Shared;

private:
    std::unique_ptr<Shared> m_shared;
};

} // namespace sonvela::hangout
