#include "hangout/mic_capture.h"

#include "audio/device_choice.h"
#include "hangout/pcm.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/spsc_ring.h"
#include "platform/audio/wake_counter.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace sonvela::hangout {

struct MicCapture::Impl {
    bool contextReady = false;
    SvAudioDevice* device = nullptr;
    std::unique_ptr<audio::SpscRing<float>> ring;
    std::atomic<float> peak{0.0f};
    std::atomic<std::thread::id> pumpId{};
    audio::WakeCounter writes;        ///< bumped by every callback and by stop, to wake the pump
    std::atomic<uint32_t> waiting{0}; ///< what the ring held behind the chunk the pump took last
    std::atomic<bool> paused{false};  ///< the owner's wish, kept across opens
    std::atomic<uint32_t> pauses{0};  ///< pauses so far: the pump empties the ring once for each

    static void onData(void* user, float*, const float* input, uint32_t frames) {
        auto* self = static_cast<Impl*>(user);
        float p = 0;
        for (uint32_t i = 0; i < frames; ++i)
            p = std::max(p, std::fabs(input[i]));
        if (p > self->peak.load(std::memory_order_relaxed))
            self->peak.store(p, std::memory_order_relaxed);
        // The ring holds at most one second, whatever its power-of-two capacity.
        const uint32_t used = self->ring->used();
        const uint32_t room = used >= kMicRingFrames ? 0 : kMicRingFrames - used;
        self->ring->write(input, std::min(frames, room));
        self->writes.bump();
    }
};

MicCapture::MicCapture() : m_impl(std::make_unique<Impl>()) {}

MicCapture::~MicCapture() {
    stop();
}

bool MicCapture::onPumpThread() const {
    return m_impl->pumpId.load() == std::this_thread::get_id();
}

std::optional<std::string> MicCapture::open(const std::string& device, Consumer consumer) {
    if (onPumpThread()) {
        spdlog::error("send: the microphone's consumer tried to reopen its own capture");
        return std::string("Couldn't open the microphone");
    }
    stop();
    m_consumer = std::move(consumer);
    if (sv_audio_context_acquire() != SV_AUDIO_OK)
        return std::string("Couldn't open the audio system");
    m_impl->contextReady = true;
    m_impl->ring = std::make_unique<audio::SpscRing<float>>(kMicRingFrames + 1);
    if (!m_impl->ring->ok()) {
        stop();
        return std::string("Couldn't set up the microphone");
    }
    const auto name = audio::resolveDevice(audio::DeviceKind::Capture, device);
    SvAudioDeviceConfig config = sv_audio_device_config_init(SV_AUDIO_CAPTURE);
    config.sampleRate = kMicRate;
    config.channels = 1;
    config.periodFrames = kMicChunkFrames;
    config.bufferMs = kMicBufferMs;
    config.deviceName = name ? name->c_str() : nullptr;
    config.dataCallback = &Impl::onData;
    config.user = m_impl.get();
    if (sv_audio_device_open(&config, &m_impl->device) != SV_AUDIO_OK) {
        m_impl->device = nullptr;
        stop();
        return std::string("Couldn't open the microphone");
    }
    running.store(true);
    m_thread = NamedThread("mic-pump", [this] { pump(); });
    if (sv_audio_device_start(m_impl->device) != SV_AUDIO_OK) {
        stop();
        return std::string("Couldn't start the microphone");
    }
    if (m_impl->paused.load())
        sv_audio_device_pause(m_impl->device, 1);
    return std::nullopt;
}

void MicCapture::setPaused(bool paused) {
    if (m_impl->paused.exchange(paused) == paused)
        return;
    if (paused)
        m_impl->pauses.fetch_add(1);
    if (m_impl->device)
        sv_audio_device_pause(m_impl->device, paused ? 1 : 0);
    if (paused) {
        level.store(0.0f);
        m_impl->peak.store(0.0f);
    }
    m_impl->writes.bump();
}

bool MicCapture::paused() const {
    return m_impl->paused.load();
}

void MicCapture::stop() {
    if (onPumpThread()) {
        spdlog::error("send: the microphone's consumer tried to stop its own capture");
        return;
    }
    if (m_impl->device) {
        sv_audio_device_close(m_impl->device); // no callback runs after this
        m_impl->device = nullptr;
    }
    running.store(false);
    m_impl->writes.bump();
    m_thread.join();
    m_thread = NamedThread();
    m_impl->pumpId.store(std::thread::id{});
    m_impl->ring.reset();
    m_impl->waiting.store(0);
    if (m_impl->contextReady) {
        sv_audio_context_release();
        m_impl->contextReady = false;
    }
    level.store(0.0f);
}

uint32_t MicCapture::waiting() const {
    return m_impl->waiting.load(std::memory_order_relaxed);
}

void MicCapture::pump() {
    m_impl->pumpId.store(std::this_thread::get_id());
    std::vector<float> floats(kMicChunkFrames, 0.0f);
    std::vector<short> pcm(kMicChunkFrames, 0);
    auto& ring = *m_impl->ring;
    auto lastPublished = std::chrono::steady_clock::now();
    uint32_t emptiedAt = m_impl->pauses.load();
    while (running.load()) {
        // Woken by the device's callbacks rather than by a timer: an idle pump costs nothing.
        // stop() clears `running` before its bump, so a pump that saw the bump sees the stop too.
        const uint32_t seen = m_impl->writes.load();
        if (!running.load())
            break;
        if (const uint32_t pauses = m_impl->pauses.load(); pauses != emptiedAt) {
            // Sound from before a pause is stale by the time the microphone goes on: it goes,
            // even when the pause has already ended.
            while (ring.read(floats.data(), kMicChunkFrames) > 0) {
            }
            m_impl->waiting.store(0, std::memory_order_relaxed);
            emptiedAt = pauses;
        }
        if (m_impl->paused.load()) {
            m_impl->writes.waitWhile(seen);
            continue;
        }
        if (ring.used() < kMicChunkFrames) {
            m_impl->writes.waitWhile(seen);
            continue;
        }
        uint32_t got = 0;
        while (got < kMicChunkFrames) {
            const uint32_t n = ring.read(floats.data() + got, kMicChunkFrames - got);
            if (n == 0)
                break;
            got += n;
        }
        m_impl->waiting.store(ring.used(), std::memory_order_relaxed);
        for (uint32_t i = 0; i < kMicChunkFrames; ++i)
            pcm[i] = toPcm16(floats[i]);
        if (m_consumer)
            m_consumer(pcm.data(), kMicChunkFrames);
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPublished >= std::chrono::milliseconds(100)) {
            level.store(m_impl->peak.exchange(0.0f));
            lastPublished = now;
        }
    }
}

} // namespace sonvela::hangout
