#include "kit/menus.h"

#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/window.h>

namespace kit {

wxMenuItem* appendMenuItem(wxMenu& menu, const wxString& label, std::function<void()> callback,
                           wxWindow* owner) {
    auto* item = menu.Append(new wxMenuItem(&menu, wxID_ANY, label, wxEmptyString, wxITEM_NORMAL));
    const int id = item->GetId();
    auto handler = [callback = std::move(callback)](wxCommandEvent&) {
        if (callback)
            callback();
    };
    if (owner) {
        owner->Bind(wxEVT_MENU, std::move(handler), id);
    } else {
        menu.Bind(wxEVT_MENU, std::move(handler), id);
    }
    return item;
}

bool copyToClipboard(const wxString& text) {
    if (!wxTheClipboard->Open())
        return false;
    // Only text the clipboard took counts as copied.
    const bool taken = wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
    return taken;
}

bool isHighContrast() {
    // GTK has no high-contrast switch of its own; the desktop selects a HighContrast theme instead.
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings)
        return false;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    const bool high = theme && g_strrstr(theme, "HighContrast") != nullptr;
    g_free(theme);
    return high;
}

} // namespace kit
