#include "kit/field_text.h"

#include <gtk/gtk.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace kit {

void replaceFieldText(wxTextCtrl& field, const wxString& text, std::optional<long> caret) {
    if (field.GetValue() == text)
        return;
    const auto fill = [&] {
        field.ChangeValue(text);
        if (caret)
            field.SetInsertionPoint(std::clamp(*caret, 0L, std::max(0L, field.GetLastPosition())));
    };
    GtkWidget* view = field.IsMultiLine() ? field.GetConnectWidget() : nullptr;
    if (!view || !GTK_IS_TEXT_VIEW(view)) {
        fill();
        return;
    }
    // The text view's accessible follows its buffer through handlers that carry the accessible as
    // their data; held back, they send no text or caret events for this change.
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    AtkObject* accessible = gtk_widget_get_accessible(view);
    const auto match = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_DATA);
    const guint held = g_signal_handlers_block_matched(buffer, match, 0, 0, nullptr, nullptr, accessible);
    fill();
    if (held > 0)
        g_signal_handlers_unblock_matched(buffer, match, 0, 0, nullptr, nullptr, accessible);
}

} // namespace kit
