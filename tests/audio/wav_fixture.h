#pragma once
// Small generated sounds for the audio tests: 32-bit float WAV bytes in memory.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace sonvela::test {

/// A float WAV of `frames` frames where sample(frame, channel) gives each value.
inline std::vector<uint8_t> floatWav(uint32_t rate, uint16_t channels, uint32_t frames,
                                     const std::function<float(uint32_t, uint16_t)>& sample) {
    std::vector<uint8_t> out;
    auto put = [&](uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(t[i]));
    };
    const uint32_t dataBytes = frames * channels * 4;
    tag("RIFF");
    put(36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(3, 2); // IEEE float
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * 4, 4);
    put(channels * 4, 2);
    put(32, 2);
    tag("data");
    put(dataBytes, 4);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint16_t c = 0; c < channels; ++c) {
            float v = sample(f, c);
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            put(bits, 4);
        }
    return out;
}

/// A mono constant level, easy to find in a mix.
inline std::vector<uint8_t> levelWav(float level, uint32_t frames, uint32_t rate = 48000) {
    return floatWav(rate, 1, frames, [level](uint32_t, uint16_t) { return level; });
}

} // namespace sonvela::test
