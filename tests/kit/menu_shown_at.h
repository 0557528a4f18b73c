#pragma once
// Where a popup menu showed on screen: it is read as the menu opens and the menu is closed at once,
// so a test of where menus open never waits on a member's choice.

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/menu.h>

#include <optional>

namespace kittest {

/// Sets `shownAt` to the top left of `menu`'s window once it opens, then closes it.
inline void noteWhereItShows(wxMenu& menu, std::optional<wxPoint>& shownAt) {
    menu.Bind(wxEVT_MENU_OPEN, [&menu, &shownAt](wxMenuEvent& event) {
        event.Skip();
        wxTheApp->CallAfter([&menu, &shownAt] {
            GtkWidget* top = gtk_widget_get_toplevel(menu.m_menu);
            gint x = 0, y = 0;
            if (GdkWindow* window = gtk_widget_get_window(top)) {
                gdk_window_get_origin(window, &x, &y);
                shownAt = wxPoint(x, y);
            }
            gtk_menu_popdown(GTK_MENU(menu.m_menu));
        });
    });
}

} // namespace kittest
