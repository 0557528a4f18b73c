#include "app/notices.h"

#include <spdlog/spdlog.h>
#include <wx/notifmsg.h>
#include <wx/window.h>

namespace sonvela::app {

NoticeRoute noticeRoute(bool inFront, bool desktopNotifications) {
    if (inFront)
        return NoticeRoute::Speak;
    return desktopNotifications ? NoticeRoute::Desktop : NoticeRoute::Drop;
}

void Notices::notify(const std::string& text) {
    const bool inFront = m_outputs.inFront && m_outputs.inFront();
    // The preference is read only when it matters, so a change in the settings applies at once.
    const bool desktop = !inFront && m_outputs.desktopNotifications && m_outputs.desktopNotifications();
    switch (noticeRoute(inFront, desktop)) {
    case NoticeRoute::Speak:
        if (m_outputs.speakQueued)
            m_outputs.speakQueued(text);
        break;
    case NoticeRoute::Desktop:
        if (m_outputs.showDesktop && m_outputs.showDesktop(text))
            break;
        // Shown nowhere, the notice would be lost without a word.
        spdlog::info("notice: no desktop notification could be shown, spoken instead");
        if (m_outputs.speakQueued)
            m_outputs.speakQueued(text);
        break;
    case NoticeRoute::Drop:
        spdlog::info("notice: not given, desktop notifications are off");
        break;
    }
}

void Notices::desktopNotice(const std::string& text) {
    if (m_outputs.desktopNotifications && m_outputs.desktopNotifications() && m_outputs.showDesktop)
        m_outputs.showDesktop(text);
}

bool focusInFront(const wxWindow* frame) {
    // The parent chain must reach the frame before any other top-level window.
    for (const wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent()) {
        if (w == frame)
            return true;
        if (w->IsTopLevel())
            return false;
    }
    return false;
}

bool showDesktopNotification(wxWindow* parent, const std::string& text) {
    wxNotificationMessage message("Sonvela", wxString::FromUTF8(text), parent, wxICON_INFORMATION);
    return message.Show(wxNotificationMessage::Timeout_Auto);
}

} // namespace sonvela::app
