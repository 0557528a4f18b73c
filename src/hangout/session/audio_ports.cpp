#include "hangout/session/audio_ports.h"

#include "hangout/stage.h"

#include <algorithm>
#include <cmath>

namespace sonvela::hangout {

const int16_t* MicOnlySend::mix(const int16_t* mono, std::size_t frames) {
    m_block.resize(frames * 2);
    const float gain = micMuted.load() ? 0.0f : micGain.load();
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = std::clamp(std::round(static_cast<float>(mono[i]) * gain), -32767.0f, 32767.0f);
        m_block[i * 2] = m_block[i * 2 + 1] = static_cast<int16_t>(v);
    }
    return m_block.data();
}

bool MicOnlySend::addSource(const ExtraSource& source) {
    if (std::any_of(m_sources.begin(), m_sources.end(), [&](const auto& s) { return s.name == source.name; }))
        return false;
    m_sources.push_back(source);
    return true;
}

void MicOnlySend::removeSource(const std::string& name) {
    std::erase_if(m_sources, [&](const auto& s) { return s.name == name; });
}

void MicOnlySend::setSourceEnabled(const std::string& name, bool enabled) {
    for (auto& s : m_sources)
        if (s.name == name)
            s.enabled = enabled;
}

void MicOnlySend::setSourceGain(const std::string& name, float gain) {
    for (auto& s : m_sources)
        if (s.name == name)
            s.gain = std::clamp(gain, 0.0f, 2.0f);
}

std::pair<SourceState, std::string> MicOnlySend::sourceState(const std::string& name) const {
    for (const auto& s : m_sources)
        if (s.name == name)
            return m_active && s.enabled
                       ? std::pair(SourceState::Failed, std::string("can't be sent in this build"))
                       : std::pair(SourceState::Off, std::string());
    return {SourceState::Off, {}};
}

namespace {

class EngineStage final : public StagePort {
public:
    explicit EngineStage(EchoPort& echo) : m_echo(echo) {}
    ~EngineStage() override { m_stage.stop(); }
    std::optional<std::string> start(const std::string& output) override { return m_stage.start(output, {}); }
    void stop() override { m_stage.stop(); }
    void setOutput(const std::string& name) override { m_stage.setOutput(name); }
    void setSpatial(bool on) override { m_stage.setSpatial(on); }
    void setVolume(float volume) override { m_stage.setVolume(volume); }
    void loadSounds(const audio::SoundPack& pack) override { m_stage.loadSounds(pack); }
    void playSound(const std::string& name, float volume) override { m_stage.playSound(name, volume); }
    std::shared_ptr<Voice> addVoice(const std::string& identity, bool centred) override {
        return m_stage.addVoice(identity, centred);
    }
    void removeVoice(const std::string& identity) override { m_stage.removeVoice(identity); }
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
        return DeviceStats{s->backend,    s->sampleRate, s->periodFrames, s->periods,
                           s->maxRequest, s->driftPpm,   s->seconds};
    }
    std::vector<std::pair<std::string, Voice::Stats>> voiceStats() const override {
        return m_stage.voiceStats();
    }
    uint64_t clipCount() const override { return m_stage.clipCount(); }

private:
    EchoPort& m_echo;
    Stage m_stage;
};

} // namespace

std::unique_ptr<StagePort> makeEngineStage(EchoPort& echo) {
    return std::make_unique<EngineStage>(echo);
}

} // namespace sonvela::hangout
