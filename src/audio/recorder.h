#pragma once
// Records the microphone into an Ogg Opus file (or only meters it). The microphone opens on its
// owner's thread (a `DeviceOwner`), so no call here waits for the sound server; what came of the
// open shows in the status the UI thread polls. The device thread hands samples through a lock-free
// ring to a writer thread that encodes them; the file is written as "<path>.part" and moved to its
// path once it is complete.

#include "core/result.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace sonvela::audio {

/// One recording at a time; every call comes from the user interface thread.
class Recorder {
public:
    struct Options {
        std::string device; ///< microphone name; empty: the system default
        bool voice = true;  ///< one channel tuned for speech; else two channels
        float gain = 1.0f;  ///< clamped to 0..2
    };
    enum State { Idle = 0, Recording = 1, Paused = 2, Stopped = 3, Failed = 4 };
    struct Status {
        int state = Idle;
        double seconds = 0; ///< frames handed to the encoder / 48000
        float level = 0;    ///< decaying peak; 1.0 is full scale
        /// The last recording's file is complete at its path (also after a lost microphone, which
        /// fails the recording but keeps what came before).
        bool saved = false;
        std::string error;
        /// The microphone went with its sound server (or the server doesn't answer): the take goes
        /// on, with a gap, once it is back.
        bool deviceLost = false;
    };

    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /// Finishes what runs, then records into `path` (via "<path>.part", created exclusively); false
    /// when the file can't be made. The microphone opens behind: one that won't open fails the
    /// recording in the status ("Couldn't open the microphone") and leaves no file.
    bool start(const std::filesystem::path& path, const Options& options);
    /// Opens the microphone for the level only; nothing is written.
    bool startMonitor(const Options& options);
    /// How often a microphone lost with its sound server is tried again (tests make it short).
    void setRetryEvery(std::chrono::milliseconds every) { m_retryEvery = every; }
    void pause();
    void resume();
    /// Ends what runs and completes the file.
    void stop();
    Status status() const;

    /// A fresh path for a recording in the private temporary folder: prefix, "-", the system time in
    /// 100-nanosecond ticks since 1970, ".opus" (the recording itself is created exclusively).
    static Result<std::filesystem::path> temporaryPath(const std::string& prefix);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    std::chrono::milliseconds m_retryEvery{1000};
};

} // namespace sonvela::audio
