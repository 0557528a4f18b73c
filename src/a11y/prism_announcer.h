#pragma once
// The announcer over the speech-output registry: a preferred output by name or the best available,
// re-picked now and then while automatic, and one retry through a fresh output when speaking fails.

#include "a11y/announcer.h"
#include "a11y/speech_backend.h"

#include <chrono>
#include <memory>

namespace sonvela::platform {
class Clock;
}

namespace sonvela::a11y {

class PrismAnnouncer final : public Announcer {
public:
    /// A null registry stands for a speech layer that did not start: the announcer is then mute.
    explicit PrismAnnouncer(std::unique_ptr<SpeechRegistry> registry = makeDefaultSpeechRegistry());
    PrismAnnouncer(std::unique_ptr<SpeechRegistry> registry, const platform::Clock& clock);
    ~PrismAnnouncer() override;
    PrismAnnouncer(const PrismAnnouncer&) = delete;
    PrismAnnouncer& operator=(const PrismAnnouncer&) = delete;

    void speak(const std::string& text, int mode) override;
    void stop() override;
    std::string backendName() override;
    std::vector<std::string> backendNames() override;
    bool selectBackend(const std::string& name) override;
    std::string lastText() override;

private:
    std::unique_ptr<SpeechRegistry> m_context;
    std::unique_ptr<SpeechBackend> m_backend;
    std::string m_requestedBackend;
    std::string m_activeName;
    std::string m_lastSpoken;
    const platform::Clock& m_clock;
    std::chrono::steady_clock::time_point m_selectedAt{};
};

} // namespace sonvela::a11y
