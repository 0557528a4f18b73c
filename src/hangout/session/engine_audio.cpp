// The session's seams over the hangout audio's own objects.

#include "hangout/echo_canceller.h"
#include "hangout/mic_capture.h"
#include "hangout/send_mix.h"
#include "hangout/session/audio_ports.h"
#include "hangout/session/livekit_echo_module.h"
#include "hangout/stage.h"

namespace sonvela::hangout {
namespace {

// Puts the engine's audio objects behind the session's ports: each class holds one such object by
// value, forwards calls to it and converts the types that differ. Switches that the session stores
// as atomics on a port are copied down at the next chunk, on the pump thread. The stage is tied to
// the echo port it is built with, since its output tap points at that port's canceller, so the
// echo port has to outlive the stage. Device news reaches a listener that has to be set before the
// first start or open.
class EngineEcho final : public EchoPort {
public:
    explicit EngineEcho(std::filesystem::path liveKitFolder)
        : m_canceller([folder = std::move(liveKitFolder)] { return makePreferredEchoModule(folder); }) {}
    void setup() override { m_canceller.setup(); }
    bool available() const override { return m_canceller.available(); }
    void processNear(int16_t* samples, std::size_t frames) override {
        // The session flips the port's own flag, which the canceller can't see; copied here, a
        // change takes effect with the next chunk.
        m_canceller.enabled.store(enabled.load());
        m_canceller.processNear(samples, frames);
    }
    // Passed on at once rather than with a chunk, because no chunks arrive while the microphone is
    // paused.
    void setPaused(bool paused) override { m_canceller.setPaused(paused); }
    // Not part of EchoPort: the stage reaches it by casting to this class.
    EchoCanceller& canceller() { return m_canceller; }

private:
    EchoCanceller m_canceller;
};

class EngineStage final : public StagePort {
public:
    EngineStage(EchoPort& echo, Executor& executor) : m_stage(executor) {
        // With another EchoPort, such as NoEcho, the cast gives null, the tap stays as
        // default-built and no canceller hears the output.
        if (auto* engine = dynamic_cast<EngineEcho*>(&echo))
            m_tap = Stage::OutputTap{&EchoCanceller::onOutput, &engine->canceller()};
        // The start waits for no device: the pool worker that runs it is back at once.
        m_stage.openDeviceBehind([this](audio::DeviceNews news) {
            // The listener is looked up when the news comes, so it can be set after construction;
            // until then news is dropped.
            if (m_listener)
                m_listener(news);
        });
    }
    // Stops the stage while the tap and the listener, which it may still use, exist.
    ~EngineStage() override { m_stage.stop(); }
    std::optional<std::string> start(const std::string& output) override {
        return m_stage.start(output, m_tap);
    }
    void stop() override { m_stage.stop(); }
    void setOutput(const std::string& name) override { m_stage.setOutput(name); }
    void setSpatial(bool on) override { m_stage.setSpatial(on); }
    void setVolume(float volume) override { m_stage.setVolume(volume); }
    void loadSounds(const audio::SoundPack& pack) override { m_stage.loadSounds(pack); }
    void playSound(const std::string& name, float volume) override { m_stage.playSound(name, volume); }
    bool playClip(const std::string& name, const std::function<std::optional<std::vector<uint8_t>>()>& loader,
                  float volume) override {
        // Before the stage has started this answers false without calling the stage, so the loader
        // isn't run.
        return m_stage.started() && m_stage.playClip(name, loader, volume);
    }
    std::shared_ptr<Voice> addVoice(const std::string& identity, bool centred) override {
        return m_stage.addVoice(identity, centred);
    }
    void removeVoice(const std::string& identity) override { m_stage.removeVoice(identity); }
    void removeVoices() override { m_stage.removeVoices(); }
    std::shared_ptr<Voice> voice(const std::string& identity) const override {
        return m_stage.voice(identity);
    }
    void setCentred(const std::string& identity, bool centred) override {
        m_stage.setCentred(identity, centred);
    }
    std::optional<DeviceStats> deviceStats() const override {
        const auto s = m_stage.deviceStats();
        if (!s)
            return std::nullopt;
        // Filled by position, so the order must follow DeviceStats; swapping two of the uint32_t
        // values would still compile.
        return DeviceStats{s->backend,  s->sampleRate, s->periodFrames, s->periods,    s->maxRequest,
                           s->driftPpm, s->seconds,    s->queueMs,      s->queueRaises};
    }
    std::vector<std::pair<std::string, Voice::Stats>> voiceStats() const override {
        return m_stage.voiceStats();
    }
    uint64_t clipCount() const override { return m_stage.clipCount(); }
    void onDevice(std::function<void(audio::DeviceNews)> listener) override {
        // Written without a lock although news may read it on another thread, hence set once,
        // before the first start.
        m_listener = std::move(listener);
    }

private:
    Stage::OutputTap m_tap;
    std::function<void(audio::DeviceNews)> m_listener;
    // Declared last so that it is destroyed first, while the listener its callback reads still
    // exists.
    Stage m_stage;
};

class EngineMic final : public MicPort {
public:
    // Returns at once: the device opens on its owner's thread, and the listener hears how it went.
    std::optional<std::string> open(const std::string& device, Consumer consumer) override {
        return m_capture.openBehind(device, std::move(consumer), [this](audio::DeviceNews news) {
            if (m_listener)
                m_listener(news);
        });
    }
    void onDevice(std::function<void(audio::DeviceNews)> listener) override {
        m_listener = std::move(listener);
    }
    void stop() override { m_capture.stop(); }
    bool running() const override { return m_capture.running.load(); }
    float level() const override { return m_capture.level.load(); }
    std::size_t waiting() const override { return m_capture.waiting(); }
    void setPaused(bool paused) override { m_capture.setPaused(paused); }

private:
    std::function<void(audio::DeviceNews)> m_listener;
    // After the listener for the same reason as in EngineStage: the capture's callback reads it.
    MicCapture m_capture;
};

class EngineSend final : public SendPort {
public:
    explicit EngineSend(std::size_t channels) : m_mix(channels) {}
    const int16_t* mix(const int16_t* mono, std::size_t frames) override {
        // Copied before mixing, so this very chunk obeys them. The defaults differ: the port
        // begins muted, SendMix unmuted, and without the copy a first chunk would go out audible.
        m_mix.micMuted.store(micMuted.load());
        m_mix.micGain.store(micGain.load());
        // Points into the mix's own buffer, which the next call overwrites; 480 frames at 2
        // channels are 960 samples.
        return m_mix.mix(mono, frames).data();
    }
    bool active() const override { return m_mix.active(); }
    void setActive(bool active) override { m_mix.setActive(active); }
    bool isSending() const override { return m_mix.isSending(); }
    std::vector<ExtraInput> sources() const override { return m_mix.sources(); }
    bool addSource(const ExtraInput& source) override { return m_mix.addSource(source); }
    void removeSource(const std::string& name) override { m_mix.removeSource(name); }
    void setSourceEnabled(const std::string& name, bool enabled) override {
        m_mix.setSourceEnabled(name, enabled);
    }
    void setSourceGain(const std::string& name, float gain) override { m_mix.setSourceGain(name, gain); }
    void setSources(std::vector<ExtraInput> sources) override { m_mix.setSources(std::move(sources)); }
    std::pair<SourceState, std::string> sourceState(const std::string& name) const override {
        const auto state = m_mix.sourceState(name);
        // Converted by number, so both enums must keep the same values: 3 is Sending in each.
        return {static_cast<SourceState>(state.state), state.detail};
    }
    RefreshReport refresh() override {
        auto r = m_mix.refresh();
        // The two reports are separate types matched by position; three of the four lists share a
        // type, so a changed order would compile and mislabel sources.
        return {std::move(r.opened), std::move(r.failed), std::move(r.stopped), std::move(r.restarted)};
    }
    HealthReport checkHealth() override {
        auto r = m_mix.checkHealth();
        return {std::move(r.sending), std::move(r.stopped)};
    }
    float level(const std::string& name) const override { return m_mix.level(name); }
    void resetLevel(const std::string& name) override { m_mix.resetLevel(name); }

private:
    SendMix m_mix;
};

} // namespace

std::unique_ptr<EchoPort> makeEngineEcho(const std::filesystem::path& liveKitFolder) {
    return std::make_unique<EngineEcho>(liveKitFolder);
}
std::unique_ptr<StagePort> makeEngineStage(EchoPort& echo, Executor& executor) {
    // Keeps a pointer into `echo` when it is the engine's, so the caller must keep that object
    // alive as long as the stage.
    return std::make_unique<EngineStage>(echo, executor);
}
std::unique_ptr<MicPort> makeEngineMic() {
    return std::make_unique<EngineMic>();
}
std::unique_ptr<SendPort> makeEngineSend(std::size_t channels) {
    // SendPort promises a stereo block, so a caller relying on that passes 2.
    return std::make_unique<EngineSend>(channels);
}

} // namespace sonvela::hangout
