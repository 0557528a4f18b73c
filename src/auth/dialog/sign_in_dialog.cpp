#include "auth/dialog/sign_in_dialog.h"

#include "a11y/announcer.h"
#include "auth/auth_manager.h"
#include "auth/dialog/code_refusal.h"
#include "kit/first_show.h"
#include "kit/text_fit.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace sonvela::ui {

namespace {
constexpr int kBorderDip = 8;
constexpr int kMinWidthDip = 480;
// The longest status sentences (a sent link, with the address) take two or three lines at the
// dialog's width; two are kept from the start so that the first of them doesn't move the buttons.
constexpr int kStatusLines = 2;
} // namespace

SignInDialog::Body::Body(wxWindow* parent, auth::AuthManager& auth, a11y::Announcer& announcer)
    : kit::ViewPanel(parent), m_auth(auth), m_announcer(announcer) {}

// Answers that arrive after the dialog closed are dropped by the panel's replies.
SignInDialog::Body::~Body() = default;

void SignInDialog::Body::initUi() {
    m_email = addTextbox({.caption = "&Email address", .onEnter = [this] { send(); }});
    m_send = addButton({.label = "&Send sign-in link", .onClick = [this] { send(); }, .isDefault = true});
    m_code = addTextbox({.caption = "C&ode from the email", .onEnter = [this] { verify(); }});
    m_verify = addButton({.label = "Sign &in with code", .onClick = [this] { verify(); }});
    // As many lines as its sentence takes: a sentence that ends in what to do next is never cut off.
    m_status = addTextbox({.caption = "S&tatus",
                           .value = "Enter your email address. We'll send you a sign-in link.",
                           .multiline = true,
                           .readOnly = true,
                           .fitsText = true});
}

bool SignInDialog::Body::fitStatus() {
    return kit::fitHeightToText(*m_status, kStatusLines, m_status->GetSize().x);
}

void SignInDialog::Body::say(const wxString& text, int mode) {
    m_status->ChangeValue(text);
    if (fitStatus() && m_statusResized)
        m_statusResized();
    m_announcer.speak(text.utf8_string(), mode);
}

void SignInDialog::Body::send() {
    wxString address = m_email->GetValue();
    address.Trim(true).Trim(false);
    if (!address.Contains("@") || address.length() < 3) {
        say("Enter a valid email address", a11y::kInterrupt);
        m_email->SetFocus();
        return;
    }
    say(wxString::FromUTF8("Sending sign-in link…"), a11y::kQueue);
    m_auth.sendMagicLink(address.utf8_string(), replies().wrap([this, address](Result<Unit> result) {
        if (!result) {
            say("Couldn't send the link: " + wxString::FromUTF8(result.error().message), a11y::kInterrupt);
            return;
        }
        if (m_auth.listeningForLink()) {
            say("Link sent to " + address +
                    ". Open it in a browser on this computer, or type the 6-digit code from the email.",
                a11y::kQueue);
        } else {
            say("Link sent to " + address + ". Type the 6-digit code from the email.", a11y::kQueue);
        }
        // What the member types next is the code.
        m_code->SetFocus();
    }));
}

void SignInDialog::Body::verify() {
    wxString code = m_code->GetValue();
    code.Trim(true).Trim(false);
    if (code.empty()) {
        say("Type the code from the email first", a11y::kInterrupt);
        m_code->SetFocus();
        return;
    }
    // A code the service can only refuse is not sent; the member hears what a code looks like.
    if (code.length() != 6 || code.find_first_not_of("0123456789") != wxString::npos) {
        say("The code is 6 digits.", a11y::kInterrupt);
        m_code->SetFocus();
        return;
    }
    say(wxString::FromUTF8("Checking the code…"), a11y::kQueue);
    m_auth.verifyCode(code.utf8_string(), replies().wrap([this](Result<Unit> result) {
        // Success needs no words: the sign-in has already closed the dialog.
        if (!result)
            say(wxString::FromUTF8(codeRefusalText(result.error())), a11y::kInterrupt);
    }));
}

SignInDialog::SignInDialog(wxWindow* parent, auth::AuthManager& auth, a11y::Announcer& announcer)
    : wxDialog(parent, wxID_ANY, "Sign in to Sonvela", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, "dialog") {
    m_body = new Body(this, auth, announcer);
    m_body->init();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_body, 1, wxEXPAND | wxALL, FromDIP(kBorderDip));
    sizer->Add(CreateStdDialogButtonSizer(wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM,
               FromDIP(kBorderDip));
    SetSizer(sizer);
    SetMinSize(wxSize(FromDIP(kMinWidthDip), -1));
    fitToContent();
    CentreOnParent(wxBOTH);
    m_body->emailBox()->SetFocus();
    m_body->onStatusResized([this] { fitToContent(); });
    // What was measured before the first show can be a window not yet laid out (a window manager
    // holds the show back) and a main window not yet placed: once shown, both are measured again.
    kit::centreOnParentWhenMapped(*this);
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown())
            CallAfter([this] { fitToContent(); });
    });

    m_stateConnection = auth.stateChanged.connect([this](auth::AuthState state) {
        if (state == auth::AuthState::SignedIn && IsModal())
            EndModal(wxID_OK);
    });
    m_linkFailedConnection = auth.linkFailed.connect([this] {
        m_body->say("The sign-in link didn't work. Send a new link, or type the 6-digit code from the email.",
                    a11y::kInterrupt);
    });
    Bind(wxEVT_CHAR_HOOK, [this, &auth](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (!m_quit || event.GetModifiers() != wxMOD_CONTROL || (key != 'Q' && key != 'q')) {
            event.Skip();
            return;
        }
        auth.cancelSignIn();
        if (IsModal())
            EndModal(wxID_CANCEL);
        m_quit();
    });
    // Escape and the close box arrive here too, as a click of Cancel.
    Bind(
        wxEVT_BUTTON,
        [&auth](wxCommandEvent& event) {
            auth.cancelSignIn();
            event.Skip();
        },
        wxID_CANCEL);
}

void SignInDialog::fitToContent() {
    Layout();
    m_body->fitStatus();
    const wxRect before = GetRect();
    const wxSize fitting = GetSizer()->ComputeFittingWindowSize(this);
    const wxSize least(std::max(fitting.x, FromDIP(kMinWidthDip)), fitting.y);
    SetMinSize(least);
    const wxSize size(std::max(before.width, least.x), std::max(before.height, least.y));
    if (size != before.GetSize()) {
        SetSize(size);
        if (IsShown())
            kit::centreOnParent(*this);
    }
    Layout();
}

SignInDialog::~SignInDialog() {
    m_linkFailedConnection.disconnect();
    m_stateConnection.disconnect();
}

} // namespace sonvela::ui
