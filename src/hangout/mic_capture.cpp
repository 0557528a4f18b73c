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
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace sonvela::hangout {

namespace {

/// What the device callback and the pump share for one open, kept by the device's owner until the
/// device has closed.
struct MicInput {
    std::unique_ptr<audio::SpscRing<float>> ring;
    std::atomic<float> peak{0.0f};
    audio::WakeCounter writes; ///< bumped by every callback and by stop, to wake the pump

    static void onData(void* user, float*, const float* input, uint32_t frames) {
        auto* self = static_cast<MicInput*>(user);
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

// How long open waits for the device's first news: more than the device layer's own limit.
constexpr auto kOpenWait = std::chrono::seconds(5);

} // namespace

struct MicCapture::Impl {
    std::shared_ptr<MicInput> input;
    std::atomic<std::thread::id> pumpId{};
    std::atomic<uint32_t> waiting{0}; ///< what the ring held behind the chunk the pump took last
    std::atomic<bool> paused{false};  ///< the owner's wish, kept across opens
    std::atomic<uint32_t> pauses{0};  ///< pauses so far: the pump empties the ring once for each
};

MicCapture::MicCapture() : m_impl(std::make_unique<Impl>()) {}

MicCapture::~MicCapture() {
    stop();
}

bool MicCapture::onPumpThread() const {
    return m_impl->pumpId.load() == std::this_thread::get_id();
}

std::optional<std::string> MicCapture::openBehind(const std::string& device, Consumer consumer, News news) {
    if (onPumpThread()) {
        spdlog::error("send: the microphone's consumer tried to reopen its own capture");
        return std::string("Couldn't open the microphone");
    }
    stop();
    m_consumer = std::move(consumer);
    auto input = std::make_shared<MicInput>();
    input->ring = std::make_unique<audio::SpscRing<float>>(kMicRingFrames + 1);
    if (!input->ring->ok())
        return std::string("Couldn't set up the microphone");
    m_impl->input = input;
    audio::DeviceOwner::Options options;
    options.thread = "mic-device";
    SvAudioDeviceConfig& config = options.config;
    config = sv_audio_device_config_init(SV_AUDIO_CAPTURE);
    config.sampleRate = kMicRate;
    config.channels = 1;
    config.periodFrames = kMicChunkFrames;
    config.bufferMs = kMicBufferMs;
    config.fragmentFrames = kMicFragmentFrames;
    config.dataCallback = &MicInput::onData;
    config.user = input.get();
    config.streamName = "Microphone";
    config.role = "phone";
    options.keep = input;
    options.retryEvery = m_retryEvery;
    // A microphone that was unplugged gives way to the system default at once.
    options.reopenUnplugged = true;
    options.deviceName = [device] {
        const auto name = audio::resolveDevice(audio::DeviceKind::Capture, device);
        return name ? *name : std::string();
    };
    // On the owner's thread; the capture outlives its device's owner, whose news stops with it.
    options.news = [this, in = input.get(), news = std::move(news)](audio::DeviceNews what, SvAudioResult) {
        if (what == audio::DeviceNews::Failed) {
            spdlog::warn("send: the microphone didn't open");
            running.store(false);
            in->writes.bump(); // the pump sees it and ends
        } else if (what == audio::DeviceNews::Lost) {
            spdlog::warn("send: the microphone went with the sound server; waiting for it");
        } else if (what == audio::DeviceNews::Back) {
            spdlog::info("send: the microphone is back");
        }
        if (news)
            news(what);
    };
    m_device = std::make_unique<audio::DeviceOwner>(std::move(options));
    m_device->open(true);
    if (m_impl->paused.load())
        m_device->pause(true);
    running.store(true);
    m_thread = NamedThread("mic-pump", [this] { pump(); });
    return std::nullopt;
}

std::optional<std::string> MicCapture::open(const std::string& device, Consumer consumer) {
    struct First {
        std::mutex lock;
        std::condition_variable told;
        std::optional<audio::DeviceNews> news;
    };
    auto first = std::make_shared<First>();
    if (auto failure = openBehind(device, std::move(consumer), [first](audio::DeviceNews news) {
            {
                std::lock_guard guard(first->lock);
                if (!first->news)
                    first->news = news;
            }
            first->told.notify_all();
        }))
        return failure;
    std::unique_lock guard(first->lock);
    first->told.wait_for(guard, kOpenWait, [&] { return first->news.has_value(); });
    if (first->news == audio::DeviceNews::Failed) {
        guard.unlock();
        stop();
        return std::string("Couldn't open the microphone");
    }
    return std::nullopt;
}

void MicCapture::setPaused(bool paused) {
    if (m_impl->paused.exchange(paused) == paused)
        return;
    if (paused)
        m_impl->pauses.fetch_add(1);
    if (m_device)
        m_device->pause(paused);
    if (paused) {
        level.store(0.0f);
        if (m_impl->input)
            m_impl->input->peak.store(0.0f);
    }
    if (m_impl->input)
        m_impl->input->writes.bump();
}

bool MicCapture::paused() const {
    return m_impl->paused.load();
}

void MicCapture::stop() {
    if (onPumpThread()) {
        spdlog::error("send: the microphone's consumer tried to stop its own capture");
        return;
    }
    // The device closes on its owner's thread, which keeps what its callback writes to till then.
    if (m_device) {
        m_device->close();
        m_device.reset();
    }
    running.store(false);
    if (m_impl->input)
        m_impl->input->writes.bump();
    m_thread.join();
    m_thread = NamedThread();
    m_impl->pumpId.store(std::thread::id{});
    m_impl->input.reset();
    m_impl->waiting.store(0);
    level.store(0.0f);
}

uint32_t MicCapture::waiting() const {
    return m_impl->waiting.load(std::memory_order_relaxed);
}

void MicCapture::pump() {
    m_impl->pumpId.store(std::this_thread::get_id());
    std::vector<float> floats(kMicChunkFrames, 0.0f);
    std::vector<short> pcm(kMicChunkFrames, 0);
    const std::shared_ptr<MicInput> input = m_impl->input;
    auto& ring = *input->ring;
    auto lastPublished = std::chrono::steady_clock::now();
    uint32_t emptiedAt = m_impl->pauses.load();
    while (running.load()) {
        // Woken by the device's callbacks rather than by a timer: an idle pump costs nothing.
        // stop() clears `running` before its bump, so a pump that saw the bump sees the stop too.
        const uint32_t seen = input->writes.load();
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
            input->writes.waitWhile(seen);
            continue;
        }
        if (ring.used() < kMicChunkFrames) {
            input->writes.waitWhile(seen);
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
            level.store(input->peak.exchange(0.0f));
            lastPublished = now;
        }
    }
}

} // namespace sonvela::hangout
