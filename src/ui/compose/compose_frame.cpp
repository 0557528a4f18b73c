#include "ui/compose/compose_frame.h"

#include "a11y/dialog_roles.h"
#include "context/app_context.h"
#include "kit/keys.h"
#include "ui/compose/compose_view.h"

#include <wx/persist/toplevel.h>
#include <wx/sizer.h>

namespace sonvela::ui {

ComposeFrame::ComposeFrame(wxWindow* parent, app::AppContext& context, std::function<void()> onHelp)
    : wxFrame(parent, wxID_ANY, "New voxlet", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE,
              "ComposeFrame"),
      m_onHelp(std::move(onHelp)), m_context(context) {
    // A window for one task beside the main one: a screen reader announces it as a dialog.
    a11y::reportAsDialog(this);
    m_view = new ComposeView(this, context);
    m_view->onClose = [this] {
        m_closing = true;
        Close();
    };
    m_view->init();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_view, 1, wxEXPAND | wxALL, FromDIP(4));
    SetSizer(sizer);
    SetMinSize(FromDIP(wxSize(560, 520)));
    SetSize(FromDIP(wxSize(640, 720)));
    if (!wxPersistentRegisterAndRestore(this, "ComposeFrame"))
        Centre();
    Bind(wxEVT_CHAR_HOOK, &ComposeFrame::onKey, this);
    Bind(wxEVT_CLOSE_WINDOW, &ComposeFrame::onClose, this);
    // Asked when the session ends or the program restarts: with the question unless told otherwise.
    m_closeWork = context.closeWork.connect([this](app::CloseWorkRequest& request) {
        if (request.askFirst && !m_view->confirmDiscard()) {
            request.kept = true;
            return;
        }
        closeWithoutAsking();
    });
}

ComposeFrame::~ComposeFrame() = default;

void ComposeFrame::bringToFront() {
    if (IsIconized())
        Iconize(false);
    Raise();
    m_view->restoreFocus();
}

void ComposeFrame::preferBubble(const std::string& bubbleId) {
    m_view->preferBubble(bubbleId);
}

void ComposeFrame::closeWithoutAsking() {
    m_closing = true;
    m_closeWork.disconnect();
    Close(true);
}

void ComposeFrame::onKey(wxKeyEvent& event) {
    if (kit::isHelpKey(event)) {
        if (m_onHelp)
            m_onHelp();
        return;
    }
    event.Skip();
}

void ComposeFrame::onClose(wxCloseEvent& event) {
    if (!m_closing && event.CanVeto() && !m_view->confirmDiscard()) {
        event.Veto();
        return;
    }
    m_closing = true;
    m_closeWork.disconnect();
    // A close the member didn't decide (one that can't be refused, a sign-out) keeps the voxlet now,
    // so what is said of the kept work counts it.
    m_view->keepUnfinished();
    Destroy();
}

} // namespace sonvela::ui
