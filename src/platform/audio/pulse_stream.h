#pragma once
// A device as a stream of a PulseAudio server, spoken to directly rather than through SDL, whose
// driver sizes the server's buffer to a single period (5 ms for 256 frames) and waits on the server
// without a limit. Here the stream holds what the caller asks for (tens of milliseconds), the server
// asks for a period at a time, on its own clock, on the stream's thread of its own ("audio-out" or
// "audio-in"), which drives the stream's `PulseLink`; the open waits for the server at most its limit,
// and nothing after it waits for the server at all. Internal to the device layer.

#include "platform/audio/audio_device.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sonvela::audio {

class PulseStream {
public:
    /// Why an open gave no stream.
    enum class Failure {
        None,
        NoServer, ///< no server took the connection
        TimedOut, ///< a server is there but didn't answer within the limit
        NoDevice, ///< the named device isn't on the server
        Refused,  ///< the server refused the stream
    };
    /// Whether devices are to be tried on a PulseAudio server at all: SDL isn't told to use another
    /// driver (tests choose "dummy" or "disk").
    static bool wanted();
    /// Connects and opens the stream, corked, waiting for the server at most `limit` in all; null,
    /// with the reason in `why`, when there is no stream. `deviceName` is a sink's or source's
    /// description, as SDL lists them, or its name.
    static std::unique_ptr<PulseStream> open(const SvAudioDeviceConfig& config, const char* deviceName,
                                             std::chrono::milliseconds limit, Failure* why);
    /// A sink or source as the server lists it: `description` is the name SDL lists it by.
    struct Listed {
        std::string description;
        bool isDefault = false;
    };
    /// The server's sinks (playback) or sources (capture, monitors left out, as SDL leaves them),
    /// the default marked, waiting for the server at most `limit` in all; false, with the reason in
    /// `why`, when the server gave no list.
    static bool list(SvAudioKind kind, std::chrono::milliseconds limit, std::vector<Listed>& out,
                     Failure* why);
    /// Ends the stream's thread, waiting only for a data callback under way.
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    /// Uncorks the stream without waiting for the server; false when the stream is already gone.
    bool start();
    /// Returns once no data callback runs; none runs until the next start. The cork goes to the
    /// server behind.
    void stop();
    /// Corks or uncorks a started stream without waiting for the server. A corked stream costs the
    /// server nothing; a capture's input buffered before the cork is dropped, so what comes after an
    /// uncork is new. No data callback runs while corked (one under way may finish).
    void setCorked(bool corked);
    /// The queue a playback stream keeps waiting on the server now, in frames, and how often it was
    /// raised; both 0 where it keeps none. Any thread.
    void queue(uint32_t& frames, uint32_t& raises) const;
    /// Once the stream is lost: whether its server went (or broke the connection), rather than the
    /// stream alone (its device removed).
    bool serverLost() const;
    /// The frames the server asks for at a time, and the stream's whole buffer in those.
    uint32_t periodFrames() const { return m_periodFrames; }
    uint32_t periods() const { return m_periods; }

    struct Impl;

private:
    explicit PulseStream(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> m_impl;
    uint32_t m_periodFrames = 0;
    uint32_t m_periods = 1;
};

} // namespace sonvela::audio
