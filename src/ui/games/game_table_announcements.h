#pragma once
// The table screen's speech: texts of one burst gathered for 300 ms and spoken as one queued
// sentence; sentences that come while the table is not watched are held and read in short when
// the member comes back. Whether the table is watched comes through a seam: under a test display
// there is no window manager to make a window active.

#include "ui/feeds/view_timer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxEvtHandler;

namespace sonvela::ui {

class TableAnnouncements {
public:
    struct Ports {
        TimerFactory timers;
        std::function<bool()> watched;
        /// Speaks after what is being said.
        std::function<void(const std::string&)> speakQueued;
    };

    TableAnnouncements(wxEvtHandler& owner, Ports ports);
    ~TableAnnouncements();

    /// Queues a text; the first of a burst sets the 300 ms deadline.
    void announce(const std::string& text);
    /// The flush timer's work: one sentence, spoken or held.
    void flush();
    /// The view's 250 ms tick: held sentences are read once, on the tick the table is watched again.
    void tick();

    const std::vector<std::string>& held() const { return m_held; }

private:
    Ports m_ports;
    std::unique_ptr<ViewTimer> m_flushTimer;
    std::vector<std::string> m_pending;
    std::vector<std::string> m_held;
    bool m_wasWatched = false;
};

} // namespace sonvela::ui
