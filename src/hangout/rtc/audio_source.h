#pragma once
// Our side of a microphone track: frames handed in here go to every stream on the track.

#include "hangout/rtc/audio_feed.h"
#include "hangout/rtc/audio_frame.h"

#include <memory>
#include <mutex>

namespace sonvela::rtc {

class AudioSource {
public:
    /// Where a backend outside this process takes the frames, on the capturing thread, instead of
    /// the feed. It may throw std::exception; the frame is then lost.
    class Tap {
    public:
        virtual ~Tap() = default;
        virtual void capture(AudioFrame frame, int timeoutMs) = 0;
    };

    /// A source of frames of this rate and channel count; queueSize (in ms) is what a backend's own
    /// buffering may use, 0 for none.
    AudioSource(int sampleRate, int numChannels, int queueSize = 0);

    /// Hands one frame on. Throws std::invalid_argument for a frame of another shape or whose
    /// sample count disagrees with its channels and length; timeoutMs bounds the wait for room.
    void captureFrame(const AudioFrame& frame, int timeoutMs = 20);
    /// The same, letting a tap keep the samples without a copy.
    void captureFrame(AudioFrame&& frame, int timeoutMs = 20);

    /// Frames go to the tap from now on; null sends them to the feed again.
    void setTap(std::shared_ptr<Tap> tap);

    int sampleRate() const { return m_sampleRate; }
    int numChannels() const { return m_numChannels; }
    int queueSize() const { return m_queueSize; }
    const std::shared_ptr<FrameFeed>& feed() const { return m_feed; }

private:
    void check(const AudioFrame& frame) const;
    std::shared_ptr<Tap> tap() const;

    int m_sampleRate;
    int m_numChannels;
    int m_queueSize;
    std::shared_ptr<FrameFeed> m_feed = std::make_shared<FrameFeed>();
    mutable std::mutex m_tapMutex;
    std::shared_ptr<Tap> m_tap;
};

} // namespace sonvela::rtc
