// The main window's side of the tab counts, the live events, the notices and the sign-out clean-up.

#include "a11y/announcer.h"
#include "app/commands/hangout_controls.h"
#include "app/main_frame.h"
#include "app/notices.h"
#include "app/sign_out_cleanup.h"
#include "app/tab_counts.h"
#include "app/tray_icon.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "context/app_sounds.h"
#include "context/command_ids.h"
#include "context/prefs.h"
#include "kit/program_focus.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "playback/playback_controller.h"
#include "realtime/live_events.h"
#include "report/reports.h"
#include "ui/conversations/conversation_view.h"
#include "ui/conversations/conversations_view.h"
#include "ui/games/game_table_view.h"

#include <spdlog/spdlog.h>
#include <wx/menu.h>
#include <wx/notebook.h>

namespace sonvela::app {

// Ties the notices and the tab counts to this window through callbacks that capture `this`, so
// both objects must not outlive the window. The notices are made before the counts because the
// counts' notify hook ends in MainFrame::notify, which uses m_notices without a null test.
void MainFrame::buildCounts(const Options& options) {
    m_notices = std::make_unique<Notices>(Notices::Outputs{
        .inFront = [this] { return kit::programInFront(this); },
        .desktopNotifications = [] { return Prefs::desktopNotifications(); },
        .speakQueued = [this](const std::string& text) { m_context.announcer->speak(text, a11y::kQueue); },
        .showDesktop =
            [this](const std::string& text) {
                // The replacement returns nothing, so its call counts as shown. Returning false
                // here would make Notices::notify speak the same text as well.
                if (m_desktopNotifier) {
                    m_desktopNotifier(text);
                    return true;
                }
                return showDesktopNotification(this, text);
            },
    });

    TabCounts::Hooks hooks;
    hooks.signedIn = [this] { return isSignedIn(); };
    hooks.setLabel = [this](CountLabel which, const std::string& text) {
        setCountLabel(static_cast<int>(which), text);
    };
    // The hangout status itself has not changed. It is passed on again after the new count is
    // stored, so that setHangoutStatus runs with that count already in m_hangoutCount.
    hooks.hangoutCountChanged = [this](std::int64_t count) {
        m_hangoutCount = count;
        setHangoutStatus(m_hangout);
    };
    hooks.setTrayTooltip = [this](const std::string& text) {
        // Tested on each call, since m_trayIcon can be null.
        if (m_trayIcon)
            m_trayIcon->setTooltip(wxString::FromUTF8(text));
    };
    hooks.play = [this](AppSound sound) { m_context.sounds->play(sound); };
    hooks.speakQueued = [this](const std::string& text) { m_context.announcer->speak(text, a11y::kQueue); };
    // Without an auth manager the member id is empty, not an error.
    hooks.memberId = [this] { return m_context.auth ? m_context.auth->userId() : std::string(); };
    hooks.notify = [this](const std::string& text) { notify(text); };
    hooks.reloadCurrent = [this] { reloadCurrent(); };
    hooks.reloadNotifications = [this] {
        // The tab's root is the notifications list; a page pushed over it keeps what it shows.
        if (auto* stack = stackOf(Tab::Notifications); stack && stack->pages().size() == 1)
            stack->top()->reload();
    };
    // No notice for the conversation whose page the member is looking at: its page speaks it.
    hooks.watchingConversation = [this](std::int64_t conversationId) {
        auto* top = m_context.stack ? m_context.stack->top() : nullptr;
        // A cast of a null page gives null, so with no stack or no page both casts in this hook
        // fail and it answers false: the notice is given.
        auto* view = dynamic_cast<ui::ConversationView*>(top);
        if (view && view->conversationId() == conversationId && view->isWatching())
            return true;
        // On the conversation's row in the list a running screen reader reads the row, which the
        // message changes; the notice would say it a second time.
        auto* list = dynamic_cast<ui::ConversationsView*>(top);
        // All three conditions are needed. With the row focused but no screen reader running,
        // nothing would read the row, so the notice is still given.
        return list && m_context.announcer && m_context.announcer->screenReaderRunning() &&
               list->focusedOn(conversationId);
    };
    // No turn notice for the table on screen in this window: the table speaks its own turn.
    hooks.atGameTable = [this](const std::string& tableId) {
        auto* stack = currentStack();
        auto* table = stack ? dynamic_cast<ui::GameTableView*>(stack->top()) : nullptr;
        auto* focus = wxWindow::FindFocus();
        // The focus must lie in this very window. With the game table on top but the focus in a
        // dialog, which is a top-level window of its own, or nowhere in the program, the answer is
        // false and the turn notice is given.
        return table && table->tableId() == tableId && focus && wxGetTopLevelParent(focus) == this;
    };

    std::unique_ptr<CountsRequests> requests;
    if (options.countsRequests)
        requests = options.countsRequests();
    else
        requests = apiCountsRequests(*m_context.api, m_replies.token());
    // An empty timer factory is replaced by the toolkit's here, so TabCounts gets a usable one
    // either way.
    m_counts = std::make_unique<TabCounts>(std::move(hooks), std::move(requests),
                                           options.timers ? options.timers : toolkitTimers());
}

// Puts a finished text on a tab or on the follow requests menu item. A text equal to the one shown
// is not set again, so repeated counts cause no needless change to the control.
void MainFrame::setCountLabel(int which, const std::string& text) {
    const auto label = wxString::FromUTF8(text);
    switch (static_cast<CountLabel>(which)) {
    case CountLabel::Notifications:
    case CountLabel::Messages: {
        const int index = pageIndexOf(
            static_cast<CountLabel>(which) == CountLabel::Notifications ? Tab::Notifications : Tab::Messages);
        // The index is tested before the cast: wxNOT_FOUND is -1 and would turn into a huge page
        // number. A tab without a page is skipped.
        if (index != wxNOT_FOUND && m_notebook->GetPageText(static_cast<std::size_t>(index)) != label)
            m_notebook->SetPageText(static_cast<std::size_t>(index), label);
        break;
    }
    case CountLabel::FollowRequests:
        // Either lookup may find nothing, as availableMenus leaves out items without a handler.
        // SetItemLabel replaces the whole label, accelerator text included; this item has no
        // accelerator in mainMenus, so none is lost.
        if (auto* bar = GetMenuBar())
            if (auto* item = bar->FindItem(cmd::kFollowRequests); item && item->GetItemLabel() != label)
                item->SetItemLabel(label);
        break;
    }
}

// Like the other calls passed on to m_counts, this needs buildCounts to have run, as the pointer
// is not tested.
void MainFrame::refreshCounts() {
    m_counts->refreshCounts();
}

void MainFrame::scheduleCountsRefresh() {
    m_counts->scheduleCountsRefresh();
}

void MainFrame::handleRealtimeEvent(const realtime::Event& event) {
    m_counts->handleRealtimeEvent(event);
}

void MainFrame::notify(const std::string& text) {
    m_notices->notify(text);
}

// The notifier is looked up each time a notification is shown, so a replacement works even after
// buildCounts. An empty function brings the toolkit's notification back.
void MainFrame::setDesktopNotifier(std::function<void(const std::string&)> notifier) {
    m_desktopNotifier = std::move(notifier);
}

// The flag is true only while the auth manager's signOut runs. A clean-up within that call reads
// it and takes SignOutCause::Member; one at any other time, such as when the session ends by
// itself, takes SignOutCause::Session.
void MainFrame::signOut() {
    m_signOutByMember = true;
    m_context.auth->signOut();
    m_signOutByMember = false;
}

void MainFrame::cleanUpAfterSignOut() {
    const auto cause = m_signOutByMember ? SignOutCause::Member : SignOutCause::Session;
    SignOutSteps steps;
    steps.stopPlayback = [this] { m_context.playback->stop(); };
    steps.clearReportUser = [] { report::clearReportUser(); };
    steps.leaveHangout = [this] {
        // State 0 means no hangout, so there is nothing to leave.
        if (m_hangoutControls && m_hangoutControls->state() != 0)
            m_hangoutControls->leave();
    };
    steps.closeWork = &m_context.closeWork;
    steps.clearCounts = [this] { m_counts->clearMemberCounts(); };
    // A false result is only logged. The rest of the clean-up still runs with that window open.
    if (!runSignOutCleanup(steps, cause))
        spdlog::info("app: a window with unsaved work stays open after the sign-out");
    // The texts left in the boxes are the member's, kept by the member: only their next sign-in finds them.
    sayKeptWork("Kept for when you sign in again: ", true);
    // Comes last, so that the id is still there while the kept work is being told.
    m_member.clear();
}

} // namespace sonvela::app
