#include "a11y/espeak_backend.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>

namespace sonvela::a11y {

namespace {

// espeak-ng keeps one synthesiser per process; at most one backend holds it at a time.
std::mutex g_engineMutex;
bool g_engineHeld = false;
SampleSink* g_sink = nullptr;

int onSynth(short* samples, int count, espeak_EVENT*) {
    if (g_sink && samples && count > 0)
        (*g_sink)(samples, count);
    return 0;
}

class EspeakBackend final : public SpeechBackend {
public:
    explicit EspeakBackend(SampleSink sink) : m_sink(std::move(sink)) {}

    ~EspeakBackend() override {
        if (!m_started)
            return;
        espeak_Cancel();
        espeak_Terminate();
        std::lock_guard lock(g_engineMutex);
        g_engineHeld = false;
        g_sink = nullptr;
    }

    int initialize() override {
        if (m_started)
            return kBackendAlreadyStarted;
        std::lock_guard lock(g_engineMutex);
        if (g_engineHeld)
            return kBackendFailed;
        const auto mode = m_sink ? AUDIO_OUTPUT_SYNCHRONOUS : AUDIO_OUTPUT_PLAYBACK;
        if (espeak_Initialize(mode, 0, nullptr, 0) <= 0)
            return kBackendFailed;
        if (m_sink) {
            g_sink = &m_sink;
            espeak_SetSynthCallback(onSynth);
        }
        espeak_SetVoiceByName("en");
        g_engineHeld = true;
        m_started = true;
        return kBackendStarted;
    }

    int output(const std::string& text, bool interrupt) override {
        if (!m_started)
            return kBackendFailed;
        if (interrupt)
            espeak_Cancel();
        const auto r = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                    nullptr, nullptr);
        return r == EE_OK ? 0 : kBackendFailed;
    }

    void stop() override {
        if (m_started)
            espeak_Cancel();
    }

    std::string name() const override { return "espeak-ng"; }

private:
    SampleSink m_sink;
    bool m_started = false;
};

} // namespace

std::unique_ptr<SpeechBackend> makeEspeakBackend() {
    return std::make_unique<EspeakBackend>(SampleSink{});
}

std::unique_ptr<SpeechBackend> makeEspeakMemoryBackend(SampleSink sink) {
    return std::make_unique<EspeakBackend>(std::move(sink));
}

} // namespace sonvela::a11y
