#include "app/tray_icon.h"

#include "app/app_icon.h"
#include "kit/menus.h"

#include <wx/menu.h>

namespace sonvela::app {

TrayIcon::TrayIcon(Actions actions) : m_actions(std::move(actions)) {
    setTooltip("Sonvela");
    Bind(wxEVT_TASKBAR_LEFT_UP, [this](wxTaskBarIconEvent&) {
        if (m_actions.show)
            m_actions.show();
    });
}

void TrayIcon::setTooltip(const wxString& text) {
    if (text == m_tooltip && IsIconInstalled())
        return;
    m_tooltip = text;
    SetIcon(wxBitmapBundle::FromIconBundle(appIcons()), m_tooltip);
}

wxMenu* TrayIcon::CreatePopupMenu() {
    auto* menu = new wxMenu;
    auto call = [](const std::function<void()>& action) {
        return [action] {
            if (action)
                action();
        };
    };
    const bool shown = m_actions.isShown && m_actions.isShown();
    if (shown)
        kit::appendMenuItem(*menu, "&Hide Sonvela", call(m_actions.hide));
    else
        kit::appendMenuItem(*menu, "&Show Sonvela", call(m_actions.show));
    kit::appendMenuItem(*menu, "&Play or pause", call(m_actions.playPause));
    if (m_actions.inHangout && m_actions.inHangout())
        kit::appendMenuItem(*menu, "&Mute or unmute microphone", call(m_actions.mute));
    menu->AppendSeparator();
    kit::appendMenuItem(*menu, "E&xit", call(m_actions.exit));
    return menu;
}

} // namespace sonvela::app
