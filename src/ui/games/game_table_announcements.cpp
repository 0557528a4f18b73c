/*
 * Gathers texts until a one-shot timer joins them with spaces into one sentence, which is spoken
 * if the table is watched at that moment and otherwise kept in m_held. On the return to the table,
 * tick feeds what catchUpNotices makes of the held sentences back through announce. They therefore
 * wait the same 300 ms and are held again if the member has left by then.
 */
#include "ui/games/game_table_announcements.h"

#include "games/table_session.h"

#include <chrono>

namespace sonvela::ui {

TableAnnouncements::TableAnnouncements(wxEvtHandler& owner, Ports ports) : m_ports(std::move(ports)) {
    if (!m_ports.timers)
        m_ports.timers = toolkitTimers();
    m_flushTimer = m_ports.timers(owner, [this] { flush(); });
}

// The timer goes first, so a pending flush is dropped silently.
TableAnnouncements::~TableAnnouncements() {
    m_flushTimer.reset();
}

void TableAnnouncements::announce(const std::string& text) {
    if (text.empty())
        return;
    m_pending.push_back(text);
    if (!m_flushTimer->running())
        m_flushTimer->start(std::chrono::milliseconds(300), true);
}

void TableAnnouncements::flush() {
    if (m_pending.empty())
        return;
    std::string sentence;
    for (const auto& text : m_pending) {
        if (!sentence.empty())
            sentence += ' ';
        sentence += text;
    }
    m_pending.clear();
    // Without a watched port the table counts as not watched, so the sentence is held.
    if (m_ports.watched && m_ports.watched()) {
        if (m_ports.speakQueued)
            m_ports.speakQueued(sentence);
    } else {
        m_held.push_back(std::move(sentence));
    }
}

void TableAnnouncements::tick() {
    const bool watched = m_ports.watched && m_ports.watched();
    // m_wasWatched starts false, so the first watched tick also reads what was held since
    // construction.
    if (watched && !m_wasWatched && !m_held.empty()) {
        const auto notices = games::catchUpNotices(m_held);
        m_held.clear();
        for (const auto& notice : notices)
            announce(notice);
    }
    m_wasWatched = watched;
}

} // namespace sonvela::ui
