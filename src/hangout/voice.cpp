/*
 * Measures a voice's incoming frames, then scales them, fits them to the engine voice's channels
 * and pushes them on. Measuring uses atomics and happens before the lock, so it goes on even
 * without an engine voice. The mutex guards the handle, the channel count and the conversion
 * buffer against stats, release and the stage.
 */
#include "hangout/voice.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sonvela::hangout {

namespace {
constexpr uint32_t kVoiceSliceFrames = 4800;
// A block counts as sound when its root mean square is above this share of full scale.
constexpr double kSoundThreshold = double(0.01f);
} // namespace

void Voice::push(const float* samples, uint32_t frames, uint32_t inChannels) {
    // Null samples count as none, so the measurements stay untouched.
    const size_t n = samples ? size_t(frames) * inChannels : 0;
    // One pass for both: this runs for every voice's every frame.
    double power = 0;
    float p = 0;
    for (size_t i = 0; i < n; ++i) {
        power += double(samples[i]) * double(samples[i]);
        p = std::max(p, std::fabs(samples[i]));
    }
    // Compares squares, which saves a root: a steady 0.02 has power 0.0004, above 0.0001, while
    // 0.005 falls below.
    if (n > 0 && power / double(n) > kSoundThreshold * kSoundThreshold)
        lastHeard.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count());
    // A lower bar than lastHeard: any nonzero sample counts the whole block, so faint noise
    // advances it and digital silence doesn't.
    if (p > 0.0f)
        soundFrames.fetch_add(frames, std::memory_order_relaxed);
    if (p > peak.load(std::memory_order_relaxed))
        peak.store(p, std::memory_order_relaxed);

    std::lock_guard lock(mutex);
    if (handle == -1 || inChannels == 0 || !samples || frames == 0)
        return;
    const float gain = volume.load(std::memory_order_relaxed) * stageGain.load(std::memory_order_relaxed);
    // A large block goes over in slices, so the conversion buffer stays bounded whatever comes in.
    for (uint32_t done = 0; done < frames;) {
        // 10000 frames go over as 4800, 4800 and 400.
        const uint32_t slice = std::min(frames - done, kVoiceSliceFrames);
        buffer.resize(size_t(slice) * channels);
        float* out = buffer.data();
        const float* from = samples + size_t(done) * inChannels;
        for (uint32_t i = 0; i < slice; ++i) {
            const float* in = from + size_t(i) * inChannels;
            if (inChannels == 1) {
                if (channels == 2) {
                    out[2 * i] = gain * in[0];
                    out[2 * i + 1] = gain * in[0];
                } else {
                    out[i] = gain * in[0];
                }
            } else if (channels == 2) {
                out[2 * i] = gain * in[0];
                // Channels beyond the second are ignored.
                out[2 * i + 1] = gain * in[1];
            } else {
                // Averaged, so two full-scale channels can't exceed full scale: 0.8 and 0.4 give
                // 0.6.
                out[i] = (in[0] + in[1]) * 0.5f * gain;
            }
        }
        pb_voice_push(handle, out, slice);
        done += slice;
    }
}

Voice::Stats Voice::stats() {
    std::lock_guard lock(mutex);
    Stats s;
    PbVoiceStats e{};
    if (handle == -1 || pb_voice_stats(handle, &e) != PB_OK)
        return s;
    s.pushed = e.pushed;
    s.dropped = e.dropped + e.skipped;
    s.underrunFrames = e.underrunFrames;
    s.flushes = uint32_t(std::max(e.flushes, 0));
    // Frames to milliseconds at the stage's 48000 Hz: 4800 give 100. Negative values count as 0.
    s.leadMs = uint32_t(uint64_t(std::max(e.lead, 0)) * 1000u / 48000u);
    s.markMs = uint32_t(uint64_t(std::max(e.mark, 0)) * 1000u / 48000u);
    s.underruns = uint32_t(std::max(e.underruns, 0));
    s.driftPpm = e.driftPpm;
    // Reading resets the peak, so each result covers the time since the last successful read.
    s.peak = peak.exchange(0.0f);
    return s;
}

void Voice::release() {
    // Waits for a push in progress; a repeated release does nothing.
    std::lock_guard lock(mutex);
    if (handle != -1)
        pb_stop(handle);
    handle = -1;
}

} // namespace sonvela::hangout
