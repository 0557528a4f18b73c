/*
 * Runs a form modally and closes it with wxID_OK only once its work succeeds. run() lays out body
 * and buttons, then blocks in ShowModal(). The affirmative button's handler calls submit(), which
 * ends that loop at once or from the work's completion.
 */
#include "kit/form_dialog.h"

#include "kit/view_panel.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

namespace kit {

FormDialog::FormDialog(wxWindow* parent, Options options)
    : wxDialog(parent, wxID_ANY, options.title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "dialog"),
      m_options(std::move(options)) {}

FormDialog::~FormDialog() = default;

int FormDialog::run() {
    // Read before the dialog takes the focus; weak because that window may be destroyed while the
    // modal loop runs.
    wxWeakRef<wxWindow> previous(wxWindow::FindFocus());
    body->init();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(body, 1, wxEXPAND | wxALL, FromDIP(8));

    auto* buttons = new wxStdDialogButtonSizer();
    m_okButton = new wxButton(this, wxID_OK, m_options.affirmativeLabel, wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    m_okButton->SetDefault();
    m_busyButton = std::make_unique<BusyButton>(m_okButton, m_options.busyText, m_options.busyAfter);
    buttons->AddButton(m_okButton);
    if (!m_options.cancelLabel.empty()) {
        buttons->AddButton(new wxButton(this, wxID_CANCEL, m_options.cancelLabel, wxDefaultPosition,
                                        wxDefaultSize, 0, wxDefaultValidator, "button"));
    } else {
        // Escape then presses the affirmative button, so it goes through submit() too.
        SetEscapeId(wxID_OK);
    }
    buttons->Realize();
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(8));

    SetSizerAndFit(sizer);
    SetMinSize(FromDIP(wxSize(460, -1)));
    Fit();
    // Not skipped: only submit() decides whether the dialog closes.
    m_okButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { submit(); });
    Centre(wxBOTH);
    if (wxWindow* target = body->focusTarget())
        target->SetFocus();
    const int result = ShowModal();
    if (previous)
        previous->SetFocus();
    return result;
}

void FormDialog::submit() {
    if (m_busy)
        return;
    if (!m_options.submit) {
        EndModal(wxID_OK);
        return;
    }
    // Marked busy before the call, because a completion that runs inside it would otherwise have
    // its reset overwritten.
    m_busy = true;
    m_busyButton->begin();
    wxWeakRef<FormDialog> self(this);
    m_options.submit([self](bool ok) {
        if (!self)
            return;
        self->m_busy = false;
        self->m_busyButton->end();
        // Cancel may have ended the modal loop while the work ran; after a failure the form stays
        // open for another try.
        if (ok && self->IsModal())
            self->EndModal(wxID_OK);
    });
}

} // namespace kit
