#include "kit/text_fit.h"

#include <gtk/gtk.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace kit {

namespace {

// What the box's frame (and a scrolled window's border) takes around the text view, each side,
// while the box is not yet laid out; once it is, what it really takes is measured.
constexpr int kFramePx = 3;

struct TextHeight {
    int pixels = 0;
    int lineHeight = 0;
};

// The text as the box's own view lays it out: the same font, wrap rule and width, through Pango.
TextHeight measure(GtkTextView* view, const wxString& text, int textWidth) {
    PangoLayout* layout = gtk_widget_create_pango_layout(GTK_WIDGET(view), text.utf8_str());
    pango_layout_set_width(layout, std::max(textWidth, 1) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    const int lines = std::max(pango_layout_get_line_count(layout), 1);
    g_object_unref(layout);
    return {height, height / lines};
}

} // namespace

bool fitHeightToText(wxTextCtrl& box, int minLines, int width) {
    auto* view = GTK_TEXT_VIEW(box.GetConnectWidget());
    const int outerWidth = width > 0 ? width : box.GetSize().x;
    // The frame around the view, as drawn when the box has been laid out.
    GtkAllocation inner{};
    gtk_widget_get_allocation(GTK_WIDGET(view), &inner);
    GtkAllocation outer{};
    gtk_widget_get_allocation(box.GetHandle(), &outer);
    const bool laidOut = inner.width > 1 && outer.width >= inner.width && outer.height >= inner.height;
    const int frameX = laidOut ? outer.width - inner.width : 2 * kFramePx;
    const int frameY = laidOut ? outer.height - inner.height : 2 * kFramePx;
    const int margins = gtk_text_view_get_left_margin(view) + gtk_text_view_get_right_margin(view);
    const TextHeight text = measure(view, box.GetValue(), outerWidth - frameX - margins);
    const int height = std::max(text.pixels, text.lineHeight * minLines) + frameY +
                       gtk_text_view_get_top_margin(view) + gtk_text_view_get_bottom_margin(view);
    const wxSize least = box.GetMinSize();
    if (least.y == height)
        return false;
    box.SetMinSize(wxSize(least.x, height));
    return true;
}

} // namespace kit
