/*
 * Scales 16-bit samples to floats, keeps at most two channels, and interpolates to 48 kHz unless
 * the input is already there. The result lives in one of two reused member buffers. position and
 * lastFrame link one call to the next, so each stream needs a converter of its own.
 */
#include "hangout/rtc/frame_converter.h"

#include <algorithm>
#include <cmath>

namespace sonvela::hangout {

const std::vector<float>& FrameConverter::convert(const rtc::AudioFrameView& frame) {
    // The shape comes from the far end: a frame that claims more samples than it holds would be
    // read past its end, so it is refused whole.
    const int declared = frame.numChannels;
    const int perChannel = frame.samplesPerChannel;
    // Two channels of 480 need a count of at least 960. A refused frame leaves position and
    // lastFrame alone.
    if (declared <= 0 || perChannel < 0 || frame.sampleRate <= 0 || (!frame.samples && frame.count > 0) ||
        frame.count < static_cast<std::size_t>(declared) * static_cast<std::size_t>(perChannel)) {
        frames = 0;
        resampled.clear();
        return resampled;
    }
    const auto inCh = static_cast<std::size_t>(declared);
    // Of six channels the first two are kept and the rest dropped, not mixed in.
    const std::size_t outCh = std::min<std::size_t>(inCh, 2);
    const auto n = static_cast<std::size_t>(perChannel);
    if (outCh != channels) {
        channels = outCh;
        position = 0;
        lastFrame[0] = lastFrame[1] = 0;
    }
    samples.resize(outCh * n);
    const int16_t* data = frame.samples;
    constexpr float scale = 1.0f / 32768.0f;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < outCh; ++c)
            samples[i * outCh + c] = static_cast<float>(data[i * inCh + c]) * scale;
    if (frame.sampleRate == 48000) {
        frames = n;
        return samples;
    }
    const double step = frame.sampleRate / 48000.0;
    resampled.clear();
    frames = 0;
    const double last = static_cast<double>(n) - 1.0;
    // Stopping short of the last input frame keeps i + 1 inside samples.
    while (position < last) {
        const auto i = static_cast<long long>(std::floor(position));
        const auto frac = static_cast<float>(position - static_cast<double>(i));
        for (std::size_t c = 0; c < outCh; ++c) {
            const float a = i < 0 ? lastFrame[c] : samples[static_cast<std::size_t>(i) * outCh + c];
            const float b = samples[static_cast<std::size_t>(i + 1) * outCh + c];
            resampled.push_back(a + (b - a) * frac);
        }
        ++frames;
        position += step;
    }
    // At 24000 Hz the step is 0.5: 480 frames end at position 479, which becomes -1, so the next
    // call starts on lastFrame.
    position -= static_cast<double>(n);
    if (n > 0)
        for (std::size_t c = 0; c < outCh; ++c)
            lastFrame[c] = samples[(n - 1) * outCh + c];
    return resampled;
}

} // namespace sonvela::hangout
