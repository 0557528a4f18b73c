// The main window's side of self-update: the update notice's hooks, the offer dialog and the
// activation step that takes up a waiting offer or restart question.

#include "a11y/announcer.h"
#include "app/commands/hangout_controls.h"
#include "app/main_frame.h"
#include "app/notices.h"
#include "app/sign_out_cleanup.h"
#include "app/update_notice.h"
#include "app/update_offer_dialog.h"
#include "build_settings.h"
#include "context/app_context.h"
#include "kit/view_panel.h"
#include "update/update_service.h"

namespace sonvela::app {

// Gives the update notice its access to speech, the status line, dialogs and closing. The desktop
// notice hook uses m_notices, so buildCounts must have run before that hook is called.
void MainFrame::buildUpdateNotice(const Options& options) {
    UpdateNotice::Hooks hooks;
    // True only when the focus is inside this frame; focus in a dialog or another top-level window
    // counts as not in front.
    hooks.inFront = [this] { return focusInFront(this); };
    hooks.speak = [this](const std::string& text, int mode) { m_context.announcer->speak(text, mode); };
    hooks.setStatus = [this](const std::string& text) { setUpdateStatus(wxString::FromUTF8(text)); };
    // Unlike notify, desktopNotice has no spoken fallback: with desktop notifications off, the
    // text is not shown.
    hooks.desktopNotice = [this](const std::string& text) { m_notices->desktopNotice(text); };
    hooks.showOffer = [this](const swapkeeper::AvailableUpdate& offer, const std::string& current) {
        // Read at the time of the question, so setUpdateQuestions may be called after this hook is
        // built.
        if (m_offerQuestion)
            return m_offerQuestion(offer, current);
        return ui::showUpdateOffer(this, offer, current);
    };
    hooks.hangoutTitle = [this]() -> std::optional<std::string> {
        // The live controls decide when there are any; otherwise the last status stored in the
        // window does. No value means that no hangout is joined, which differs from a hangout with
        // an empty title.
        if (m_hangoutControls)
            return m_hangoutControls->state() != 0 ? std::optional(m_hangoutControls->title()) : std::nullopt;
        return m_hangout.state != 0 ? std::optional(m_hangout.title) : std::nullopt;
    };
    hooks.ask = [this](const UpdateNotice::Question& question) {
        if (m_yesNoQuestion)
            return m_yesNoQuestion(question.title, question.message);
        return kit::askYesNo(this, kit::QuestionOptions{.title = wxString::FromUTF8(question.title),
                                                        .message = wxString::FromUTF8(question.message),
                                                        .okLabel = wxString::FromUTF8(question.yes),
                                                        .cancelLabel = wxString::FromUTF8(question.no)});
    };
    // Asked without force: the compose window's own question may keep it open.
    hooks.closeComposer = [this] { return closeWorkWindows(m_context.closeWork, true); };
    hooks.closeWindow = [this] {
        // Set before Close, which runs the close handler before it returns, so the handler already
        // finds the window exiting. The argument true marks the close as one that cannot be
        // vetoed.
        m_exiting = true;
        Close(true);
    };

    std::unique_ptr<UpdatePort> port;
    if (options.updatePort)
        port = options.updatePort();
    else if (m_context.updates->available())
        port = updateServicePort(*m_context.updates, build::kVersion);
    m_updateNotice = std::make_unique<UpdateNotice>(std::move(hooks), std::move(port),
                                                    options.timers ? options.timers : toolkitTimers());
    // Bound last, because onActivate uses m_updateNotice without a null test.
    Bind(wxEVT_ACTIVATE, &MainFrame::onActivate, this);
}

void MainFrame::onActivate(wxActivateEvent& event) {
    // Lets the toolkit's own activation handling go on, also when the function returns early
    // below.
    event.Skip();
    if (!event.GetActive() || !m_updateNotice->pending())
        return;
    // After the activation has been handled, so that a dialog opens over a settled window.
    CallAfter(m_replies.wrap([this] { m_updateNotice->resumePending(); }));
}

void MainFrame::checkForUpdates(bool userAsked) {
    m_updateNotice->checkForUpdates(userAsked);
}

void MainFrame::announceReadyUpdate(const swapkeeper::StartupResult& report) {
    m_updateNotice->announceReadyUpdate(report);
}

// Both questions are replaced together. Passing an empty function for one brings its real dialog
// back.
void MainFrame::setUpdateQuestions(
    std::function<bool(const swapkeeper::AvailableUpdate&, const std::string&)> offer,
    std::function<bool(const std::string&, const std::string&)> yesNo) {
    m_offerQuestion = std::move(offer);
    m_yesNoQuestion = std::move(yesNo);
}

} // namespace sonvela::app
