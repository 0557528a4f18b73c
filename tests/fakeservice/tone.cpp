/*
 * Computes 16-bit samples of a sine wave whose pitch comes from a hash of the id, and wraps them
 * as WAV bytes.
 */
#include "fakeservice/tone.h"

#include "audio/wav_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

namespace sonvela::fakeservice {

namespace {
constexpr int kRate = 8000;
} // namespace

std::string toneWav(const std::string& id, int seconds) {
    const auto frames = static_cast<std::uint32_t>(std::clamp(seconds, 1, 300) * kRate);
    // The remainder is 0 to 219, so the base lies between 220 and 439 Hz and the higher note stays
    // below 660 Hz.
    const double base = 220.0 + static_cast<double>(std::hash<std::string>{}(id) % 220);
    std::vector<std::int16_t> samples(frames);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // One note per second, alternating a fifth apart.
        const double frequency = (i / kRate) % 2 == 0 ? base : base * 1.5;
        const double sample = 0.2 * std::sin(2.0 * std::numbers::pi * frequency * i / kRate);
        samples[i] = static_cast<std::int16_t>(sample * 32767.0);
    }
    return audio::wavBytes(samples, kRate);
}

} // namespace sonvela::fakeservice
