#include "audio/sound_player.h"

#include "audio/device_choice.h"
#include "core/named_thread.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/decoder.h"
#include "platform/audio/device_owner.h"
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

/// What the engine thread works with. The output's owner keeps a share of it while its device is
/// open, so a device whose close stalls still has the ring its callback reads.
struct SoundPlayer::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(const platform::Clock& c) : clock(c) {}

    const platform::Clock& clock;

    // Guarded by lock: what play hands over, and the engine's life.
    std::mutex lock;
    std::condition_variable wake;
    std::vector<QueuedSound> incoming;
    bool running = false; ///< an engine thread is at work; it clears this as the last thing it does
    bool stop = false;

    // Told by the output's owner, on its thread.
    std::atomic<bool> openFailed{false}; ///< the sounds waiting for it go
    std::atomic<bool> unplugged{false};  ///< the next sound opens it again
    std::atomic<bool> failing{false};    ///< a failure that lasts is warned about once
    // The name the owner opens; guarded by nameLock, since the owner asks for it on its thread.
    std::mutex nameLock;
    std::string wantedName;

    // The engine thread's own.
    std::unique_ptr<DeviceOwner> output; ///< asked only from the engine thread
    bool asked = false;                  ///< the output is asked to be open
    std::string openName;
    SpscRing<float> ring{kPlayerRingFrames * kChannels};
    /// The ring's samples are stale: the callback drops them, or the engine once no device is
    /// open; nothing new goes in meanwhile.
    std::atomic<bool> dropRing{false};
    std::vector<std::unique_ptr<PlayingSound>> sounds;

    static void onData(void* user, float* output, const float*, uint32_t frames) {
        // Only moves samples; whatever the ring lacks stays silent.
        auto* self = static_cast<Impl*>(user);
        if (self->dropRing.load()) {
            while (self->ring.read(output, frames * kChannels) > 0) {
            }
            std::fill(output, output + size_t(frames) * kChannels, 0.0f);
            self->dropRing = false;
            return;
        }
        self->ring.read(output, frames * kChannels);
    }

    void onOutput(DeviceNews news, SvAudioResult why) {
        switch (news) {
        case DeviceNews::Opened:
        case DeviceNews::Back:
            if (news == DeviceNews::Back)
                spdlog::info("sounds: the output is back");
            failing = false;
            break;
        case DeviceNews::Failed:
            // Tried again at the next sound: a sound server that restarted during a quiet spell
            // answers again later. Said once while it keeps failing.
            if (failing.exchange(true))
                spdlog::debug("sounds: the output didn't open again: {}", describe(why));
            else
                spdlog::warn("sounds: the output didn't open: {}", describe(why));
            openFailed = true;
            break;
        case DeviceNews::Lost:
            spdlog::warn("sounds: the output went with the sound server; waiting for it");
            break;
        case DeviceNews::Unplugged:
            unplugged = true;
            break;
        }
        wake.notify_all();
    }

    std::unique_ptr<DeviceOwner> makeOutput() {
        DeviceOwner::Options options;
        options.thread = "sounds-out";
        options.config = sv_audio_device_config_init(SV_AUDIO_PLAYBACK);
        options.config.sampleRate = kPlayerRate;
        options.config.channels = kChannels;
        options.config.dataCallback = &Impl::onData;
        options.config.user = this;
        options.config.streamName = "Sounds";
        options.config.role = "event";
        options.keep = shared_from_this();
        options.deviceName = [this] {
            std::string name;
            {
                std::lock_guard guard(nameLock);
                name = wantedName;
            }
            const auto resolved = resolveDevice(DeviceKind::Playback, name);
            return resolved ? *resolved : std::string();
        };
        // Told on the owner's thread; the player outlives its output's owner.
        options.news = [this](DeviceNews news, SvAudioResult why) { onOutput(news, why); };
        return std::make_unique<DeviceOwner>(std::move(options));
    }

    /// The engine thread: mixes the sounds handed over, asks for the output they need, and once it
    /// has been quiet for kIdleClose asks for it closed and ends. Opening and closing the device
    /// are its owner's, so nothing here waits on the sound server.
    void run() {
        std::vector<float> mix(kChunkFrames * kChannels), part;
        std::unique_lock guard(lock);
        auto lastSound = clock.now();
        while (!stop) {
            if (openFailed.exchange(false)) {
                // The sounds waiting for it go; sounds asked for meanwhile go with them, and the
                // next one tries again.
                asked = false;
                sounds.clear();
                dropRing = true;
            }
            if (asked && output->isLost() && !sounds.empty()) {
                // A cue that can't sound now would only come late: it goes, and a quiet output
                // closes as it would.
                sounds.clear();
                dropRing = true;
            }
            if (dropRing.load() && output && output->atRest()) {
                float drain[256];
                while (ring.read(drain, 256) > 0) {
                }
                dropRing = false;
            }
            if (!incoming.empty()) {
                auto taken = std::move(incoming);
                incoming.clear();
                guard.unlock();
                startSounds(std::move(taken));
                guard.lock();
                lastSound = clock.now();
                continue;
            }
            const bool playing =
                std::any_of(sounds.begin(), sounds.end(), [](const auto& s) { return !s->atEnd.load(); });
            if (!playing) {
                // Nothing is mixed: the device plays out what the ring holds, then silence. Once all
                // of it has played and the quiet has lasted, the output closes between two silent
                // samples, so neither the close nor the next open clicks. A device away with its
                // server plays nothing out: it closes once the quiet has lasted.
                const bool playedOut = ring.used() == 0 || !asked || output->isLost();
                if (playedOut && clock.now() - lastSound >= kIdleClose) {
                    closeOutput();
                    retire();
                    return;
                }
                wake.wait_for(guard, kQuietPoll);
                continue;
            }
            lastSound = clock.now();
            if (dropRing.load() || ring.freeRoom() < kChunkFrames * kChannels) {
                wake.wait_for(guard, std::chrono::milliseconds(2));
                continue;
            }
            guard.unlock();
            mixChunk(mix, part);
            guard.lock();
        }
        closeOutput();
        retire();
    }

    /// Puts the sounds on the output they were asked for, asking for it open, or open again on a
    /// changed choice or after it went: what played on the one before is cut off.
    void startSounds(std::vector<QueuedSound> taken) {
        const std::string& wanted = taken.back().deviceName;
        const bool unpluggedBefore = unplugged.exchange(false);
        if (!output)
            output = makeOutput();
        if (!asked || wanted != openName || unpluggedBefore) {
            {
                std::lock_guard guard(nameLock);
                wantedName = wanted;
            }
            if (asked) {
                sounds.clear();
                dropRing = true;
                output->reopen();
            } else {
                output->open(true);
            }
            asked = true;
            openName = wanted;
        }
        if (!ring.ok()) {
            spdlog::warn("sounds: no room to mix");
            return;
        }
        std::erase_if(sounds, [](const auto& s) { return s->atEnd.load(); });
        for (auto& queued : taken)
            sounds.push_back(std::move(queued.sound));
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

    /// Asks for the output closed; what it held is stale by the next open.
    void closeOutput() {
        if (output && asked)
            output->close();
        asked = false;
        sounds.clear();
        if (ring.used() > 0)
            dropRing = true;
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
    {
        std::lock_guard guard(m_impl->lock);
        m_impl->stop = true;
    }
    m_impl->wake.notify_all();
    // The engine only mixes and asks, so it ends at once; the output's owner closes the device
    // behind, never waiting on the sound server.
    m_engine.join();
    m_impl->output.reset();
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
