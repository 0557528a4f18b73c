#pragma once
// The icon in the notification area with its menu. Made only when the desktop has one.

#include <wx/taskbar.h>

#include <functional>

namespace sonvela::app {

class TrayIcon : public wxTaskBarIcon {
public:
    struct Actions {
        std::function<void()> show;
        std::function<void()> hide;
        std::function<bool()> isShown;
        std::function<void()> playPause;
        std::function<bool()> inHangout;
        std::function<void()> mute;
        std::function<void()> exit;
    };

    explicit TrayIcon(Actions actions);

    /// Sets the tooltip; the same text again changes nothing.
    void setTooltip(const wxString& text);
    const wxString& tooltip() const { return m_tooltip; }

    /// The icon's menu as it would open now; the caller owns it.
    wxMenu* CreatePopupMenu() override;

private:
    Actions m_actions;
    wxString m_tooltip;
};

} // namespace sonvela::app
