/*
The mixer: the device callback that builds every output block from the due sources.

How callers and the mixer stay out of each other's way without a lock
--------------------------------------------------------------------
- A slot's state word is the hand-over, and every change of hands is a compare-and-swap on it. The
  claiming thread alone writes a claimed slot; its last write makes it playing, and the mixer renders only
  slots it saw playing when it built the block's due list. The mixer lets a source go by a swap from
  playing to free as its very last touch of the slot; a claim that takes a stopping source back swaps it
  from playing to claimed. Whichever swap wins owns the slot, so the two never both let it go. A slot
  taken from playing (a reclaim, or a stop before the start) is written or let go only after the mixer has
  left the block that may still be rendering it.
- The mixer publishes a sequence number (mixerSeq) that is odd while a device callback runs and even
  between callbacks. `waitMixerQuiescent` waits until a callback that was running when it was called has
  returned; every callback that starts later sees what the caller unpublished before waiting. Everything a
  caller frees that a block might be reading goes through that grace period:
  * a stopping slot reclaimed by a new claim (its old fields and stream) before the new source is written;
  * the samples of an unloaded buffer (the in-use flag is cleared first, the mixer checks it per block);
  * a stream or voice unhooked from its slot, and a retired HRTF;
  * the simulator's impulse response, cleared from the reflection state before the simulator goes.
- A voice producer (pb_voice_push) counts itself into the slot's stream users before it loads the voice
  pointer and re-checks the handle's generation afterwards; releasing a voice unhooks it, then waits for the
  users to drain and for the grace period. A push after the slot was reused therefore either finds nothing
  (PB_ERROR_INVALID_SOURCE) or reaches the old voice while it is still alive.
- Blocks never exceed the frame size, so every effect sees at most the block it was created for. The mixer
  allocates nothing, takes no lock, makes no system call and logs nothing.
*/
#include "purlbeam/engine_state.h"

#include <algorithm>
#include <cstring>

namespace purlbeam {

void mixerCallback(void* user, float* output, const float*, uint32_t frames) {
    PbEngine& e = *static_cast<PbEngine*>(user);
    e.mixerSeq.fetch_add(1); // odd: inside a callback
    e.callbacks.fetch_add(1, std::memory_order_relaxed);
    if (frames > e.maxRequest.load(std::memory_order_relaxed))
        e.maxRequest.store(frames, std::memory_order_relaxed);
    std::memset(output, 0, sizeof(float) * 2 * frames);
    if (!e.running.load() || !e.slots) {
        e.mixerSeq.fetch_add(1);
        return;
    }
    const float master = e.masterGain.load(std::memory_order_relaxed);
    const float volume = e.hrtfVolume.load(std::memory_order_relaxed);
    const float diff = volume - e.hrtfOutputGain;
    e.hrtfOutputGain = (diff < 0.001f && diff > -0.001f) ? volume : e.hrtfOutputGain + 0.1f * diff;

    float* mix = e.mix.data();
    uint64_t clips = 0;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(e.frameSize, frames - done);
        std::memset(mix, 0, sizeof(float) * 2 * n);
        const uint64_t now = e.mixedFrames.load(std::memory_order_relaxed);
        e.dueCount = 0;
        for (uint32_t i = 0; i < e.slotCount; ++i) {
            PbSource& s = e.slots[i];
            // Sequentially consistent against a claim's compare-and-swap and its wait for the mixer.
            if (s.state.load() == kPlaying && s.startFrame.load(std::memory_order_relaxed) <= now)
                e.due[e.dueCount++] = i;
        }
        e.binauralBus->begin(now, n);
        for (uint32_t k = 0; k < e.dueCount; ++k) {
            const uint32_t i = e.due[k];
            PbSource& s = e.slots[i];
            if (s.stopRequested.load(std::memory_order_relaxed) && !s.fadingOut) {
                s.fadingOut = 1;
                s.fadeOutPos = 0;
            }
            if (!s.paused.load(std::memory_order_relaxed))
                renderSource(s, i, mix, n);
        }
        e.binauralBus->finish(mix, e.hrtfOutputGain);
        reflectionsApply(mix, n);
        float* out = output + size_t(done) * 2;
        for (uint32_t j = 0; j < 2 * n; ++j) {
            float v = mix[j] * master;
            if (v > 1.0f) {
                v = 1.0f;
                ++clips;
            } else if (v < -1.0f) {
                v = -1.0f;
                ++clips;
            }
            out[j] += v;
        }
        e.mixedFrames.store(now + n, std::memory_order_relaxed);
        done += n;
    }
    if (clips)
        e.clipCount.fetch_add(clips, std::memory_order_relaxed);
    if (PbOutputTap tap = e.tap.load())
        tap(output, frames, 2, e.tapUser.load());
    if (e.clockFromNextCallback.load(std::memory_order_relaxed) && e.clockFromNextCallback.exchange(false)) {
        e.clockStartFrames = e.mixedFrames.load(std::memory_order_relaxed);
        e.clockStart = std::chrono::steady_clock::now().time_since_epoch().count();
    }
    e.mixerSeq.fetch_add(1); // even: between callbacks
}

} // namespace purlbeam
