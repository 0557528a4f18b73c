#include "kit/first_show.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace kit {

void showFirstTime(wxTopLevelWindow* window) {
    GtkWidget* widget = window->GetHandle();
    if (widget && !gtk_widget_get_realized(widget)) {
        const wxSize size = window->GetClientSize();
        GtkAllocation allocation{0, 0, std::max(size.x, 2), std::max(size.y, 2)};
        gtk_widget_set_allocation(widget, &allocation);
    }
    window->Show();
}

namespace {

bool frameOf(GtkWidget* widget, GdkRectangle& frame) {
    GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!window || !gtk_widget_get_mapped(widget))
        return false;
    gdk_window_get_frame_extents(window, &frame);
    return frame.width > 2 && frame.height > 2;
}

// Moves the window's frame to the middle of its parent's frame; false while either is unmapped.
bool centreFrames(GtkWidget* window, GtkWidget* parent) {
    GdkRectangle outer{};
    GdkRectangle own{};
    if (!frameOf(parent, outer) || !frameOf(window, own))
        return false;
    gtk_window_move(GTK_WINDOW(window), outer.x + (outer.width - own.width) / 2,
                    outer.y + (outer.height - own.height) / 2);
    return true;
}

gboolean onWindowMapped(GtkWidget* window, GdkEvent*, gpointer parent) {
    centreFrames(window, static_cast<GtkWidget*>(parent));
    return FALSE;
}

// Connected swapped: the window comes first, the parent that has just mapped last.
gboolean onParentMapped(gpointer window, GdkEvent*, GtkWidget* parent) {
    centreFrames(static_cast<GtkWidget*>(window), parent);
    return FALSE;
}

GtkWidget* parentHandle(wxTopLevelWindow& window) {
    wxWindow* parent = window.GetParent();
    wxWindow* top = parent ? wxGetTopLevelParent(parent) : nullptr;
    return top ? top->GetHandle() : nullptr;
}

} // namespace

void centreOnParent(wxTopLevelWindow& window) {
    if (!centreFrames(window.GetHandle(), parentHandle(window)))
        window.CentreOnParent(wxBOTH);
}

void centreOnParentWhenMapped(wxTopLevelWindow& window) {
    GtkWidget* own = window.GetHandle();
    GtkWidget* parent = parentHandle(window);
    if (!own || !parent)
        return;
    // Each handler goes when either window does.
    g_signal_connect_object(own, "map-event", G_CALLBACK(onWindowMapped), parent, GConnectFlags(0));
    if (!gtk_widget_get_mapped(parent))
        g_signal_connect_object(parent, "map-event", G_CALLBACK(onParentMapped), own, G_CONNECT_SWAPPED);
}

} // namespace kit
