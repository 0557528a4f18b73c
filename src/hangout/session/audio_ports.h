#pragma once
// The session's sound goes through these seams: the stage that plays the voices, the microphone
// capture, the echo canceller and the send mix. The running program wires the hangout audio's own
// objects in; tests give stand-ins, since the spatial engine runs once per process.

#include "hangout/hangout_audio_prefs.h"
#include "hangout/voice.h"
#include "platform/audio/device_owner.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonvela {
class Executor;
}

namespace sonvela::audio {
class SoundPack;
}

namespace sonvela::hangout {

/// The output of a hangout: voices and hangout sounds.
class StagePort {
public:
    struct DeviceStats {
        std::string backend;
        uint32_t sampleRate = 0;
        uint32_t periodFrames = 0;
        uint32_t periods = 0;
        uint32_t maxRequest = 0;
        double driftPpm = 0;
        double seconds = 0;
        uint32_t queueMs = 0;
        uint32_t queueRaises = 0;
    };

    virtual ~StagePort() = default;
    /// Starts on the named output (empty: the default); a sentence for the user on failure.
    virtual std::optional<std::string> start(const std::string& output) = 0;
    virtual void stop() = 0;
    virtual void setOutput(const std::string& name) = 0;
    virtual void setSpatial(bool on) = 0;
    virtual void setVolume(float volume) = 0;
    virtual void loadSounds(const audio::SoundPack& pack) = 0;
    virtual void playSound(const std::string& name, float volume) = 0;
    /// Plays a program sound by its pack name on the stage's output; false when it did not.
    virtual bool playClip(const std::string& name,
                          const std::function<std::optional<std::vector<uint8_t>>()>& loader,
                          float volume) = 0;
    virtual std::shared_ptr<Voice> addVoice(const std::string& identity, bool centred) = 0;
    virtual void removeVoice(const std::string& identity) = 0;
    /// Every voice leaves, freeing its engine voice.
    virtual void removeVoices() = 0;
    virtual std::shared_ptr<Voice> voice(const std::string& identity) const = 0;
    virtual void setCentred(const std::string& identity, bool centred) = 0;
    virtual std::optional<DeviceStats> deviceStats() const = 0;
    virtual std::vector<std::pair<std::string, Voice::Stats>> voiceStats() const = 0;
    virtual uint64_t clipCount() const = 0;
    /// Who hears what became of the output device, on any thread; set once, before the first start.
    /// A stage that opens its device before start returns has nothing to tell.
    virtual void onDevice(std::function<void(audio::DeviceNews)> /*listener*/) {}
};

/// The microphone: 480 mono frames at 48 kHz per chunk, handed to the consumer on its pump thread.
class MicPort {
public:
    using Consumer = std::function<void(int16_t* samples, std::size_t frames)>;
    virtual ~MicPort() = default;
    /// Opens the named input (empty: the default); a sentence for the user on failure.
    virtual std::optional<std::string> open(const std::string& device, Consumer consumer) = 0;
    /// Stops the pump and joins it; the consumer is not called afterwards.
    virtual void stop() = 0;
    virtual bool running() const = 0;
    /// The input's peak over the last window of about 100 ms; 0 while stopped.
    virtual float level() const { return 0.0f; }
    /// Frames captured and not yet handed to the consumer: how far behind the chunk in hand is.
    virtual std::size_t waiting() const { return 0; }
    /// While paused nothing is captured and the consumer isn't called; kept across opens. Going on
    /// takes a chunk or two, and what came before the pause is never handed on after it.
    virtual void setPaused(bool paused) = 0;
    /// Who hears what became of the device, on any thread; set once, before the first open. A
    /// microphone whose open says how it went has nothing more to tell.
    virtual void onDevice(std::function<void(audio::DeviceNews)> /*listener*/) {}
};

/// The most a chunk may lag behind the microphone and still be sent: 50 ms at 48 kHz.
inline constexpr std::size_t kMicLateFrames = 2400;

/// Echo cancellation of the microphone against what the stage plays.
class EchoPort {
public:
    virtual ~EchoPort() = default;
    virtual void setup() = 0;
    virtual bool available() const = 0;
    /// In place, on the pump thread, on every chunk; the chunk stays untouched while disabled.
    virtual void processNear(int16_t* samples, std::size_t frames) = 0;
    /// Follows the microphone's pause: what plays meanwhile is no reference for what comes after.
    virtual void setPaused(bool /*paused*/) {}
    std::atomic<bool> enabled{false};
};

/// What one extra send source is doing, as the mixer shows it.
enum class SourceState : int { Off = 0, NotRunning = 1, Opening = 2, Sending = 3, Failed = 4 };

/// The microphone with its gain and mute, plus the extra sources, through a limiter, in stereo.
class SendPort {
public:
    struct RefreshReport {
        std::vector<std::string> opened;
        std::vector<std::pair<std::string, std::string>> failed;
        std::vector<std::string> stopped;
        std::vector<std::string> restarted;
    };
    struct HealthReport {
        std::vector<std::string> sending;
        std::vector<std::string> stopped;
    };

