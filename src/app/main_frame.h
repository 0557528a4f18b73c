#pragma once

#include <wx/frame.h>

class wxDialog;

namespace sonvela::app {

struct AppContext;

/// The program's main window.
class MainFrame : public wxFrame {
public:
    explicit MainFrame(AppContext& context);

    /// Shows, restores and raises the window: a second start asked for it.
    void bringForward();
    /// Shows the modal sign-in dialog (nobody is signed in).
    void promptSignIn();
    /// Ends a sign-in dialog that is open; true while one is still on screen.
    bool endSignIn();

private:
    AppContext& m_context;
    wxDialog* m_signIn = nullptr; ///< the open sign-in dialog, which lives on promptSignIn's stack
};

} // namespace sonvela::app
