#include "a11y/field_focus.h"

#include <gtk/gtk.h>

namespace sonvela::a11y {

void keepFieldTextOnFocus() {
    // Set by the program, the setting wins over the desktop's.
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-entry-select-on-focus", FALSE, nullptr);
}

} // namespace sonvela::a11y
