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

} // namespace kit
