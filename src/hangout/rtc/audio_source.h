#pragma once
// Our side of a microphone track: frames handed in here go to every stream on the track.

#include "hangout/rtc/audio_feed.h"
#include "hangout/rtc/audio_frame.h"

#include <memory>

namespace sonvela::rtc {

class AudioSource {
public:
    /// A source of frames of this rate and channel count; queueSize is the layer's own and unused here.
    AudioSource(int sampleRate, int numChannels, int queueSize = 0);

    /// Hands one frame on. Throws std::invalid_argument for a frame of another shape or whose
    /// sample count disagrees with its channels and length; timeoutMs bounds the wait for room.
    void captureFrame(const AudioFrame& frame, int timeoutMs = 20);

    int sampleRate() const { return m_sampleRate; }
    int numChannels() const { return m_numChannels; }
    const std::shared_ptr<FrameFeed>& feed() const { return m_feed; }

private:
    int m_sampleRate;
    int m_numChannels;
    std::shared_ptr<FrameFeed> m_feed = std::make_shared<FrameFeed>();
};

} // namespace sonvela::rtc
