#include "hangout/session/audio_ports.h"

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

bool MicOnlySend::addSource(const ExtraInput& source) {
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
    // An enabled source is not running until the sources are active; it is only then that this
    // build finds it cannot send one. Answering off there would make the mixer offer to turn on a
    // source that is already on, and never to turn it off.
    for (const auto& s : m_sources) {
        if (s.name != name)
            continue;
        if (!s.enabled)
            return {SourceState::Off, {}};
        if (!m_active)
            return {SourceState::NotRunning, {}};
        return {SourceState::Failed, "can't be sent in this build"};
    }
    return {SourceState::Off, {}};
}

} // namespace sonvela::hangout
