#pragma once
// A speech output for tests: it remembers what it was asked to say, and its start and speech results
// can be set to make it fail. Several backends acquired from one output share one RecordingSpeech.

#include "a11y/speech_backend.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace sonvela::a11y {

/// What a recording output was asked, and how it answers.
struct RecordingSpeech {
    struct Utterance {
        std::string text;
        bool interrupt = false;
    };
    std::string name;
    int initializeResult = kBackendStarted; ///< returned by every initialize
    std::deque<int> outputResults;          ///< answers of the next outputs; 0 once empty
    std::vector<Utterance> spoken;          ///< every output call, failed ones included
    int acquired = 0;
    int freed = 0;
    int stops = 0;
};

class RecordingBackend final : public SpeechBackend {
public:
    explicit RecordingBackend(std::shared_ptr<RecordingSpeech> speech) : m_speech(std::move(speech)) {
        ++m_speech->acquired;
    }
    ~RecordingBackend() override { ++m_speech->freed; }
    int initialize() override { return m_speech->initializeResult; }
    int output(const std::string& text, bool interrupt) override {
        m_speech->spoken.push_back({text, interrupt});
        if (m_speech->outputResults.empty())
            return 0;
        const int r = m_speech->outputResults.front();
        m_speech->outputResults.pop_front();
        return r;
    }
    void stop() override { ++m_speech->stops; }
    std::string name() const override { return m_speech->name; }

private:
    std::shared_ptr<RecordingSpeech> m_speech;
};

/// A registry entry that hands out RecordingBackends over `speech`.
inline SpeechOutput recordingOutput(const std::shared_ptr<RecordingSpeech>& speech, bool automatic = true) {
    return SpeechOutput{speech->name, automatic,
                        [speech] { return std::make_unique<RecordingBackend>(speech); }};
}

} // namespace sonvela::a11y
