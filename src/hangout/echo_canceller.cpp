/*
 * Feeds an echo cancelling module with two streams: what is being played, as the reference, and
 * the microphone, which it cleans. The output tap mixes each block to mono and puts it in a ring;
 * each microphone chunk first drains that ring into the module in 480-frame chunks and is then
 * cleaned itself. Running totals of frames written and read let a pause mark older output as stale
 * without touching the ring from the UI thread. An exception from the module during processing
 * turns cancellation off for good, and the microphone then passes through unchanged.
 */
#include "hangout/echo_canceller.h"

#include "hangout/pcm.h"
#include "platform/audio/spsc_ring.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace sonvela::hangout {

struct EchoCanceller::Impl {
    explicit Impl(ModuleFactory f) : factory(std::move(f)), ring(kEchoRingFrames + 1) {}

    ModuleFactory factory;
    audio::SpscRing<float> ring;
    bool ringReady = false;
    std::unique_ptr<EchoModule> module; ///< made once on the UI thread before the pump uses it
    std::vector<float> farFloat = std::vector<float>(kEchoChunkFrames, 0.0f);
    std::vector<int16_t> farPcm = std::vector<int16_t>(kEchoChunkFrames, 0);
    std::vector<int16_t> nearPcm;
    std::atomic<bool> failed{false};
    std::atomic<bool> paused{false};
    std::atomic<uint64_t> farWritten{0}; ///< frames the device thread put in the ring, in all
    uint64_t farRead = 0;                ///< frames the pump took out of it, in all
    std::atomic<uint64_t> staleUntil{0}; ///< the far frames up to here came before the last pause

    // Every read of the ring must go through here. The total is compared with staleUntil, so a
    // read that wasn't counted would make processNear skip too much after a pause.
    uint32_t readFar(float* out, uint32_t frames) {
        const uint32_t got = ring.read(out, frames);
        farRead += got;
        return got;
    }
};

EchoCanceller::EchoCanceller() : EchoCanceller(makeWebRtcEchoModule) {}

EchoCanceller::EchoCanceller(ModuleFactory factory) : m_impl(std::make_unique<Impl>(std::move(factory))) {
    m_impl->ringReady = m_impl->ring.ok();
    m_impl->nearPcm.reserve(kEchoChunkFrames);
}

EchoCanceller::~EchoCanceller() = default;

// A repeated call keeps the module it has. When the factory threw or gave nothing, the next call
// tries again.
bool EchoCanceller::setup() {
    auto& d = *m_impl;
    if (!d.module) {
        try {
            d.module = d.factory ? d.factory() : nullptr;
            if (d.module)
                spdlog::info("echo: WebRTC audio processing ready");
        } catch (const std::exception& e) {
            spdlog::warn("echo: WebRTC audio processing unavailable: {}", e.what());
            d.module.reset();
        }
    }
    return available();
}

bool EchoCanceller::available() const {
    return m_impl->module && !m_impl->failed.load() && m_impl->ringReady;
}

void EchoCanceller::onOutput(float* block, uint32_t frames, uint32_t channels, void* user) {
    auto* self = static_cast<EchoCanceller*>(user);
    if (!self || !block)
        return;
    auto& d = *self->m_impl;
    if (!d.ringReady || channels == 0 || d.paused.load(std::memory_order_acquire))
        return;
    // The ring holds at most one second, whatever its power-of-two capacity; when full the newest
    // far audio is lost.
    const uint32_t used = d.ring.used();
    // With 47900 frames waiting there is room for 100, so of a 480-frame block the first 100 are
    // kept and 380 are lost.
    uint32_t room = used >= kEchoRingFrames ? 0 : kEchoRingFrames - used;
    // A fixed stack buffer keeps the device thread from allocating; a 480-frame block goes through
    // it as 256 and then 224.
    float mono[256];
    uint32_t done = 0;
    while (done < frames && room > 0) {
        const uint32_t n = std::min({frames - done, room, 256u});
        for (uint32_t i = 0; i < n; ++i) {
            const float* frame = block + size_t(done + i) * channels;
            float sum = 0;
            for (uint32_t c = 0; c < channels; ++c)
                sum += frame[c];
            // The average rather than the sum, so full-scale channels stay within full scale.
            mono[i] = sum / float(channels);
        }
        const uint32_t wrote = d.ring.write(mono, n);
        if (wrote == 0)
            break;
        done += wrote;
        room -= wrote;
    }
    // Counts only what the ring accepted, since the total has to match the positions the pump
    // reads.
    d.farWritten.fetch_add(done, std::memory_order_release);
}

void EchoCanceller::setPaused(bool paused) {
    auto& d = *m_impl;
    if (paused) {
        d.paused.store(true);
        return;
    }
    if (!d.paused.load())
        return;
    // Nothing was written while paused: all the ring holds now is from before the pause.
    d.staleUntil.store(d.farWritten.load(std::memory_order_acquire));
    // Cleared after the stale mark is set, so output written from now on lies beyond the mark and
    // is kept.
    d.paused.store(false, std::memory_order_release);
}

void EchoCanceller::processNear(short* samples, size_t frames) {
    if (!available())
        return;
    auto& d = *m_impl;
    float scratch[512];
    const auto skip = [&](uint64_t frames) {
        while (frames > 0) {
            const uint32_t got = d.readFar(scratch, static_cast<uint32_t>(std::min<uint64_t>(frames, 512)));
            if (got == 0)
                break;
            frames -= got;
        }
    };
    // With 96000 frames written before the pause ended and 95000 read so far, the next 1000 are
    // thrown away.
    if (const uint64_t stale = d.staleUntil.load(std::memory_order_acquire); stale > d.farRead)
        skip(stale - d.farRead);
    uint32_t n = d.ring.used();
    // Only the newest 960 frames, 20 ms, are kept: with 1500 waiting, the oldest 540 go and two
    // chunks remain. The count is taken once, so output arriving meanwhile waits for the next call
    // and the work stays bounded.
    if (n > kEchoBacklogFrames) {
        skip(n - kEchoBacklogFrames);
        n = kEchoBacklogFrames;
    }
    try {
        // Less than a full chunk stays in the ring: of 700 frames 480 are used and 220 wait for
        // the next call.
        while (n >= kEchoChunkFrames) {
            uint32_t got = 0;
            while (got < kEchoChunkFrames) {
                const uint32_t r = d.readFar(d.farFloat.data() + got, kEchoChunkFrames - got);
                if (r == 0)
                    break;
                got += r;
            }
            for (uint32_t i = 0; i < kEchoChunkFrames; ++i)
                d.farPcm[i] = toPcm16(d.farFloat[i]);
            // This runs even while cancellation is switched off, so the module already knows the
            // far end when it is switched on.
            d.module->processReverseStream(d.farPcm.data(), kEchoChunkFrames);
            n -= kEchoChunkFrames;
        }
        if (enabled.load() && frames == kEchoChunkFrames && samples) {
            d.module->setStreamDelayMs(kEchoStreamDelayMs);
            // The module works on a copy, so if it throws halfway the caller's samples are still
            // the untouched microphone sound.
            d.nearPcm.assign(samples, samples + kEchoChunkFrames);
            d.module->processStream(d.nearPcm.data(), kEchoChunkFrames);
            std::copy(d.nearPcm.begin(), d.nearPcm.end(), samples);
        }
    } catch (const std::exception& e) {
        // Nothing clears this flag, so from here on available stays false, whatever setup is
        // asked.
        d.failed.store(true);
        spdlog::warn("echo: cancellation stopped: {}", e.what());
    }
}

} // namespace sonvela::hangout