    virtual ~SendPort() = default;
    /// On the pump thread: the stereo block of the same frame count.
    virtual const int16_t* mix(const int16_t* mono, std::size_t frames) = 0;
    virtual bool active() const = 0;
    virtual void setActive(bool active) = 0;
    virtual bool isSending() const = 0;
    virtual std::vector<ExtraInput> sources() const = 0;
    virtual bool addSource(const ExtraInput& source) = 0;
    virtual void removeSource(const std::string& name) = 0;
    virtual void setSourceEnabled(const std::string& name, bool enabled) = 0;
    virtual void setSourceGain(const std::string& name, float gain) = 0;
    virtual void setSources(std::vector<ExtraInput> sources) = 0;
    /// The state and, when failed, the lower-case phrase that follows the name.
    virtual std::pair<SourceState, std::string> sourceState(const std::string& name) const = 0;
    virtual RefreshReport refresh() = 0;
    virtual HealthReport checkHealth() = 0;
    /// The running source's peak since its last reset; 0 when it does not run.
    virtual float level(const std::string& /*name*/) const { return 0.0f; }
    virtual void resetLevel(const std::string& /*name*/) {}

    std::atomic<bool> micMuted{true};
    std::atomic<float> micGain{1.0f};
};

/// The microphone alone, duplicated into both channels: what is sent while no send mix with extra
/// sources is wired in.
class MicOnlySend final : public SendPort {
public:
    const int16_t* mix(const int16_t* mono, std::size_t frames) override;
    bool active() const override { return m_active; }
    void setActive(bool active) override { m_active = active; }
    bool isSending() const override { return false; }
    std::vector<ExtraInput> sources() const override { return m_sources; }
    bool addSource(const ExtraInput& source) override;
    void removeSource(const std::string& name) override;
    void setSourceEnabled(const std::string& name, bool enabled) override;
    void setSourceGain(const std::string& name, float gain) override;
    void setSources(std::vector<ExtraInput> sources) override { m_sources = std::move(sources); }
    std::pair<SourceState, std::string> sourceState(const std::string& name) const override;
    RefreshReport refresh() override { return {}; }
    HealthReport checkHealth() override { return {}; }

private:
    bool m_active = false;
    std::vector<ExtraInput> m_sources;
    std::vector<int16_t> m_block; // pump thread only
};

/// What the session plays on while its stage is not its own (a start on its way, or none): nothing
/// plays, and each voice asked for is one that reaches no engine.
class NoStage final : public StagePort {
public:
    std::optional<std::string> start(const std::string&) override { return std::nullopt; }
    void stop() override {}
    void setOutput(const std::string&) override {}
    void setSpatial(bool) override {}
    void setVolume(float) override {}
    void loadSounds(const audio::SoundPack&) override {}
    void playSound(const std::string&, float) override {}
    bool playClip(const std::string&, const std::function<std::optional<std::vector<uint8_t>>()>&,
                  float) override {
        return false;
    }
    std::shared_ptr<Voice> addVoice(const std::string&, bool centred) override {
        return std::make_shared<Voice>(centred);
    }
    void removeVoice(const std::string&) override {}
    void removeVoices() override {}
    std::shared_ptr<Voice> voice(const std::string&) const override { return nullptr; }
    void setCentred(const std::string&, bool) override {}
    std::optional<DeviceStats> deviceStats() const override { return std::nullopt; }
    std::vector<std::pair<std::string, Voice::Stats>> voiceStats() const override { return {}; }
    uint64_t clipCount() const override { return 0; }
};

/// No echo cancellation: the microphone passes untouched.
class NoEcho final : public EchoPort {
public:
    void setup() override {}
    bool available() const override { return false; }
    void processNear(int16_t*, std::size_t) override {}
};

/// The hangout audio's own objects: the stage over the spatial engine (its output tapped for the
/// echo canceller's far end when `echo` is the engine's; its HRTF set built on the executor's
/// pool), the microphone capture, the echo canceller (over the audio processing of the LiveKit
/// library in `liveKitFolder`, else of the WebRTC library) and the send mix of `channels` channels.
std::unique_ptr<EchoPort> makeEngineEcho(const std::filesystem::path& liveKitFolder = {});
std::unique_ptr<StagePort> makeEngineStage(EchoPort& echo, Executor& executor);
std::unique_ptr<MicPort> makeEngineMic();
std::unique_ptr<SendPort> makeEngineSend(std::size_t channels);

} // namespace sonvela::hangout
