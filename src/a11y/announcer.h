#pragma once
// What every screen, dialog and service holds to speak short notices to the user.

#include <functional>
#include <string>
#include <vector>

namespace sonvela::a11y {

/// Speech modes of Announcer::speak.
inline constexpr int kQueue = 0;
inline constexpr int kInterrupt = 1;

/// Speaks short notices through the user's screen reader or another speech output. UI thread only.
class Announcer {
public:
    virtual ~Announcer() = default;
    /// Presents a UTF-8 text; mode 1 interrupts what is being said, any other value queues behind it.
    virtual void speak(const std::string& text, int mode) = 0;
    /// Says a text that a newer one of the same `kind` ("upload") replaces while it still waits to be
    /// said, so a burst of states leaves only the latest. A `progress` ("Uploading 32%") is said at
    /// most every few seconds: one that comes sooner after the last of its kind is dropped.
    virtual void speakLatest(const std::string& text, const std::string& kind, bool progress) {
        (void)kind;
        (void)progress;
        speak(text, kQueue);
    }
    /// Silences the current output.
    virtual void stop() = 0;
    /// Name of the output in use; empty when none.
    virtual std::string backendName() = 0;
    /// Why no output is in use, in one sentence for the member; empty while one is.
    virtual std::string whyNoOutput() { return {}; }
    /// Names of every output the registry knows, in registry order.
    virtual std::vector<std::string> backendNames() = 0;
    /// Uses the named output, or the best available one for an empty name; true when one is in use
    /// (an announcer that opens outputs in the background answers whether it will try one).
    virtual bool selectBackend(const std::string& name) = 0;
    /// The text of the last non-empty speak.
    virtual std::string lastText() = 0;
    /// True while a screen reader runs. What the focused control's own change already tells it (a box
    /// checked, a row turned off) is then not said again; what it cannot know still is.
    virtual bool screenReaderRunning() const { return false; }
    /// Switches to the named output (the best available for the empty name) and tells `done`
    /// whether it really started. When it did not, the announcer goes back to `fallback`, or to the
    /// best available when that does not start either, before `done` runs, so announcements go on.
    /// `done` may run on another thread; what is spoken after it goes through the output then in use.
    /// By default the selection is made at once, on the caller's thread.
    virtual void switchBackend(const std::string& name, const std::string& fallback,
                               std::function<void(bool started)> done) {
        const bool started = selectBackend(name);
        if (!started && (fallback.empty() || !selectBackend(fallback)))
            selectBackend("");
        if (done)
            done(started);
    }
};

} // namespace sonvela::a11y
