#pragma once
// A device as a stream of a PulseAudio server, spoken to directly rather than through SDL, whose
// driver sizes the server's buffer to a single period (5 ms for 256 frames): the server then wakes
// every millisecond or two and starves the stream at the first delay. Here the stream holds what
// the caller asks for (tens of milliseconds), and the server asks for a period at a time, on its own
// clock, on the stream's thread of its own ("audio-out" or "audio-in"). Internal to the device layer.

#include "platform/audio/audio_device.h"

#include <cstdint>
#include <memory>

namespace sonvela::audio {

class PulseStream {
public:
    /// Whether devices are to be tried on a PulseAudio server at all: SDL isn't told to use another
    /// driver (tests choose "dummy" or "disk").
    static bool wanted();
    /// Connects and opens the stream, corked; null when no server answers, the named device (a
    /// sink's or source's description, as SDL lists them, or its name) isn't there, or the stream
    /// can't be made.
    static std::unique_ptr<PulseStream> open(const SvAudioDeviceConfig& config, const char* deviceName);
    ~PulseStream();
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;

    bool start();
    /// Returns once no callback runs; none runs until the next start.
    void stop();
    /// Corks or uncorks a started stream without waiting for the server. A corked stream costs the
    /// server nothing; a capture's input buffered before the cork is dropped, so what comes after an
    /// uncork is new. No data callback runs while corked (one under way may finish).
    void setCorked(bool corked);
    /// The frames the server asks for at a time, and the stream's whole buffer in those.
    uint32_t periodFrames() const { return m_periodFrames; }
    uint32_t periods() const { return m_periods; }

    struct Impl;

private:
    explicit PulseStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
    uint32_t m_periodFrames = 0;
    uint32_t m_periods = 1;
};

} // namespace sonvela::audio
