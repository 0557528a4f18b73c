#include "a11y/dialog_roles.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <wx/window.h>

namespace sonvela::a11y {

namespace {

AtkRole (*g_windowRole)(AtkObject*) = nullptr;
constexpr const char* kDialogMark = "sonvela-dialog";

// Asked on every query, so a window whose type is set after its accessible was made answers right.
AtkRole roleOfWindow(AtkObject* accessible) {
    const AtkRole role = g_windowRole ? g_windowRole(accessible) : accessible->role;
    if (role != ATK_ROLE_FRAME)
        return role;
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible));
    if (widget && GTK_IS_WINDOW(widget) &&
        (gtk_window_get_type_hint(GTK_WINDOW(widget)) == GDK_WINDOW_TYPE_HINT_DIALOG ||
         g_object_get_data(G_OBJECT(widget), kDialogMark)))
        return ATK_ROLE_DIALOG;
    return role;
}

} // namespace

void reportDialogsAsDialogs() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The class stays referenced for the process's life, so the changed table never goes away.
    auto* windowClass = ATK_OBJECT_CLASS(g_type_class_ref(GTK_TYPE_WINDOW_ACCESSIBLE));
    g_windowRole = windowClass->get_role;
    windowClass->get_role = roleOfWindow;
}

void reportAsDialog(wxWindow* window) {
    if (GtkWidget* widget = window ? window->GetHandle() : nullptr; widget && GTK_IS_WINDOW(widget))
        g_object_set_data(G_OBJECT(widget), kDialogMark, GINT_TO_POINTER(1));
}

} // namespace sonvela::a11y
