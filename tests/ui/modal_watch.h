#pragma once
// Modal dialogs run a loop of their own, so a test reaches one from a timer inside that loop: a wx
// dialog as much as GTK's own message box (a question's), which is no wx window.

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace sonvela::test {

/// The modal toplevels shown now.
inline std::vector<GtkWidget*> modalWindows() {
    std::vector<GtkWidget*> out;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (gtk_widget_get_mapped(GTK_WIDGET(w->data)) && gtk_window_get_modal(GTK_WINDOW(w->data)))
            out.push_back(GTK_WIDGET(w->data));
    g_list_free(windows);
    return out;
}

/// The shown modal toplevel that is not in `before` (a wx dialog's or GTK's own), or null.
inline GtkWidget* newModalWindow(const std::vector<GtkWidget*>& before) {
    for (GtkWidget* window : modalWindows())
        if (std::find(before.begin(), before.end(), window) == before.end())
            return window;
    return nullptr;
}

/// The program's dialog that `window` belongs to; null for GTK's own box.
inline wxDialog* wxDialogOf(GtkWidget* window) {
    for (auto* top : wxTopLevelWindows)
        if (top->GetHandle() == window)
            return dynamic_cast<wxDialog*>(top);
    return nullptr;
}

/// Waits, from a timer inside the modal loops, for a modal window that was not shown when it started;
/// once it is on the screen, runs `inside` with it (which may open a further dialog), then ends it if
/// it is still up.
class ModalWatch final : public wxTimer {
public:
    explicit ModalWatch(std::function<void(GtkWidget*)> inside)
        : m_inside(std::move(inside)), m_before(modalWindows()),
          m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(40)) {
        Start(20);
    }
    void Notify() override {
        if (finished())
            return;
        if (std::chrono::steady_clock::now() > m_deadline) {
            Stop();
            timedOut = true;
            return;
        }
        GtkWidget* window = newModalWindow(m_before);
        if (!window)
            return;
        Stop();
        g_object_ref(window); // `inside` may close and destroy it
        m_inside(window);
        ran = true;
        if (gtk_widget_get_mapped(window) && gtk_window_get_modal(GTK_WINDOW(window))) {
            if (auto* dialog = wxDialogOf(window); dialog && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
            else if (GTK_IS_DIALOG(window))
                gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
        }
        g_object_unref(window);
    }
    bool finished() const { return ran || timedOut; }
    bool ran = false;
    bool timedOut = false;

private:
    std::function<void(GtkWidget*)> m_inside;
    std::vector<GtkWidget*> m_before;
    std::chrono::steady_clock::time_point m_deadline;
};

} // namespace sonvela::test
