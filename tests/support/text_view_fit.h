#pragma once
// Where a multi-line text box's last line ends against how much of the box shows, read from the
// toolkit's own layout of the text, for tests of boxes that grow to fit their text.

#include <gtk/gtk.h>
#include <wx/textctrl.h>

namespace sonvela::test {

struct TextViewFit {
    int textBottom = 0; // where the last line ends with the margin below it, in the view's coordinates
    int visible = 0;    // how much of the view shows
    int lineHeight = 0;
};

inline TextViewFit textViewFit(wxTextCtrl& box) {
    auto* view = GTK_TEXT_VIEW(box.GetConnectWidget());
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(gtk_text_view_get_buffer(view), &end);
    GdkRectangle last{};
    gtk_text_view_get_iter_location(view, &end, &last);
    GdkRectangle shown{};
    gtk_text_view_get_visible_rect(view, &shown);
    return {last.y + last.height + gtk_text_view_get_bottom_margin(view), shown.height, last.height};
}

} // namespace sonvela::test
