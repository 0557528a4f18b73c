#pragma once
// Whether a screen reader runs: the desktop's accessibility status (org.a11y.Status on the session
// bus), which a screen reader sets while it runs. The bus is asked in the background and every change
// is followed, so a screen reader started or stopped later is noticed; nothing here ever waits.

#include <memory>

namespace sonvela::a11y {

class ScreenReaderStatus {
public:
    /// Starts asking. Until the answer arrives, and without a session bus, no screen reader runs.
    /// The answers arrive through the toolkit's main loop, so make it on the UI thread.
    ScreenReaderStatus();
    ~ScreenReaderStatus();
    ScreenReaderStatus(const ScreenReaderStatus&) = delete;
    ScreenReaderStatus& operator=(const ScreenReaderStatus&) = delete;

    /// True while the desktop says a screen reader is running. UI thread only.
    bool running() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace sonvela::a11y
