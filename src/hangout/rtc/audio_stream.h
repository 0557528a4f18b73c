#pragma once
// Reading a remote track: one stream per reader, each with its own bounded queue.

#include "hangout/rtc/audio_feed.h"
#include "hangout/rtc/audio_frame.h"

#include <cstddef>
#include <memory>
#include <string>

namespace sonvela::rtc {

class Track;

class AudioStream {
public:
    struct Options {
        std::size_t capacity = 0;
        std::string noiseCancellationModule;
        std::string noiseCancellationOptions;
        int numChannels = 2;
        int sampleRate = 48000;
    };

    /// A stream on the track, or null when the track carries no sound.
    static std::shared_ptr<AudioStream> fromTrack(const std::shared_ptr<Track>& track,
                                                  const Options& options);

    explicit AudioStream(std::shared_ptr<FrameQueue> queue) : m_queue(std::move(queue)) {}
    /// Blocks for the next frame; false once the stream ended or was closed.
    bool read(AudioFrameEvent& event) { return m_queue->pop(event.frame); }
    /// Safe from another thread while read blocks: that read and every later one return false.
    void close() { m_queue->close(); }

private:
    std::shared_ptr<FrameQueue> m_queue;
};

} // namespace sonvela::rtc
