#include "kit/first_show.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdlib>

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

// A window manager may take a move asked for before it has framed the window as the place of the
// window's inside rather than its frame: the first few moves and resizes after the map centre the
// frame again. Later ones are the member's.
constexpr int kSettlingConfigures = 4;
constexpr const char* kSettlingKey = "sonvela-centre-settling";

gboolean onWindowMapped(GtkWidget* window, GdkEvent*, gpointer parent) {
    g_object_set_data(G_OBJECT(window), kSettlingKey, GINT_TO_POINTER(kSettlingConfigures));
    centreFrames(window, static_cast<GtkWidget*>(parent));
    return FALSE;
}

gboolean onWindowConfigured(GtkWidget* window, GdkEvent*, gpointer parent) {
    const int left = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kSettlingKey));
    if (left <= 0)
        return FALSE;
    g_object_set_data(G_OBJECT(window), kSettlingKey, GINT_TO_POINTER(left - 1));
    GdkRectangle outer{};
    GdkRectangle own{};
    if (!frameOf(static_cast<GtkWidget*>(parent), outer) || !frameOf(window, own))
        return FALSE;
    const int x = outer.x + (outer.width - own.width) / 2;
    const int y = outer.y + (outer.height - own.height) / 2;
    if (std::abs(own.x - x) > 1 || std::abs(own.y - y) > 1)
        gtk_window_move(GTK_WINDOW(window), x, y);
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
    g_signal_connect_object(own, "configure-event", G_CALLBACK(onWindowConfigured), parent, GConnectFlags(0));
    if (!gtk_widget_get_mapped(parent))
        g_signal_connect_object(parent, "map-event", G_CALLBACK(onParentMapped), own, G_CONNECT_SWAPPED);
}

} // namespace kit
