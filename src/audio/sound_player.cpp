#include "audio/sound_player.h"

#include "audio/device_choice.h"
#include "core/named_thread.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/decoder.h"
#include "platform/audio/spsc_ring.h"
#include "platform/clock.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace sonvela::audio {

namespace {

constexpr uint32_t kPlayerRate = 48000;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kChunkFrames = 256;
// About 40 ms mixed ahead: short enough that a cue sounds at once.
constexpr uint32_t kPlayerRingFrames = 2048;
// How often a quiet engine looks at the clock; a new sound wakes it at once.
constexpr auto kQuietPoll = std::chrono::milliseconds(20);

const char* describe(SvAudioResult r) {
    switch (r) {
    case SV_AUDIO_OK:
        return "no error";
    case SV_AUDIO_ERROR_INVALID_ARGS:
        return "invalid arguments";
    case SV_AUDIO_ERROR_NO_BACKEND:
        return "no audio system";
    case SV_AUDIO_ERROR_DEVICE_FAILED:
        return "the device failed";
    case SV_AUDIO_ERROR_OUT_OF_MEMORY:
        return "out of memory";
    case SV_AUDIO_ERROR_WRONG_BACKEND:
        return "wrong backend";
    }
    return "unknown error";
}

/// One sound: its bytes outlive the decoder that reads them.
struct PlayingSound {
    std::vector<uint8_t> bytes;
    std::unique_ptr<Decoder> decoder;
    float volume = 1.0f;
    std::atomic<bool> atEnd{false};
};

} // namespace

struct SoundPlayer::Impl {
    explicit Impl(const platform::Clock& c) : clock(c) {}

    const platform::Clock& clock;
    bool engineReady = false;
    bool openFailed = false;
    std::string deviceName;

    SvAudioDevice* device = nullptr;
    bool contextHeld = false;
    SpscRing<float> ring{kPlayerRingFrames * kChannels};
    std::atomic<bool> lost{false};

    std::mutex lock; // guards sounds and stop against the engine thread
    std::condition_variable wake;
    bool stop = false;
    // Set by the engine when it closes the quiet output and ends; the next sound starts a new one.
    bool retired = false;
    std::vector<std::unique_ptr<PlayingSound>> sounds;
    NamedThread engine;

    static void onData(void* user, float* output, const float*, uint32_t frames) {
        // Only moves samples; whatever the ring lacks stays silent.
        static_cast<Impl*>(user)->ring.read(output, frames * kChannels);
    }
    static void onLost(void* user) { static_cast<Impl*>(user)->lost.store(true); }

    void mixLoop() {
        std::vector<float> mix(kChunkFrames * kChannels), part;
        std::unique_lock guard(lock);
        auto lastSound = clock.now();
        while (!stop) {
            const bool playing =
                std::any_of(sounds.begin(), sounds.end(), [](const auto& s) { return !s->atEnd.load(); });
            if (!playing) {
                // Nothing is mixed: the device plays out what the ring holds, then silence. Once all
                // of it has played and the quiet has lasted, the output closes between two silent
                // samples, so neither the close nor the next open clicks.
                if (ring.used() == 0 && clock.now() - lastSound >= kIdleClose) {
                    retired = true;
                    sounds.clear();
                    guard.unlock();
                    sv_audio_device_close(device);
                    device = nullptr;
                    return;
                }
                wake.wait_for(guard, kQuietPoll);
                continue;
            }
            lastSound = clock.now();
            if (ring.freeRoom() < kChunkFrames * kChannels) {
                wake.wait_for(guard, std::chrono::milliseconds(2));
                continue;
            }
            std::fill(mix.begin(), mix.end(), 0.0f);
            for (auto& sound : sounds) {
                if (sound->atEnd.load(std::memory_order_relaxed))
                    continue;
                const uint32_t ch = sound->decoder->channels();
                part.resize(size_t(kChunkFrames) * ch);
                const uint64_t got = sound->decoder->read(part.data(), kChunkFrames);
                for (uint64_t f = 0; f < got; ++f) {
                    const float left = part[f * ch];
                    const float right = ch > 1 ? part[f * ch + 1] : left;
                    mix[f * 2] += left * sound->volume;
                    mix[f * 2 + 1] += right * sound->volume;
                }
                if (got < kChunkFrames)
                    sound->atEnd.store(true);
            }
            ring.write(mix.data(), uint32_t(mix.size()));
        }
    }

