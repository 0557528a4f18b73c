#pragma once
// One remote person's sound on the stage. The room's thread that delivers the person's frames pushes
// samples in; the UI thread places, releases and reads it. The mutex keeps a push from ever using a handle
// being replaced.

#include "purlbeam/purlbeam.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sonvela::hangout {

/// The engine voice of one person, shared between the stage, the session and the person's reader.
class Voice {
public:
    /// What the engine knows of the voice, for the diagnostics.
    struct Stats {
        uint64_t pushed = 0;
        uint64_t dropped = 0; ///< refused while full plus thrown away to catch up
        uint64_t underrunFrames = 0;
        uint32_t flushes = 0;
        uint32_t leadMs = 0;
        uint32_t markMs = 0; ///< the lead steered to now
        uint32_t underruns = 0;
        int32_t driftPpm = 0;
        float peak = 0;
    };

    explicit Voice(bool centred = false) : centred(centred) {}

    /// Frames of interleaved samples at 48000 Hz from the person's track (the delivering thread).
    void push(const float* samples, uint32_t frames, uint32_t channels);
    /// The engine's figures; takes and resets the peak.
    Stats stats();
    /// Stops the engine voice, if any; further pushes only stamp the level.
    void release();

    std::mutex mutex;
    PbHandle handle = -1;  ///< guarded by mutex
    uint32_t channels = 1; ///< of the engine voice: 2 flat, 1 placed; guarded by mutex
    bool centred = false;  ///< UI thread only
    std::atomic<float> volume{1.0f};
    std::atomic<float> stageGain{1.0f};
    std::atomic<int64_t> lastHeard{0}; ///< steady clock nanoseconds of the last chunk with speech
    /// Frames pushed that were not digital silence: a count that stops while no media arrives.
    std::atomic<uint64_t> soundFrames{0};
    std::atomic<float> peak{0.0f};
    std::vector<float> buffer; ///< conversion buffer of push, guarded by mutex; only grows
};

} // namespace sonvela::hangout
