#pragma once
// One block of 16-bit interleaved samples, as the room carries sound both ways.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonvela::rtc {

/// Interleaved signed 16-bit samples with their shape.
class AudioFrame {
public:
    AudioFrame() = default;
    AudioFrame(std::vector<int16_t> samples, int sampleRate, int numChannels, int samplesPerChannel)
        : m_samples(std::move(samples)), m_sampleRate(sampleRate), m_numChannels(numChannels),
          m_samplesPerChannel(samplesPerChannel) {}

    const int16_t* data() const { return m_samples.data(); }
    const std::vector<int16_t>& samples() const { return m_samples; }
    int sampleRate() const { return m_sampleRate; }
    int numChannels() const { return m_numChannels; }
    int samplesPerChannel() const { return m_samplesPerChannel; }

private:
    std::vector<int16_t> m_samples;
    int m_sampleRate = 48000;
    int m_numChannels = 1;
    int m_samplesPerChannel = 0;
};

/// Samples lent with their shape, valid only during the call that hands them over.
struct AudioFrameView {
    const int16_t* samples = nullptr;
    std::size_t count = 0; ///< samples in all, every channel counted
    int sampleRate = 48000;
    int numChannels = 1;
    int samplesPerChannel = 0;
};

inline AudioFrameView viewOf(const AudioFrame& frame) {
    return {frame.data(), frame.samples().size(), frame.sampleRate(), frame.numChannels(),
            frame.samplesPerChannel()};
}

/// What a stream's read fills.
struct AudioFrameEvent {
    AudioFrame frame;
};

} // namespace sonvela::rtc
