#pragma once
// Turns received 16-bit frames of any rate and channel count into 48 kHz float frames of one or two
// channels, for a stage voice. Linear interpolation carries its position and the last input frame
// across calls, so a stream cut into frames of any size comes out seamless.

#include "hangout/rtc/audio_frame.h"

#include <cstddef>
#include <vector>

namespace sonvela::hangout {

struct FrameConverter {
    std::vector<float> samples;   ///< the last input frame as floats, in the output channel count
    std::vector<float> resampled; ///< the last output when the input rate is not 48000
    std::size_t channels = 1;     ///< output channels of the last frame (1 or 2)
    std::size_t frames = 0;       ///< output frames of the last convert
    double position = 0;          ///< of the next output frame, in input frames; down to -1
    float lastFrame[2] = {0, 0};  ///< the previous call's last input frame

    /// Converts one frame; `frames` and `channels` give the shape of the result, valid until the next
    /// call. A frame with no channels, no rate, or fewer samples than its shape claims gives nothing.
    const std::vector<float>& convert(const rtc::AudioFrameView& frame);
    const std::vector<float>& convert(const rtc::AudioFrame& frame) { return convert(rtc::viewOf(frame)); }
};

} // namespace sonvela::hangout
