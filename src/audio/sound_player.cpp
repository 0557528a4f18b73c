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
// How long a player's end waits for its engine to close the output.
constexpr auto kEngineEndWait = std::chrono::seconds(1);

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
    case SV_AUDIO_ERROR_TIMED_OUT:
        return "the sound server didn't answer in time";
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

/// A sound handed over by play, with the output chosen when it was asked for.
struct QueuedSound {
    std::unique_ptr<PlayingSound> sound;
    std::string deviceName;
};

} // namespace

/// What the engine thread works with. The thread holds a share of it, so an engine left closing a
/// stalled output when its player goes still has everything it touches.
struct SoundPlayer::Impl {
    explicit Impl(const platform::Clock& c) : clock(c) {}

    const platform::Clock& clock;

    // Guarded by lock: what play hands over, and the engine's life.
    std::mutex lock;
    std::condition_variable wake;
    std::vector<QueuedSound> incoming;
    bool running = false; ///< an engine thread is at work; it clears this as the last thing it does
    bool stop = false;
    bool failing = false; ///< the last open failed: another failure is not warned about again

    // The engine thread's own.
    SvAudioDevice* device = nullptr;
    bool contextHeld = false;
    std::string openName;
    SpscRing<float> ring{kPlayerRingFrames * kChannels};
    std::atomic<bool> lost{false};
    std::vector<std::unique_ptr<PlayingSound>> sounds;

    static void onData(void* user, float* output, const float*, uint32_t frames) {
        // Only moves samples; whatever the ring lacks stays silent.
        static_cast<Impl*>(user)->ring.read(output, frames * kChannels);
    }
    static void onLost(void* user) { static_cast<Impl*>(user)->lost.store(true); }

    /// The engine thread: opens the output for the sounds handed over, mixes them, and closes the
    /// output and ends once it has been quiet for kIdleClose. Opening and closing a device can wait
    /// on the sound server for seconds, so they happen here and never on the thread that plays.
    void run() {
        std::vector<float> mix(kChunkFrames * kChannels), part;
        std::unique_lock guard(lock);
        auto lastSound = clock.now();
        while (!stop) {
            if (!incoming.empty()) {
                auto taken = std::move(incoming);
                incoming.clear();
                guard.unlock();
                const SvAudioResult r = startSounds(std::move(taken));
                guard.lock();
                if (r != SV_AUDIO_OK) {
                    // Tried again at the next sound: a sound server that restarted during a quiet
                    // spell answers again later. Said once while it keeps failing. Sounds asked for
                    // meanwhile go with these, and the next one starts a new engine.
                    if (failing)
                        spdlog::debug("sounds: the output didn't open again: {}", describe(r));
                    else
                        spdlog::warn("sounds: the output didn't open: {}", describe(r));
                    failing = true;
                    incoming.clear();
                    retire();
                    return;
                }
                failing = false;
                lastSound = clock.now();
                continue;
            }
            const bool playing =
                std::any_of(sounds.begin(), sounds.end(), [](const auto& s) { return !s->atEnd.load(); });
            if (!playing) {
                // Nothing is mixed: the device plays out what the ring holds, then silence. Once all
                // of it has played and the quiet has lasted, the output closes between two silent
                // samples, so neither the close nor the next open clicks.
                if (ring.used() == 0 && clock.now() - lastSound >= kIdleClose) {
                    guard.unlock();
                    closeOutput();
                    guard.lock();
                    if (!incoming.empty())
                        continue; // a sound came while the output closed: it opens again
                    retire();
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
            guard.unlock();
            mixChunk(mix, part);
            guard.lock();
        }
        guard.unlock();
        closeOutput();
        guard.lock();
        retire();
    }

    /// Puts the sounds on the output they were asked for, opening it (again) where needed; what
    /// the open answered when it failed, and the sounds are dropped.
    SvAudioResult startSounds(std::vector<QueuedSound> taken) {
        const std::string& wanted = taken.back().deviceName;
        // A changed choice, or an output gone, cuts off what plays; the new sounds start on the new one.
        if (device && (wanted != openName || lost.load()))
            closeOutput();
        if (!device)
            if (const SvAudioResult r = openOutput(wanted); r != SV_AUDIO_OK)
                return r;
        std::erase_if(sounds, [](const auto& s) { return s->atEnd.load(); });
        for (auto& queued : taken)
            sounds.push_back(std::move(queued.sound));
        return SV_AUDIO_OK;
    }

    void mixChunk(std::vector<float>& mix, std::vector<float>& part) {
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

    SvAudioResult openOutput(const std::string& name) {
        SvAudioResult r = sv_audio_context_acquire();
        if (r != SV_AUDIO_OK)
            return r;
        contextHeld = true;
        const auto resolved = resolveDevice(DeviceKind::Playback, name);
        SvAudioDeviceConfig config = sv_audio_device_config_init(SV_AUDIO_PLAYBACK);
        config.deviceName = resolved ? resolved->c_str() : nullptr;
        config.sampleRate = kPlayerRate;
        config.channels = kChannels;
        config.dataCallback = &Impl::onData;
        config.lostCallback = &Impl::onLost;
        config.user = this;
        lost = false;
        if (!ring.ok())
            r = SV_AUDIO_ERROR_OUT_OF_MEMORY;
        if (r == SV_AUDIO_OK)
            r = sv_audio_device_open(&config, &device);
        if (r == SV_AUDIO_OK)
            r = sv_audio_device_start(device);
        if (r != SV_AUDIO_OK) {
            closeOutput();
            return r;
        }
        openName = name;
        return SV_AUDIO_OK;
    }

    void closeOutput() {
        sv_audio_device_close(device);
        device = nullptr;
        if (contextHeld)
            sv_audio_context_release();
        contextHeld = false;
        sounds.clear();
        float drain[256];
        while (ring.read(drain, 256) > 0) {
        }
    }

    /// The engine's last act, with the lock held: after it the thread only returns, so whoever
    /// joins it next waits for nothing.
    void retire() {
        running = false;
        wake.notify_all();
    }
};

SoundPlayer::SoundPlayer(const platform::Clock& clock) : m_impl(std::make_shared<Impl>(clock)) {}

SoundPlayer::~SoundPlayer() {
    std::unique_lock guard(m_impl->lock);
    m_impl->stop = true;
    m_impl->wake.notify_all();
    // An output whose close stalls must not hold the program's exit: the engine finishes behind.
    const bool ended = m_impl->wake.wait_for(guard, kEngineEndWait, [this] { return !m_impl->running; });
    guard.unlock();
    if (ended) {
        m_engine.join();
    } else {
        spdlog::warn("sounds: the output didn't close in time; it finishes closing behind");
        m_engine.detach();
    }
}

std::unique_ptr<SoundPlayer> SoundPlayer::create() {
    return create(platform::systemClock());
}

std::unique_ptr<SoundPlayer> SoundPlayer::create(const platform::Clock& clock) {
    return std::unique_ptr<SoundPlayer>(new SoundPlayer(clock));
}

bool SoundPlayer::play(std::vector<uint8_t> bytes, float volume) {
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
    bool start = false;
    {
        std::lock_guard guard(d.lock);
        d.incoming.push_back(QueuedSound{std::move(sound), outputDeviceName()});
        start = !d.running;
        d.running = true;
    }
    if (!start) {
        d.wake.notify_all();
        return true;
    }
    // The engine before, if any, has retired: all it has left to do is return.
    m_engine.join();
    m_engine = NamedThread("sounds", [impl = m_impl] { impl->run(); });
    return true;
}

} // namespace sonvela::audio
