#pragma once
// The modal form dialog: a view panel body, an affirmative button that may start asynchronous work
// (closing only on success), and an optional Cancel button.

#include "kit/busy_button.h"

#include <wx/dialog.h>

#include <chrono>
#include <functional>
#include <memory>

class wxButton;

namespace kit {

class ViewPanel;

class FormDialog : public wxDialog {
public:
    struct Options {
        wxString title{};
        wxString affirmativeLabel{};
        wxString cancelLabel{}; ///< empty: no Cancel button, Escape acts on the affirmative button
        /// Started by the affirmative button; calls its completion once, on the UI thread, with true
        /// for success. Empty: the button closes the dialog at once.
        std::function<void(std::function<void(bool)>)> submit{};
        /// Shown on the affirmative button while the work runs; said once it has run for `busyAfter`
        /// (kit::BusyButton).
        wxString busyText{};
        std::chrono::milliseconds busyAfter = kBusyShownAfter;
    };

    FormDialog(wxWindow* parent, Options options);
    ~FormDialog() override;

    /// Builds the layout around `body`, shows the dialog modally and returns wxID_OK or wxID_CANCEL.
    int run();

    /// The form; created by the caller with the dialog as its parent before run().
    ViewPanel* body = nullptr;

private:
    void submit();

    Options m_options;
    wxButton* m_okButton = nullptr;
    std::unique_ptr<BusyButton> m_busyButton;
    bool m_busy = false;
};

} // namespace kit
