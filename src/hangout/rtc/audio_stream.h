#pragma once
// Reading a remote track: one stream per reader, each with its own bounded queue, or a handler that
// takes each frame on the thread that delivers it.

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

    /// A stream whose frames go to `handler` as they arrive, on the thread that delivers them (the
    /// library's own), with no queue and no reader; `read` returns false on it. Null when the track
    /// carries no sound.
    static std::shared_ptr<AudioStream> fromTrack(const std::shared_ptr<Track>& track,
                                                  FrameSink::Handler handler);

    explicit AudioStream(std::shared_ptr<FrameQueue> queue) : m_queue(std::move(queue)) {}
    explicit AudioStream(std::shared_ptr<FrameSink> sink) : m_sink(std::move(sink)) {}
    /// Blocks for the next frame; false once the stream ended or was closed.
    bool read(AudioFrameEvent& event) { return m_queue && m_queue->pop(event.frame); }
    /// Safe from another thread while read blocks: that read and every later one return false. On a
    /// stream with a handler, the handler never runs again once this returns.
    void close() {
        if (m_queue)
            m_queue->close();
        if (m_sink)
            m_sink->close();
    }

private:
    std::shared_ptr<FrameQueue> m_queue;
    std::shared_ptr<FrameSink> m_sink;
};

} // namespace sonvela::rtc
