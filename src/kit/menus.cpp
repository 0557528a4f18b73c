/*
 * Ties menu items to callbacks, runs menu bar commands from key events, and wraps the clipboard
 * and the theme test. For a key, runMenuShortcut reduces the event to flags and a case-folded
 * code, searches the frame's menus depth first, and sends the found item's event through the menu
 * that holds it.
 */
#include "kit/menus.h"

#include <gtk/gtk.h>
#include <wx/accel.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/window.h>

#include <cctype>
#include <memory>

namespace kit {

void popupBelow(wxWindow& control, wxMenu& menu) {
    control.PopupMenu(&menu, wxPoint(0, control.GetSize().y));
}

wxMenuItem* appendMenuItem(wxMenu& menu, const wxString& label, std::function<void()> callback,
                           wxWindow* owner) {
    // The menu owns the item; its automatic id is known only once it is made, so it is read back
    // for the binding.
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

namespace {

int acceleratorFlags(const wxKeyEvent& event) {
    return (event.ControlDown() ? wxACCEL_CTRL : 0) | (event.AltDown() ? wxACCEL_ALT : 0) |
           (event.ShiftDown() ? wxACCEL_SHIFT : 0);
}

// Only ASCII is folded: 'n' (110) and 'N' (78) both give 78, while codes above 127 stay as they
// are.
int sameCase(int code) {
    return code >= 0 && code < 128 ? std::toupper(code) : code;
}

wxMenuItem* itemWithShortcut(wxMenu& menu, int flags, int code) {
    for (auto* item : menu.GetMenuItems()) {
        if (auto* sub = item->GetSubMenu()) {
            if (auto* found = itemWithShortcut(*sub, flags, code))
                return found;
            continue;
        }
        // GetAccel hands over a new entry, or null for an item without a shortcut, so it is freed
        // here.
        const std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        if (accel && accel->GetFlags() == flags && sameCase(accel->GetKeyCode()) == code)
            return item;
    }
    return nullptr;
}

} // namespace

bool runMenuShortcut(wxWindow* window, const wxKeyEvent& event) {
    auto* frame = window ? dynamic_cast<wxFrame*>(wxGetTopLevelParent(window)) : nullptr;
    auto* bar = frame ? frame->GetMenuBar() : nullptr;
    if (!bar)
        return false;
    const int flags = acceleratorFlags(event);
    const int code = sameCase(event.GetKeyCode());
    for (std::size_t i = 0; i < bar->GetMenuCount(); ++i) {
        auto* menu = bar->GetMenu(i);
        auto* item = menu ? itemWithShortcut(*menu, flags, code) : nullptr;
        if (!item)
            continue;
        // A disabled match still counts as handled: the key goes no further and no later item is
        // tried.
        if (!item->IsEnabled())
            return true;
        int checked = -1;
        // The mark flips before the event goes out, so the handler gets the new state, 1 or 0; an
        // item that cannot be checked sends -1.
        if (item->IsCheckable()) {
            item->Check(!item->IsChecked());
            checked = item->IsChecked() ? 1 : 0;
        }
        item->GetMenu()->SendEvent(item->GetId(), checked);
        return true;
    }
    return false;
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
    // g_object_get returns a copy to be freed. The substring test below also accepts
    // HighContrastInverse.
    g_object_get(settings, "gtk-theme-name", &theme, nullptr);
    const bool high = theme && g_strrstr(theme, "HighContrast") != nullptr;
    g_free(theme);
    return high;
}

} // namespace kit
