#include "kit/program_focus.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace kit {

namespace {

/// Whether `window`'s parents reach `frame`.
bool ownedBy(const wxWindow* window, const wxWindow* frame) {
    for (const wxWindow* w = window; w; w = w->GetParent())
        if (w == frame)
            return true;
    return false;
}

/// The wx window whose GTK window is `gtkWindow`, or null for one of GTK's own.
const wxWindow* wxWindowOfGtk(GtkWindow* gtkWindow) {
    for (const wxWindow* top : wxTopLevelWindows)
        if (GTK_WIDGET(gtkWindow) == top->GetHandle())
            return top;
    return nullptr;
}

/// Whether `gtkWindow` is `frame`'s window or belongs to it, through wx parents or GTK's transient
/// windows (a message box is kept above the window it asks for).
bool belongsTo(GtkWindow* gtkWindow, const wxWindow* frame) {
    for (GtkWindow* w = gtkWindow; w; w = gtk_window_get_transient_for(w)) {
        if (GTK_WIDGET(w) == frame->GetHandle())
            return true;
        if (const wxWindow* own = wxWindowOfGtk(w); own && ownedBy(own, frame))
            return true;
    }
    return false;
}

} // namespace

bool programInFront(const wxWindow* frame) {
    if (!frame)
        return false;
    // A control of the program with the focus says where the member is; GTK's own windows (a message
    // box) and a moment between two controls have none, and then the active window does.
    // A hidden window keeps the control it last focused, but nobody works in it.
    if (const wxWindow* focus = wxWindow::FindFocus())
        return ownedBy(focus, frame) && wxGetTopLevelParent(const_cast<wxWindow*>(focus))->IsShown();
    GList* windows = gtk_window_list_toplevels();
    bool found = false;
    for (GList* item = windows; item && !found; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        found = gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window) &&
                belongsTo(window, frame);
    }
    g_list_free(windows);
    return found;
}

} // namespace kit
