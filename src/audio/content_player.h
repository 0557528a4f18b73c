#pragma once
// Plays one audio stream at a time: decoded on a thread of its own, time-stretched by sonic when the
// speed is not 1, buffered three seconds ahead and played on the chosen output device, which a
// `DeviceOwner` of the stream opens, starts, pauses and closes on its own thread. No call of the
// player waits for the sound server: what comes of an ask shows in the status the UI thread polls.

#include "core/named_thread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sonvela::audio {

/// One stream player; every call comes from the user interface thread, which polls `status`.
class ContentPlayer {
public:
    enum State { Idle = 0, Loading = 1, Playing = 2, Paused = 3, Finished = 4, Failed = 5 };
    /// A snapshot of the current stream.
    struct Status {
        int state = Idle;
        double position = 0;
        double duration = 0;
        std::string error;
        /// The output went with its sound server (or the server doesn't answer): the stream waits
        /// where it was and goes on by itself once the output is back.
        bool deviceLost = false;
    };
    struct Session;

    /// How long a paused stream keeps its output open; a finished one closes it at once. Play opens
    /// it again, so an idle program keeps no output writing silence.
    static constexpr std::chrono::milliseconds kCloseIdleOutputAfter{5000};

    explicit ContentPlayer(std::chrono::milliseconds closeIdleOutputAfter = kCloseIdleOutputAfter);
    /// Stops, then joins every decode thread (each one interrupted, so none waits on the network;
    /// each closes its output on the output's own thread, waiting for it at most a second).
    ~ContentPlayer();
    ContentPlayer(const ContentPlayer&) = delete;
    ContentPlayer& operator=(const ContentPlayer&) = delete;

    /// Starts a new stream at `startSeconds` (the previous one stops).
    void open(const std::string& source, double startSeconds = 0);
    void play();
    void pause();
    /// Drops the stream; the player is Idle at once. Never waits for the decode thread.
    void stop();
    void seek(double seconds);
    /// Clamped to 0.5..2.0; pitch stays.
    void setSpeed(float speed);
    float speed() const { return m_speed; }
    /// Clamped to 0..1.
    void setVolume(float volume);
    float volume() const { return m_volume; }
    Status status() const;
    /// Moves the stream's output to a changed output choice.
    void reopenOutput();
    /// How often an output lost with its sound server is tried again (tests make it short).
    void setRetryEvery(std::chrono::milliseconds every) { m_retryEvery = every; }

private:
    /// A decode thread; a stopped one stays here until it has ended, so stop never joins one that
    /// still waits on an audio host.
    struct DecodeThread {
        std::shared_ptr<std::atomic<bool>> ended;
        NamedThread thread;
    };
    void joinEnded();

    std::shared_ptr<Session> m_session;
    std::vector<DecodeThread> m_threads;
    float m_volume = 1.0f;
    float m_speed = 1.0f;
    std::chrono::milliseconds m_closeIdleOutputAfter;
    std::chrono::milliseconds m_retryEvery{1000};
};

} // namespace sonvela::audio
