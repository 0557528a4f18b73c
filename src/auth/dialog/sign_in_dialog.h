#pragma once
// The modal dialog in which a member asks for a sign-in link or types the code from the e-mail.
// It drives the sign-in session and closes with OK as soon as the session reports a sign-in.

#include "core/signal.h"
#include "kit/view_panel.h"

#include <wx/dialog.h>

#include <functional>
#include <string>

class wxButton;
class wxTextCtrl;

namespace sonvela::a11y {
class Announcer;
}
namespace sonvela::auth {
class AuthManager;
}

namespace sonvela::ui {

class SignInDialog : public wxDialog {
public:
    /// The form inside the dialog: e-mail, link button, code, code button and the status line.
    class Body : public kit::ViewPanel {
    public:
        Body(wxWindow* parent, auth::AuthManager& auth, a11y::Announcer& announcer);
        ~Body() override;

        /// Puts the text in the status line and speaks it (mode 1 interrupts).
        void say(const wxString& text, int mode);
        wxTextCtrl* emailBox() const { return m_email; }
        wxTextCtrl* codeBox() const { return m_code; }
        wxTextCtrl* statusBox() const { return m_status; }
        wxButton* sendButton() const { return m_send; }
        wxButton* verifyButton() const { return m_verify; }
        /// Called when the status line's text needs another height than it has.
        void onStatusResized(std::function<void()> resized) { m_statusResized = std::move(resized); }
        /// Gives the status line the height its whole text takes at its width; true when it changed.
        bool fitStatus();

    private:
        void initUi() override;
        void send();
        void verify();

        auth::AuthManager& m_auth;
        a11y::Announcer& m_announcer;
        wxTextCtrl* m_email = nullptr;
        wxButton* m_send = nullptr;
        wxTextCtrl* m_code = nullptr;
        wxButton* m_verify = nullptr;
        wxTextCtrl* m_status = nullptr;
        std::function<void()> m_statusResized;
    };

    /// Builds the dialog; the caller runs ShowModal: wxID_OK after a sign-in, wxID_CANCEL otherwise.
    SignInDialog(wxWindow* parent, auth::AuthManager& auth, a11y::Announcer& announcer);
    ~SignInDialog() override;

    Body& body() { return *m_body; }
    /// Ctrl+Q in the dialog ends the attempt, closes the dialog and then calls `quit`: the main
    /// window's menu never hears the key while the dialog is modal.
    void onQuit(std::function<void()> quit) { m_quit = std::move(quit); }

private:
    /// Grows the dialog to what its content now asks for; grown while shown, it is centred again.
    void fitToContent();

    Body* m_body = nullptr;
    std::function<void()> m_quit;
    Connection m_stateConnection;
    Connection m_linkFailedConnection;
};

} // namespace sonvela::ui