    void shutdownEngine() {
        if (engine.joinable()) {
            {
                std::lock_guard guard(lock);
                stop = true;
            }
            wake.notify_all();
            engine.join();
        }
        sv_audio_device_close(device);
        device = nullptr;
        sounds.clear();
        if (contextHeld)
            sv_audio_context_release();
        contextHeld = false;
        engineReady = false;
        lost = false;
        stop = false;
        retired = false;
        float drain[256];
        while (ring.read(drain, 256) > 0) {
        }
    }

    SvAudioResult startEngine(const std::optional<std::string>& resolved) {
        SvAudioResult r = sv_audio_context_acquire();
        if (r != SV_AUDIO_OK)
            return r;
        contextHeld = true;
        SvAudioDeviceConfig config = sv_audio_device_config_init(SV_AUDIO_PLAYBACK);
        config.deviceName = resolved ? resolved->c_str() : nullptr;
        config.sampleRate = kPlayerRate;
        config.channels = kChannels;
        config.dataCallback = &Impl::onData;
        config.lostCallback = &Impl::onLost;
        config.user = this;
        if (!ring.ok())
            r = SV_AUDIO_ERROR_OUT_OF_MEMORY;
        if (r == SV_AUDIO_OK)
            r = sv_audio_device_open(&config, &device);
        if (r == SV_AUDIO_OK)
            r = sv_audio_device_start(device);
        if (r != SV_AUDIO_OK) {
            shutdownEngine();
            return r;
        }
        engine = NamedThread("sounds", [this] { mixLoop(); });
        return SV_AUDIO_OK;
    }
};

SoundPlayer::SoundPlayer(const platform::Clock& clock) : m_impl(std::make_unique<Impl>(clock)) {}

SoundPlayer::~SoundPlayer() {
    m_impl->shutdownEngine();
}

std::unique_ptr<SoundPlayer> SoundPlayer::create() {
    return create(platform::systemClock());
}

std::unique_ptr<SoundPlayer> SoundPlayer::create(const platform::Clock& clock) {
    return std::unique_ptr<SoundPlayer>(new SoundPlayer(clock));
}

bool SoundPlayer::ensureOutput() {
    Impl& d = *m_impl;
    std::string name = outputDeviceName();
    // A retired engine is ending on its own: the join waits at most for a close already under way.
    const bool retired = [&d] {
        std::lock_guard guard(d.lock);
        return d.retired;
    }();
    if (retired)
        d.shutdownEngine();
    const bool broken = d.engineReady && d.lost.load();
    if (name == d.deviceName && !broken) {
        if (d.engineReady)
            return true;
        if (d.openFailed)
            return false; // not tried again until the choice changes
    } else if (d.engineReady) {
        d.shutdownEngine();
    }
    d.deviceName = std::move(name);
    d.openFailed = false;
    const SvAudioResult r = d.startEngine(resolveDevice(DeviceKind::Playback, d.deviceName));
    if (r != SV_AUDIO_OK) {
        d.openFailed = true;
        spdlog::warn("sounds: the output didn't open: {}", describe(r));
        return false;
    }
    d.engineReady = true;
    return true;
}

bool SoundPlayer::play(std::vector<uint8_t> bytes, float volume) {
    if (!ensureOutput())
        return false;
    auto sound = std::make_unique<PlayingSound>();
    sound->bytes = std::move(bytes);
    sound->decoder = Decoder::openMemory(sound->bytes.data(), sound->bytes.size(), kPlayerRate);
    if (!sound->decoder) {
        spdlog::warn("sounds: a sound didn't decode: {}",
                     sound->bytes.empty() ? "no bytes" : "not a known format");
        return false;
    }
    // NaN plays silent, like any volume below the range.
    sound->volume = volume > 0.0f ? std::min(volume, 1.0f) : 0.0f;
    Impl& d = *m_impl;
    for (;;) {
        {
            std::lock_guard guard(d.lock);
            // The engine may have closed the output since it was ensured: then open a new one.
            if (!d.retired) {
                std::erase_if(d.sounds, [](const auto& s) { return s->atEnd.load(); });
                d.sounds.push_back(std::move(sound));
                break;
            }
        }
        if (!ensureOutput())
            return false;
    }
    d.wake.notify_all();
    return true;
}

} // namespace sonvela::audio
