#include "app/main_frame.h"

#include "app/app_context.h"
#include "auth/auth_manager.h"
#include "auth/dialog/sign_in_dialog.h"

#include <spdlog/spdlog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace sonvela::app {

MainFrame::MainFrame(AppContext& context)
    : wxFrame(nullptr, wxID_ANY, "Sonvela", wxDefaultPosition, wxSize(900, 640)), m_context(context) {
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, "Sonvela"), 0, wxALL, 12);
    panel->SetSizer(sizer);
}

void MainFrame::promptSignIn() {
    if (!m_context.auth || !m_context.announcer || m_signIn)
        return;
    if (m_context.auth->state() == auth::AuthState::SignedIn)
        return;
    ui::SignInDialog dialog(this, *m_context.auth, *m_context.announcer);
    m_signIn = &dialog;
    dialog.ShowModal();
    m_signIn = nullptr;
}

bool MainFrame::endSignIn() {
    if (!m_signIn)
        return false;
    if (m_signIn->IsModal())
        m_signIn->EndModal(wxID_CANCEL);
    return true;
}

void MainFrame::bringForward() {
    spdlog::info("app: asked to come forward");
    Show(true);
    if (IsIconized())
        Iconize(false);
    Raise();
    RequestUserAttention();
}

} // namespace sonvela::app
