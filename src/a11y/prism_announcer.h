#pragma once
// The announcer over the speech-output registry: a preferred output by name or the best available,
// re-picked now and then while automatic, and one retry through a fresh output when speaking fails.
// Opening an output can wait on a speech daemon for seconds, so every call on an output runs, in the
// order given, on a speech thread of its own; the callers' side only queues and returns.

#include "a11y/announcer.h"
#include "a11y/screen_reader_status.h"
#include "a11y/speech_backend.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace sonvela::platform {
class Clock;
}

namespace sonvela::a11y {

class PrismAnnouncer final : public Announcer {
public:
    /// A null registry stands for a speech layer that did not start: the announcer is then mute.
    explicit PrismAnnouncer(std::unique_ptr<SpeechRegistry> registry = makeDefaultSpeechRegistry());
    PrismAnnouncer(std::unique_ptr<SpeechRegistry> registry, const platform::Clock& clock);
    /// Drops what is still queued and waits for the output call in progress, then frees the output.
    ~PrismAnnouncer() override;
    PrismAnnouncer(const PrismAnnouncer&) = delete;
    PrismAnnouncer& operator=(const PrismAnnouncer&) = delete;

    /// Queued behind every earlier call; said once the output in use (or starting) can speak.
    void speak(const std::string& text, int mode) override;
    /// Queued as `speak`, but a newer text of the same kind replaces it while it waits; a progress
    /// comes at most every three seconds.
    void speakLatest(const std::string& text, const std::string& kind, bool progress) override;
    void stop() override;
    /// The output in use as of the last selection that finished; empty while none is.
    std::string backendName() override;
    /// Why the last selection that finished left no output in use; empty while one is.
    std::string whyNoOutput() override;
    std::vector<std::string> backendNames() override;
    /// Queues the selection. Its outcome comes later (the log line, then backendName()), so the
    /// answer is only whether the registry knows such an output: the empty name always, with a
    /// speech layer.
    bool selectBackend(const std::string& name) override;
    /// Selects `name` and, when it does not start, says so in the log and selects automatically.
    void preferBackend(const std::string& name);
    /// Queued as every other call: `done` runs on the speech thread once the output has opened or
    /// failed to, and the fallback has been opened after a failure. The caller never waits for it.
    void switchBackend(const std::string& name, const std::string& fallback,
                       std::function<void(bool started)> done) override;
    std::string lastText() override;
    /// What the status says, once one is followed; until then no screen reader runs.
    bool screenReaderRunning() const override;
    /// Follows the desktop's screen reader status from now on. UI thread only.
    void followScreenReader(std::unique_ptr<ScreenReaderStatus> status);

    /// Waits up to `wait` until every queued call has run; true when they all have.
    bool waitUntilIdle(std::chrono::milliseconds wait);

private:
    struct Worker;
    std::unique_ptr<SpeechRegistry> m_context;
    std::string m_lastSpoken;
    std::unique_ptr<Worker> m_worker;
    std::unique_ptr<ScreenReaderStatus> m_screenReader;
};

} // namespace sonvela::a11y
