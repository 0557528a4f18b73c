/*
 * Drives the process-wide espeak-ng engine through backends that take turns holding it. A backend
 * claims the engine in initialize and gives it up in its destructor, while the engine itself keeps
 * running in the mode of its first start. Text given to output is either played by the library or,
 * in memory mode, comes back through onSynth to the holder's sink.
 */
#include "a11y/espeak_backend.h"

#include <espeak-ng/speak_lib.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <optional>

namespace sonvela::a11y {

namespace {

// espeak-ng keeps one synthesiser per process; at most one backend holds it at a time. It is started
// once and never terminated: started again after espeak_Terminate, espeak-ng 1.51 crashes in its own
// thread on the next text or waits forever in espeak_Cancel, and the announcer frees and reopens its
// output at every re-pick.
std::mutex g_engineMutex;
// Empty until a start succeeds, then fixed: once started for playback, a later memory backend gets
// kBackendFailed.
std::optional<espeak_AUDIO_OUTPUT> g_engineMode;
bool g_engineHeld = false;
SampleSink* g_sink = nullptr;

// The library also calls this with null samples to mark the end, which the sink never sees.
// Returning 0 lets synthesis go on.
int onSynth(short* samples, int count, espeak_EVENT*) {
    if (g_sink && samples && count > 0)
        (*g_sink)(samples, count);
    return 0;
}

class EspeakBackend final : public SpeechBackend {
public:
    EspeakBackend(SampleSink sink, SoundOutputProbe probe)
        : m_sink(std::move(sink)), m_probe(std::move(probe)) {}

    ~EspeakBackend() override {
        // A backend that never claimed the engine must not cancel the holder's speech or clear its
        // sink.
        if (!m_started)
            return;
        espeak_Cancel();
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
        // Only playback needs a sound device, so a backend with a sink skips the probe.
        if (!m_sink && m_probe) {
            if (auto sound = m_probe(); !sound) {
                spdlog::warn("espeak-ng: not starting, no sound output opens ({})", sound.error().details);
                m_whyNotStarted = sound.error().message;
                return kBackendFailed;
            }
        }
        const auto mode = m_sink ? AUDIO_OUTPUT_SYNCHRONOUS : AUDIO_OUTPUT_PLAYBACK;
        if (!g_engineMode) {
            // The result is the sample rate, or negative on failure. A failure leaves g_engineMode
            // empty, so a later call tries again.
            if (espeak_Initialize(mode, 0, nullptr, 0) <= 0)
                return kBackendFailed;
            g_engineMode = mode;
            if (mode == AUDIO_OUTPUT_SYNCHRONOUS)
                espeak_SetSynthCallback(onSynth);
            espeak_SetVoiceByName("en");
        } else if (*g_engineMode != mode) {
            spdlog::warn("espeak-ng: already started for {}",
                         mode == AUDIO_OUTPUT_PLAYBACK ? "memory" : "playback");
            return kBackendFailed;
        }
        // Points into this object, which is why the destructor clears it before the member goes.
        if (m_sink)
            g_sink = &m_sink;
        g_engineHeld = true;
        m_started = true;
        return kBackendStarted;
    }

    int output(const std::string& text, bool interrupt) override {
        if (!m_started)
            return kBackendFailed;
        if (interrupt)
            espeak_Cancel();
        // The size counts the terminating zero. In playback mode success means the text was
        // queued, not yet heard.
        const auto r = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8,
                                    nullptr, nullptr);
        return r == EE_OK ? 0 : kBackendFailed;
    }

    void stop() override {
        if (m_started)
            espeak_Cancel();
    }

    std::string name() const override { return "espeak-ng"; }
    std::string whyNotStarted() const override { return m_whyNotStarted; }

private:
    SampleSink m_sink;
    SoundOutputProbe m_probe;
    std::string m_whyNotStarted;
    bool m_started = false;
};

} // namespace

std::unique_ptr<SpeechBackend> makeEspeakBackend(SoundOutputProbe probe) {
    return std::make_unique<EspeakBackend>(SampleSink{}, std::move(probe));
}

std::unique_ptr<SpeechBackend> makeEspeakMemoryBackend(SampleSink sink) {
    return std::make_unique<EspeakBackend>(std::move(sink), SoundOutputProbe{});
}

} // namespace sonvela::a11y
