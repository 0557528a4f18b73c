/*
 * Builds the main window and ties the program's services to its tabs, menus, status line, tray
 * icon and global hotkeys. Menu items, tray entries and most hotkeys end in the same command
 * lookup, which asks the page on top before the frame's own groups. Service signals update the
 * status texts and the counts, and a quarter-second timer drives playback and the hangout
 * controls. Tab pages are filled when first shown, and m_context.stack follows the tab in front.
 * Construction order matters, since later steps use earlier members, and the destructor takes the
 * callbacks back before the frame goes.
 */
#include "app/main_frame.h"
#include "app/help.h"

#include "a11y/announcer.h"
#include "app/app_icon.h"
#include "app/commands/file_commands.h"
#include "app/commands/frame_port.h"
#include "app/commands/games_command.h"
#include "app/commands/go_commands.h"
#include "app/commands/hangout_commands.h"
#include "app/commands/hangout_controls.h"
#include "app/commands/help_commands.h"
#include "app/commands/player_commands.h"
#include "app/commands/view_commands.h"
#include "app/global_hotkeys.h"
#include "app/hotkeys_in_front.h"
#include "app/kept_notices.h"
#include "app/menu_model.h"
#include "app/notices.h"
#include "app/tab_counts.h"
#include "app/tray_icon.h"
#include "app/update_notice.h"
#include "audio/content_player.h"
#include "auth/auth_manager.h"
#include "auth/dialog/sign_in_dialog.h"
#include "context/app_context.h"
#include "context/command_ids.h"
#include "context/kept_takes.h"
#include "context/prefs.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/keys.h"
#include "kit/notebook_pages.h"
#include "kit/passing_time.h"
#include "kit/questions.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "playback/playback_controller.h"
#include "playback/ui/player_bar.h"
#include "realtime/realtime_service.h"
#include "report/reports.h"
#include "text/composer_text.h"
#include "ui/bubbles/bubbles_view.h"
#include "ui/compose/compose_frame.h"
#include "ui/conversation_info/conversation_actions.h"
#include "ui/follow/follow_requests_view.h"
#include "ui/games/games_view.h"
#include "ui/navigation.h"
#include "ui/sending/kept_settling.h"

#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/persist/toplevel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

namespace sonvela::app {

namespace {

constexpr int kStatusFields = 4;
constexpr int kTickMs = 250;
// How long the exit waits for the disk to take the kept work's last changes before it says what is kept.
constexpr std::chrono::milliseconds kKeptFlushWait{3000};

/// A toolkit timer that runs a function.
class CallbackTimer final : public wxTimer {
public:
    explicit CallbackTimer(std::function<void()> tick) : m_tick(std::move(tick)) {}

private:
    // Overriding Notify takes the place of the timer event, so no window has to handle it; the
    // function runs from the event loop on the UI thread.
    void Notify() override { m_tick(); }

    std::function<void()> m_tick;
};

// A window counts as inside itself, and a null window is inside nothing. The walk goes on past
// top-level windows, so a dialog whose parent is the frame counts as inside the frame.
bool isInside(const wxWindow* window, const wxWindow* container) {
    for (auto* w = window; w; w = w->GetParent())
        if (w == container)
            return true;
    return false;
}

void appendItems(wxMenu& menu, const std::vector<MenuItemSpec>& items) {
    for (const auto& item : items) {
        const wxString label = MainFrame::withAccelerator(wxString::FromUTF8(item.label), item.accelerator);
        switch (item.kind) {
        case MenuItemKind::Separator:
            menu.AppendSeparator();
            break;
        case MenuItemKind::Submenu: {
            // The parent menu takes ownership when the submenu is appended, so neither menu is
            // deleted here.
            auto* sub = new wxMenu;
            appendItems(*sub, item.children);
            menu.AppendSubMenu(sub, label, "");
            break;
        }
        case MenuItemKind::Check:
            menu.AppendCheckItem(item.id, label, "");
            break;
        case MenuItemKind::Radio:
            menu.AppendRadioItem(item.id, label, "");
            break;
        case MenuItemKind::Normal:
            menu.Append(item.id, label, "");
            break;
        }
    }
}

} // namespace

// The icon is removed first so that it leaves the tray at once, even if the object itself is
// deleted later.
void MainFrame::TrayDeleter::operator()(TrayIcon* icon) const {
    if (!icon)
        return;
    icon->RemoveIcon();
    // The toolkit may still be inside one of the icon's handlers; Destroy deletes it when safe.
    icon->Destroy();
}

MainFrame::MainFrame(AppContext& context) : MainFrame(context, Options{}) {}

MainFrame::MainFrame(AppContext& context, Options options)
    : wxFrame(nullptr, wxID_ANY, "Sonvela", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"),
      m_context(context), m_roots(std::move(options.roots)) {
    // The geometry is stored under this name.
    SetName("main");
    SetIcons(appIcons());
    // A question put away is said to be so, in the program's voice.
    kit::setQuestionVoice(m_context.announcer);

    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
                          "panel");
    buildTabs(m_panel);
    buildPlayerBar(m_panel);
    buildStatusLine();

    // The default size is set before the restore, so that a stored geometry replaces it. With no
    // configuration, or nothing stored under the name, the window is centred at 1150 by 780,
    // scaled for the display.
    SetMinSize(FromDIP(wxSize(640, 480)));
    SetSize(FromDIP(wxSize(1150, 780)));
    if (wxConfigBase::Get(false) == nullptr || !wxPersistenceManager::Get().RegisterAndRestore(this))
        Centre(wxBOTH);

    // Bound after the pages were added, so adding them doesn't run the handlers. The loop near the
    // end of the constructor fills the first page instead.
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &MainFrame::onPageChanging, this);
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &MainFrame::onPageChanged, this);

    // Must come before buildMenus, which drops menu items that no command group handles and
    // applies the stored speed through the player commands.
    makeCommands(options.hangout);
    setHangoutJoinHook(
        [this](const std::string& id, const std::string& title) { confirmSwitchHangout(id, title); });
    buildMenus();
    // Created after the menu bar, because the key of ShowHide is shown on the Hide item.
    // updateHideItem is called once by hand below, as onChanged isn't set until the hotkeys exist.
    m_hotkeys =
        std::make_unique<GlobalHotkeys>(this, [this](GlobalAction action) { onGlobalAction(action); });
    m_context.hotkeys = m_hotkeys.get();
    m_hotkeysInFront = std::make_unique<HotkeysInFront>(this, *m_hotkeys);
    m_hotkeys->onChanged = [this] { updateHideItem(); };
    updateHideItem();

    // The caller's option wins; without one the toolkit is asked. The answer also decides whether
    // closing can hide the window or has to minimise it.
    m_trayAvailable = options.trayAvailable.value_or(wxTaskBarIcon::IsAvailable());
    if (m_trayAvailable) {
        m_trayIcon.reset(new TrayIcon(TrayIcon::Actions{
            .show = [this] { showFromTray(); },
            .hide = [this] { hideToTray(false); },
            .isShown = [this] { return IsShown() && !IsIconized(); },
            .playPause = [this] { runCommand(cmd::kPlayPause); },
            .inHangout =
                [this] {
                    // The live session knows best; without one, the last state the status line saw.
                    return m_hangoutControls ? m_hangoutControls->state() != 0 : m_hangout.state != 0;
                },
            .mute = [this] { runCommand(cmd::kMute); },
            .exit = [this] { requestExit(); },
        }));
    }
    if (wxTheApp)
        wxTheApp->Bind(wxEVT_QUERY_END_SESSION, &MainFrame::onQueryEndSession, this);
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::onClose, this);

    // The counts must exist before the signals below are connected: the recovery and connection
    // handlers use m_counts without testing it.
    buildCounts(options);
    buildUpdateNotice(options);

    m_authConnection =
        m_context.auth->stateChanged.connect([this](auth::AuthState state) { setSignInStatus(state); });
    m_playerMessageConnection = m_context.playback->message.connect(
        [this](const std::string& text) { setPlayerMessage(wxString::FromUTF8(text)); });
    m_eventsConnection = m_context.realtime->events.connect(
        [this](const realtime::Event& event) { handleRealtimeEvent(event); });
    m_recoveryConnection =
        m_context.realtime->recovery.connect([this](bool complete) { m_counts->onRecovery(complete); });
    m_connectionStateConnection =
        m_context.realtime->connectionChanged.connect([this](realtime::ConnectionState state) {
            setConnectionState(static_cast<int>(state));
            if (state == realtime::ConnectionState::Connected)
                m_counts->onConnected();
        });

    // These functions capture the frame but live in the context, which the frame merely refers to,
    // so the destructor has to replace them.
    m_context.refreshCounts = [this] { scheduleCountsRefresh(); };
    m_context.openCompose = [this](const std::string& bubbleId) {
        if (!isSignedIn()) {
            m_context.announcer->speak("Sign in to post a voxlet", a11y::kQueue);
            return;
        }
        openComposer(bubbleId);
    };

    m_tickTimer = std::make_unique<CallbackTimer>([this] { onTick(); });
    m_tickTimer->Start(kTickMs, wxTIMER_CONTINUOUS);
    // The supplied factory, or the toolkit's, makes the timer that tells views time has passed, so
    // they can bring texts that depend on the time up to date.
    m_timeTimer = (options.timers ? options.timers : toolkitTimers())([] { kit::timePassed().emit(); });
    m_timeTimer->start(kit::kTimeTickPeriod, true);

    // Fills the first tab that has a page and stops; the other tabs stay empty until they are
    // selected. If tab 0 has no maker and tab 1 has one, tab 1 is filled.
    for (int i = 0; i < kTabCount; ++i)
        if (m_pages[static_cast<std::size_t>(i)]) {
            onTabChanged(static_cast<Tab>(i));
            break;
        }
    m_counts->start();
    m_updateNotice->start();
    updateStatusBar();
    restoreFocusLater();
}

// Keeps to one composer. If one is open, a bubble id is passed on to it and an empty id leaves its
// choice alone; either way it comes to the front. A new composer gets the bubble before it is
// shown.
void MainFrame::openComposer(const std::string& bubbleId) {
    if (!m_composer) {
        auto* frame = new ui::ComposeFrame(this, m_context, [this] { openHelp(*m_context.announcer); });
        frame->SetIcons(appIcons());
        m_composer = frame;
        if (!bubbleId.empty())
            frame->preferBubble(bubbleId);
        frame->Show();
    } else if (!bubbleId.empty()) {
        m_composer->preferBubble(bubbleId);
    }
    m_composer->bringToFront();
}

// Cuts the ways back into the frame before its members go: first the question voice and the join
// hook, then the update notice and timers, then the functions and pointers left in the context.
MainFrame::~MainFrame() {
    kit::setQuestionVoice(nullptr);
    setHangoutJoinHook(nullptr);
    // No update result may reach the window once it starts to go.
    if (m_updateNotice)
        m_updateNotice->stop();
    if (m_tickTimer)
        m_tickTimer->Stop();
    if (m_timeTimer)
        m_timeTimer->stop();
    if (wxTheApp)
        wxTheApp->Unbind(wxEVT_QUERY_END_SESSION, &MainFrame::onQueryEndSession, this);
    // Replaced by functions that do nothing, not by empty ones: calling an empty std::function
    // throws, and views may still ask for a refresh or the composer.
    m_context.refreshCounts = [] {};
    m_context.openCompose = [](const std::string&) {};
    m_context.hotkeys = nullptr;
    m_context.stack = nullptr;
    m_trayIcon.reset();
    // Goes before the hotkeys, because it holds a reference to them and uses it from an event
    // filter that sees the whole program.
    m_hotkeysInFront.reset();
    m_hotkeys.reset();
}

// A tab without a maker gets no page, so a tab's value and its notebook index can differ: with
// makers for tabs 0 and 2 alone, tab 2 is notebook page 1. That is why the lookups below go by
// page pointer and not by number.
void MainFrame::buildTabs(wxPanel* panel) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_notebook = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    kit::sizePagesWithNotebook(m_notebook);
    for (int i = 0; i < kTabCount; ++i) {
        if (!m_roots[static_cast<std::size_t>(i)])
            continue;
        auto* page = new kit::StackPage(m_notebook);
        m_pages[static_cast<std::size_t>(i)] = page;
        m_notebook->AddPage(page, tabLabel(static_cast<Tab>(i)), false);
    }
    sizer->Add(m_notebook, 1, wxEXPAND | wxALL, FromDIP(4));
    if (m_notebook->GetPageCount() == 0) {
        // No screen is built in yet: the menus and the status line still work.
        m_notebook->Hide();
        m_emptyNote = kit::newPlainText(panel, "Sonvela");
        sizer->Add(m_emptyNote, 0, wxALL, FromDIP(12));
    }
    panel->SetSizer(sizer);
}

// Adds the bar to the sizer that buildTabs gave the panel, so the tabs must be built first.
void MainFrame::buildPlayerBar(wxPanel* panel) {
    m_playerBar = new ui::PlayerBar(panel, *m_context.playback, *m_context.announcer);
    // The page area grows or shrinks with the bar, so the panel is laid out again. If the focus
    // was in the bar, it is sent to the current view.
    m_playerBar->onVisibilityChanged = [this](bool hadFocus) {
        m_panel->Layout();
        if (hadFocus)
            if (auto* stack = currentStack())
                stack->restoreFocus();
    };
    panel->GetSizer()->Add(m_playerBar, 0, wxEXPAND);
}

void MainFrame::onTick() {
    // Playback moves on first, so the status test and the bar's refresh below see its state after
    // this tick.
    m_context.playback->tick();
    // The player's trouble is over once it plays: the sign-in state shows again.
    if (m_context.playback->contentPlayer().status().state == audio::ContentPlayer::Playing &&
        m_general.playerPlaying()) {
        m_statusTexts[0] = wxString::FromUTF8(m_general.text());
        updateStatusBar();
    }
    m_playerBar->refresh();
    if (m_hangoutControls)
        m_hangoutControls->tick();
}

void MainFrame::buildStatusLine() {
    auto* bar = CreateStatusBar(kStatusFields, wxSTB_DEFAULT_STYLE, wxID_ANY, "status_line");
    // Negative widths are shares of the space: 3, 3, 2 and 3 of 11, so 1100 free pixels give 300,
    // 300, 200 and 300.
    const int widths[kStatusFields] = {-3, -3, -2, -3};
    bar->SetStatusWidths(kStatusFields, widths);
    // The bar is drawn, so its fields reach a screen reader only as the bar's own live value.
    kit::setAccessibleStatusLine(bar, "Status", [this] {
        // Put together whenever the value is asked for, from the same texts that updateStatusBar
        // copies to the bar. The fields are the general status, the hangout, live updates and
        // program updates, in that order.
        std::vector<std::string> fields;
        for (const auto& text : m_statusTexts)
            fields.push_back(text.utf8_string());
        return wxString::FromUTF8(statusLineSummary(fields));
    });
    // Menu help would overwrite the general status.
    SetStatusBarPane(-1);
}

// ----- tabs and views -----

int MainFrame::pageIndexOf(Tab tab) const {
    const auto* page = m_pages[static_cast<std::size_t>(tab)];
    if (!page)
        return wxNOT_FOUND;
    return m_notebook->FindPage(page);
}

bool MainFrame::hasTab(Tab tab) const {
    return m_pages[static_cast<std::size_t>(tab)] != nullptr;
}

// Finds the tab by its page. Home is also the answer when nothing is selected, so a caller that
// must tell the two apart checks the selection first, as currentStack does.
Tab MainFrame::currentTab() const {
    const int selection = m_notebook->GetSelection();
    if (selection == wxNOT_FOUND)
        return Tab::Home;
    const auto* page = m_notebook->GetPage(static_cast<std::size_t>(selection));
    for (int i = 0; i < kTabCount; ++i)
        if (m_pages[static_cast<std::size_t>(i)] == page)
            return static_cast<Tab>(i);
    return Tab::Home;
}

kit::ViewStack* MainFrame::stackOf(Tab tab) const {
    auto* page = m_pages[static_cast<std::size_t>(tab)];
    return page ? page->stack : nullptr;
}

kit::ViewStack* MainFrame::currentStack() const {
    if (m_notebook->GetSelection() == wxNOT_FOUND)
        return nullptr;
    return stackOf(currentTab());
}

// Null when the tab has no maker or the maker returns none; the callers then leave the stack as it
// was.
kit::ViewPanel* MainFrame::makeRoot(Tab tab, kit::ViewStack& stack) {
    const auto& maker = m_roots[static_cast<std::size_t>(tab)];
    return maker ? maker(&stack, m_context) : nullptr;
}

// Does nothing once the tab has content, so coming back to a tab finds its views as they were
// left. A root that couldn't be made is tried again at the next visit.
void MainFrame::ensureRoot(Tab tab) {
    auto* page = m_pages[static_cast<std::size_t>(tab)];
    if (!page || page->hasPage())
        return;
    if (auto* root = makeRoot(tab, *page->stack)) {
        root->init();
        page->stack->reset(root);
        page->refreshHeader();
    }
}

void MainFrame::rebuildRoot(Tab tab) {
    auto* page = m_pages[static_cast<std::size_t>(tab)];
    if (!page)
        return;
    // Asked before the swap, because the control that holds the focus may go with the old root.
    const bool hadFocus = focusInside(page);
    if (auto* root = makeRoot(tab, *page->stack)) {
        root->init();
        page->stack->reset(root);
        page->refreshHeader();
        if (hadFocus)
            page->stack->restoreFocus();
    }
}

// Builds new roots after a change such as a sign-in, for the tabs that have content and for the
// one in front. The focus goes back to the current view if it was there before, and isn't pulled
// in from elsewhere.
void MainFrame::rebuildRoots() {
    auto* current = currentStack();
    const bool hadFocus = current && focusInside(current);
    const bool anySelected = m_notebook->GetSelection() != wxNOT_FOUND;
    for (int i = 0; i < kTabCount; ++i) {
        const auto tab = static_cast<Tab>(i);
        auto* page = m_pages[static_cast<std::size_t>(i)];
        if (!page)
            continue;
        // Tabs never shown stay empty until they are first selected.
        if (!page->hasPage() && !(anySelected && tab == currentTab()))
            continue;
        if (auto* root = makeRoot(tab, *page->stack)) {
            root->init();
            page->stack->reset(root);
            page->refreshHeader();
        }
    }
    if (hadFocus && currentStack())
        currentStack()->restoreFocus();
}

void MainFrame::onTabChanged(Tab tab) {
    ensureRoot(tab);
    // Commands and navigation that work through the context now act on the tab in front; this is
    // null if the tab has no page.
    m_context.stack = stackOf(tab);
    // The flag is set by selectTab, or by onPageChanging when the focus was in the old page. A
    // switch made with the focus on the tab row leaves it there, so the arrow keys can go on
    // through the tabs.
    if (m_focusAfterSwitch) {
        m_focusAfterSwitch = false;
        CallAfter([this, tab] {
            // A window opened meanwhile (a dialog the member asked for right after the switch) keeps
            // the focus: taking it for the page behind would leave the toolkit and the reader apart.
            if (wxWindow* focus = wxWindow::FindFocus(); focus && wxGetTopLevelParent(focus) != this)
                return;
            // The member may have moved to another tab before this runs; the call for the earlier
            // tab then does nothing.
            if (currentTab() == tab && currentStack())
                currentStack()->restoreFocus();
        });
    }
}

void MainFrame::selectTab(Tab tab) {
    const int index = pageIndexOf(tab);
    if (index == wxNOT_FOUND)
        return;
    // Selecting the tab already in front causes no page change, so the focus is moved into its
    // view directly.
    if (index == m_notebook->GetSelection()) {
        if (auto* stack = currentStack())
            stack->restoreFocus();
        return;
    }
    // Set before SetSelection, which sends the page events while it runs; onTabChanged reads the
    // flag during that call.
    m_focusAfterSwitch = true;
    m_notebook->SetSelection(static_cast<std::size_t>(index));
}

void MainFrame::onPageChanging(wxBookCtrlEvent& event) {
    event.Skip();
    // Views hold notebooks of their own; their page events travel up to here.
    if (event.GetEventObject() != m_notebook || event.GetOldSelection() == wxNOT_FOUND)
        return;
    auto* page =
        static_cast<kit::StackPage*>(m_notebook->GetPage(static_cast<std::size_t>(event.GetOldSelection())));
    // The old page still has its focus at this point, so the stack can note where to return to.
    // After the switch that would be too late.
    page->stack->rememberFocus();
    if (focusInside(page))
        m_focusAfterSwitch = true;
}

void MainFrame::onPageChanged(wxBookCtrlEvent& event) {
    event.Skip();
    if (event.GetEventObject() != m_notebook || event.GetSelection() == wxNOT_FOUND)
        return;
    const auto* page = m_notebook->GetPage(static_cast<std::size_t>(event.GetSelection()));
    for (int i = 0; i < kTabCount; ++i)
        if (m_pages[static_cast<std::size_t>(i)] == page)
            onTabChanged(static_cast<Tab>(i));
}

// Takes over the view. With no stack to hold it the view is destroyed, so the caller must not use
// it after this call unless it knows that a tab is showing.
void MainFrame::pushView(kit::ViewPanel* view) {
    auto* stack = currentStack();
    if (!stack) {
        view->Destroy();
        return;
    }
    view->init();
    stack->push(view);
    if (auto* page = m_pages[static_cast<std::size_t>(currentTab())])
        page->refreshHeader();
}

void MainFrame::reloadCurrent() {
    if (auto* stack = currentStack())
        if (auto* top = stack->top())
            top->reload();
}

// Also true for a dialog opened from the window, as isInside follows its parents; false when no
// window of the program has the focus.
bool MainFrame::focusInside(const wxWindow* window) const {
    return isInside(wxWindow::FindFocus(), window);
}

void MainFrame::restoreFocusLater() {
    CallAfter([this] {
        if (auto* stack = currentStack())
            stack->restoreFocus();
    });
}

// ----- sign-in -----

void MainFrame::promptSignIn() {
    // ShowModal runs an event loop of its own, so this can be called again while the dialog is up;
    // the second call returns here.
    if (m_signIn)
        return;
    if (m_context.auth->state() == auth::AuthState::SignedIn)
        return;
    const auto before = m_context.auth->state();
    ui::SignInDialog dialog(this, *m_context.auth, *m_context.announcer);
    // Once the dialog's loop has ended, as Exit from the menu.
    dialog.onQuit([this] { CallAfter([this] { requestExit(); }); });
    // Points at a local object, so it is valid during ShowModal alone and is cleared right after
    // it. endSignIn and modalDialogOpen rely on that.
    m_signIn = &dialog;
    dialog.ShowModal();
    m_signIn = nullptr;
    // If the state changed, the views may have been rebuilt behind the dialog, so the focus is
    // placed again; after a cancel it stays where the toolkit puts it.
    if (m_context.auth->state() != before)
        restoreFocusLater();
}

// True means a sign-in dialog was up. EndModal just ends its loop: the dialog is gone once
// promptSignIn has returned, so a caller must let the event loop go on before it counts on that.
bool MainFrame::endSignIn() {
    if (!m_signIn)
        return false;
    if (m_signIn->IsModal())
        m_signIn->EndModal(wxID_CANCEL);
    return true;
}

bool MainFrame::isSignedIn() const {
    return kit::signedIn(m_context);
}

void MainFrame::speak(const std::string& text) {
    m_context.announcer->speak(text, a11y::kInterrupt);
}

// ----- status line -----

void MainFrame::updateStatusBar() {
    auto* bar = GetStatusBar();
    if (!bar)
        return;
    bool changed = false;
    for (int field = 0; field < kStatusFields; ++field) {
        const auto& text = m_statusTexts[static_cast<std::size_t>(field)];
        // Unchanged fields aren't written again, and a screen reader is told once however many
        // fields changed. Without the test, repeated calls with the same texts would announce a
        // change each time.
        if (bar->GetStatusText(field) != text) {
            bar->SetStatusText(text, field);
            changed = true;
        }
    }
    if (changed)
        kit::notifyValueChanged(bar);
}

// Remembers the text as the sign-in part of the general status and shows it at once, replacing a
// player message in that field.
void MainFrame::setStatus(const wxString& text, bool announce) {
    m_general.setSignIn(text.utf8_string());
    m_statusTexts[0] = text;
    updateStatusBar();
    if (announce)
        m_context.announcer->speak(text.utf8_string(), a11y::kQueue);
}

void MainFrame::setPlayerMessage(const wxString& text) {
    m_general.setPlayerMessage(text.utf8_string());
    m_statusTexts[0] = wxString::FromUTF8(m_general.text());
    updateStatusBar();
    m_context.announcer->speak(text.utf8_string(), a11y::kQueue);
}

void MainFrame::setUpdateStatus(const wxString& text) {
    m_statusTexts[3] = text;
    updateStatusBar();
}

void MainFrame::setSignInStatus(auth::AuthState state) {
    // The earlier state is kept for signInEffect, which compares the two, and m_authState is
    // updated before any effect runs, since the effects can call back into the frame.
    const auto previous = m_authState;
    m_authState = state;
    const std::string email = m_context.auth->email();
    const auto effect = signInEffect(previous, state, email, m_context.auth->sessionRefused());
    // Clean-up for the member who left comes before the setup for a new one, so that nothing of
    // the old session is cleared after the new one has begun.
    if (effect.signedOutCleanup)
        cleanUpAfterSignOut();
    if (effect.signedInSetup) {
        report::setReportUser(m_context.auth->userId(), email);
        m_member = m_context.auth->userId();
    }
    // The status is spoken here just when there is no separate sentence for it; otherwise the
    // sentence below is spoken instead, and the member doesn't hear both.
    if (effect.status)
        setStatus(wxString::FromUTF8(*effect.status), effect.announce && effect.spoken.empty());
    if (effect.announce && !effect.spoken.empty())
        m_context.announcer->speak(effect.spoken, a11y::kQueue);
    if (effect.offerSignIn) {
        // Not inside the sign-in session's notice: the dialog runs a loop of its own.
        CallAfter([this] {
            // Tested again because the call runs later: by then the member may be signed in, or
            // another dialog may be open.
            if (!isSignedIn() && !modalDialogOpen())
                promptSignIn();
        });
    }
    if (effect.signedInSetup) {
        m_counts->onSignedIn();
        // What an earlier run was sending as it ended is settled before any page offers it again.
        ui::settleKeptWork(m_context);
    }
    if (effect.rebuildRoots)
        rebuildRoots();
}

// The state arrives as the number of the realtime connection state. The field is updated in any
// case, but speech depends on m_liveUpdatesWords, which may have no sentence for this text.
void MainFrame::setConnectionState(int state) {
    const std::string text = liveUpdatesText(state, m_wasConnected, isSignedIn());
    m_statusTexts[2] = wxString::FromUTF8(text);
    updateStatusBar();
    if (const auto sentence = m_liveUpdatesWords.onField(text))
        m_context.announcer->speak(*sentence, a11y::kQueue);
}

// Keeps the status for the tray icon's use and writes it in two places, the tab's label and the
// second status field. The label is set just when it differs, so an unchanged one causes no work
// or announcement.
void MainFrame::setHangoutStatus(const HangoutStatus& status) {
    m_hangout = status;
    const int index = pageIndexOf(Tab::Hangouts);
    if (index != wxNOT_FOUND) {
        const auto label = wxString::FromUTF8(hangoutsTabLabel(status, m_hangoutCount));
        if (m_notebook->GetPageText(static_cast<std::size_t>(index)) != label)
            m_notebook->SetPageText(static_cast<std::size_t>(index), label);
    }
    m_statusTexts[1] = wxString::FromUTF8(hangoutStatusText(status));
    updateStatusBar();
}

// ----- closing and hiding -----

void MainFrame::setCloseQuestion(std::function<std::optional<CloseAnswer>()> question) {
    m_closeQuestion = std::move(question);
}

std::optional<CloseAnswer> MainFrame::askCloseQuestion() {
    if (m_closeQuestion)
        return m_closeQuestion();
    // The question is read with the window's name and the box by its own label: a message box
    // with a check box made the question the box's label.
    const auto answer = kit::askQuestion(
        this, {.title = kCloseTitle,
               .question = wxString::FromUTF8(closeQuestionText(showHideHotkeyText(), m_trayAvailable)),
               .answers = {"&Keep running", "&Exit"},
               .checkBox = "&Don't ask again"});
    if (!answer.answer)
        return std::nullopt;
    // Answer 0 is "Keep running", so the first value is true for staying and false for Exit; the
    // second is the check box. Changing the order of the answers above would turn the choice
    // round.
    return CloseAnswer{*answer.answer == 0, answer.checked};
}

// Decides between staying, hiding and exiting. The steps before the exit can each still call it
// off with a veto, provided the close allows one. Skip at the end lets the toolkit destroy the
// frame, so whatever must be said or saved has to come before it.
void MainFrame::onClose(wxCloseEvent& event) {
    const CloseRequest request{event.CanVeto(), m_exiting, Prefs::closeAction(), m_trayAvailable};
    const auto decision = decideClose(request, [this] { return askCloseQuestion(); });
    // A choice to remember is stored before the step is taken, so it stays even if one of the
    // later questions stops the exit.
    if (decision.store)
        Prefs::setCloseAction(*decision.store);
    switch (decision.step) {
    case CloseStep::Cancel:
        event.Veto();
        return;
    // Both steps end in hideToTray, which chooses for itself between hiding and minimising by
    // whether there is a tray.
    case CloseStep::Hide:
    case CloseStep::Minimise:
        event.Veto();
        hideToTray(true);
        return;
    case CloseStep::Exit:
        break;
    }
    // Exiting takes the member out of a joined hangout, which Leave never does unasked.
    if (event.CanVeto() && m_hangoutCommands && !m_hangoutCommands->confirmExit()) {
        // The exit was called off, so the mark set by requestExit is cleared; left set, the next
        // ordinary close would reach decideClose as an exit already asked for.
        m_exiting = false;
        event.Veto();
        return;
    }
    // A window with unsaved work may ask first; when the member keeps it, the program stays.
    if (event.CanVeto() && !closeWorkWindows(m_context.closeWork, true)) {
        m_exiting = false;
        event.Veto();
        return;
    }
    // Also for a close that can't be refused (a terminate request): what didn't go out is kept, the
    // composer's voxlet too, closed unasked first.
    if (!event.CanVeto())
        closeWorkWindows(m_context.closeWork, false);
    // Comes after the work windows have closed, so what they hand to the store on closing is part
    // of what is flushed and told.
    sayKeptWork("Kept for next time: ", false);
    spdlog::info("app: main window closing");
    event.Skip(); // the toolkit destroys the frame; the program ends with it
}

// Waits up to three seconds for the disk, then speaks either way: keptWorkSaid asks of each record
// whether it is on the disk, so what didn't get there is told as such. The UI thread is held
// during the wait.
void MainFrame::sayKeptWork(const std::string& when, bool signingOut) {
    auto& kept = KeptTakes::of(m_context);
    // Promised only once the disk holds it: the last changes (the composer closed just now) are
    // written first, for as long as a disk that answers at all takes.
    if (!kept.flush(kKeptFlushWait))
        spdlog::warn("takes: the disk didn't take the last changes in time");
    const auto text = keptWorkSaid(kept, when, signingOut);
    if (text.empty())
        return;
    spdlog::info("takes: {}", text);
    m_context.announcer->speak(text, a11y::kQueue);
}

// Marks the end of the desktop session as an exit, so the close that follows reaches decideClose
// with the exit already decided. Skip lets the toolkit go on with its own handling.
void MainFrame::onQueryEndSession(wxCloseEvent& event) {
    m_exiting = true;
    event.Skip();
}

bool MainFrame::modalDialogOpen() const {
    // Covers the sign-in dialog and a frame disabled by a modal window; the loop below finds modal
    // dialogs that leave the frame enabled.
    if (m_signIn != nullptr || !IsEnabled())
        return true;
    // The toolkit on this desktop leaves the other windows enabled while a dialog is modal.
    for (auto* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
            return true;
    return false;
}

// Returns true when the caller must stop. The window is brought up first, so that a member who had
// it hidden or behind another program can reach the dialog they are told to close.
bool MainFrame::blockedByDialog() {
    if (!modalDialogOpen())
        return false;
    showFromTray();
    m_context.announcer->speak(kCloseDialogFirst, a11y::kQueue);
    return true;
}

void MainFrame::hideToTray(bool fromClose) {
    // A minimised window still goes to the tray; without a tray it is minimised already.
    if (!IsShown() || (IsIconized() && !m_trayAvailable))
        return;
    if (blockedByDialog())
        return;
    auto* focus = wxWindow::FindFocus();
    // Noted before the window goes, as hiding moves the focus away. A focus outside the frame
    // isn't kept, and showFromTray then falls back to the current view.
    m_focusBeforeHide = isInside(focus, this) ? focus : nullptr;
    if (m_trayAvailable)
        Hide();
    else
        Iconize(true); // nowhere to hide to: the task bar brings it back
    m_context.announcer->speak(hideAnnouncement(fromClose, showHideHotkeyText(), m_trayAvailable),
                               a11y::kQueue);
}

void MainFrame::showFromTray() {
    // Read before the lines below change it. It separates bringing a hidden window back, where the
    // focus must be placed, from raising one already in view, where the focus stays as it is.
    const bool wasHidden = !IsShown() || IsIconized();
    if (IsIconized())
        Iconize(false);
    Show(true);
    Raise();
    if (!wasHidden || modalDialogOpen())
        return;
    // The remembered control may be on a page that is no longer showing, and focusing it there
    // would leave the keyboard on something unseen; the current view takes the focus then.
    if (m_focusBeforeHide && m_focusBeforeHide->IsShownOnScreen())
        m_focusBeforeHide->SetFocus();
    else if (auto* stack = currentStack())
        stack->restoreFocus();
    m_focusBeforeHide = nullptr;
}

void MainFrame::bringForward() {
    spdlog::info("app: asked to come forward");
    showFromTray();
    RequestUserAttention();
}

void MainFrame::toggleWindow() {
    // Hides just when the window is in view and the program is active. A window that is open
    // behind another program comes forward instead, since the member can't be using it.
    if (IsShown() && !IsIconized() && wxTheApp->IsActive())
        hideToTray(false);
    else
        showFromTray();
}

void MainFrame::requestExit() {
    if (blockedByDialog())
        return;
    // Set before Close, whose handler reads it. Close(false) still allows a veto, so the questions
    // about a hangout or unsaved work can stop the exit.
    m_exiting = true;
    Close(false);
}

// Writes the current ShowHide key on the menu item. Without a menu bar or that item it does
// nothing, so it can be called at any point in the frame's life.
void MainFrame::updateHideItem() {
    auto* bar = GetMenuBar();
    if (!bar)
        return;
    auto* item = bar->FindItem(cmd::kHideWindow);
    if (!item)
        return;
    wxString label = "&Hide window";
    // The menu can show Ctrl, Alt and Shift but not the Windows key: such a binding stays off the label.
    if (const auto* state = m_hotkeys ? &m_hotkeys->stateOf(GlobalAction::ShowHide) : nullptr;
        state && !showHideHotkeyText().empty() && !(state->binding.modifiers & kHotkeyWin))
        label = withAccelerator(label, acceleratorText(state->binding));
    if (item->GetItemLabel() != label)
        item->SetItemLabel(label);
}

// Empty when the hotkeys aren't being grabbed, or when this one is off or failed, so that the
// close question and the hide announcement don't name a key that wouldn't bring the window back.
std::string MainFrame::showHideHotkeyText() const {
    if (!m_hotkeys || !m_hotkeys->grabbing())
        return {};
    const auto& state = m_hotkeys->stateOf(GlobalAction::ShowHide);
    if (!state.on || state.failed)
        return {};
    return displayLabel(state.binding);
}

// ShowHide and ReadLast act directly and return. The other actions become a menu command, so a key
// pressed in another program takes the same road as the menu item.
void MainFrame::onGlobalAction(GlobalAction action) {
    int command = 0;
    switch (action) {
    case GlobalAction::ShowHide:
        toggleWindow();
        return;
    case GlobalAction::ReadLast: {
        // Taken before speaking, because the repeated text itself goes through the announcer.
        const std::string last = m_context.announcer->lastText();
        m_context.announcer->speak(last.empty() ? "Nothing has been announced yet" : last, a11y::kInterrupt);
        return;
    }
    case GlobalAction::PlayPause:
        command = cmd::kPlayPause;
        break;
    case GlobalAction::Next:
        command = cmd::kNextInQueue;
        break;
    case GlobalAction::Previous:
        command = cmd::kPreviousInQueue;
        break;
    case GlobalAction::HangoutMute:
        command = cmd::kMute;
        break;
    case GlobalAction::HangoutVolumeUp:
        command = cmd::kHangoutVolumeUp;
        break;
    case GlobalAction::HangoutVolumeDown:
        command = cmd::kHangoutVolumeDown;
        break;
    }
    // Handled at once, as the menu would; whether it can act now is the command's own business.
    wxCommandEvent event(wxEVT_MENU, command);
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

// ----- menus -----

wxString MainFrame::withAccelerator(const wxString& label, const std::string& accelerator) {
    if (accelerator.empty())
        return label;
    const auto spec = kit::parseAccelerator(accelerator);
    if (!spec)
        return label;
    // The toolkit reads what follows the tab character as the item's key, so this both shows the
    // shortcut and makes it work. Text that doesn't parse leaves the label without a key.
    return label + "\t" + kit::acceleratorLabel(*spec);
}

bool MainFrame::commandAvailable(int id) const {
    return groupFor(id) != nullptr;
}

// The groups are searched in the order makeCommands added them, and the first that handles the id
// wins. Null means nobody does, and availableMenus then leaves the item out.
kit::CommandGroup* MainFrame::groupFor(int id) const {
    // The current page's own commands come first: a screen brings what only it can do.
    if (auto* stack = currentStack())
        if (auto* page = stack->top())
            if (auto* own = page->commands(); own && own->handles(id))
                return own;
    for (const auto& group : m_commands)
        if (group->handles(id))
            return group.get();
    return nullptr;
}

// True means that a group took the command, not that it had an effect; false means that no group
// handles the id.
bool MainFrame::runCommand(int id) {
    auto* group = groupFor(id);
    if (!group)
        return false;
    group->run(id);
    return true;
}

void MainFrame::makeCommands(HangoutControls* hangout) {
    // Made first, because the command groups below keep a reference to the port and reach the
    // frame through it.
    m_port = std::make_unique<FramePort>(*this, m_context);
    m_commands.push_back(std::make_unique<FileCommands>(*m_port, [this] { m_context.openCompose(""); }));
    // The cast relies on the file commands being the last group added, so nothing may be pushed
    // between these two statements.
    static_cast<FileCommands&>(*m_commands.back()).setNewConversation([this] {
        // On the Messages tab already, the focus stays where it is, so the dialog gives it back there.
        if (currentTab() != Tab::Messages)
            selectTab(Tab::Messages);
        ui::conversationActions::startConversation(this, m_context, m_replies.token());
    });
    m_commands.push_back(std::make_unique<ViewCommands>(*m_port));
    auto go = std::make_unique<GoCommands>(
        *m_port, [this] { ui::openBookmarks(m_context); },
        [this] { ui::openProfile(m_context, m_context.auth ? m_context.auth->userId() : std::string()); },
        [this] {
            // A second press while the requests are showing goes back into them, not to a copy.
            auto* top =
                m_context.stack ? dynamic_cast<ui::FollowRequestsView*>(m_context.stack->top()) : nullptr;
            if (top)
                top->focusTarget()->SetFocus();
            else
                ui::openFollowRequests(m_context);
        });
    go->setOpenPlaylists(
        [this] { ui::openPlaylists(m_context, m_context.auth ? m_context.auth->userId() : ""); });
    go->setOpenBubbles([this] {
        // A second press goes back into the page already showing rather than stacking a copy.
        auto* top = m_context.stack ? m_context.stack->top() : nullptr;
        // The browse page counts as showing just while signed out. After a sign-in it no longer
        // does, so the command opens the bubbles page instead of going back into it.
        const bool showing = dynamic_cast<ui::BubblesView*>(top) ||
                             (!kit::signedIn(m_context) && dynamic_cast<ui::BubbleBrowseView*>(top));
        if (showing)
            top->focusTarget()->SetFocus();
        else
            ui::openBubbles(m_context);
    });
    go->setSearch([this] { ui::openSearch(m_context); });
    // The openers have to be set before this line: go is empty after the move.
    m_commands.push_back(std::move(go));
    m_commands.push_back(std::make_unique<GamesCommand>(*m_port, [this] {
        // A second press while the games page is on top goes back into it, not to a copy.
        if (auto* top = m_context.stack ? dynamic_cast<ui::GamesView*>(m_context.stack->top()) : nullptr)
            top->focusTarget()->SetFocus();
        else
            ui::openGames(m_context);
    }));
    m_commands.push_back(std::make_unique<HelpCommands>(*m_port));
    auto player = std::make_unique<PlayerCommands>(*m_context.playback, *m_port);
    // A plain pointer beside the owning one. Moving the unique_ptr into the list doesn't move the
    // object, so the pointer stays valid as long as the list holds the group; the hangout commands
    // are kept the same way.
    m_playerCommands = player.get();
    m_commands.push_back(std::move(player));
    m_hangoutControls = hangout;
    if (hangout) {
        auto commands = std::make_unique<HangoutCommands>(*hangout, *m_port, *m_port);
        m_hangoutCommands = commands.get();
        m_commands.push_back(std::move(commands));
    }
}

// Moves the focus between the tab row, the page and the player bar. A focus that is neither on the
// tab row nor in a visible bar counts as the page, including no focus at all, so the key has a
// starting point. regionAfter is told whether the bar is showing, so that it can be passed over.
void MainFrame::cycleRegion(bool forward) {
    const bool barShown = m_playerBar && m_playerBar->IsShown();
    const auto* focus = wxWindow::FindFocus();
    Region current = Region::Page;
    if (focus && focus == m_notebook)
        current = Region::Tabs;
    else if (barShown && isInside(focus, m_playerBar))
        current = Region::PlayerBar;
    switch (regionAfter(current, barShown, forward)) {
    case Region::Tabs:
        if (m_notebook->IsShown())
            m_notebook->SetFocus();
        break;
    case Region::Page:
        if (auto* stack = currentStack())
            stack->restoreFocus();
        break;
    case Region::PlayerBar:
        m_playerBar->playButton()->SetFocus();
        break;
    }
}

void MainFrame::setSpeed(float speed, bool announce) {
    if (m_playerCommands)
        m_playerCommands->setSpeed(speed, announce);
}

void MainFrame::refreshSkipLabels() {
    auto* bar = GetMenuBar();
    if (!bar)
        return;
    const int seconds = Prefs::skipSeconds();
    // SetItemLabel replaces the whole label, key included, so the accelerators are given again
    // here; without them the shortcuts would be lost when the skip length changes.
    const std::pair<int, wxString> labels[] = {
        {cmd::kSkipBack, withAccelerator(wxString::FromUTF8(skipBackText(seconds)), "alt+shift+left")},
        {cmd::kSkipForward, withAccelerator(wxString::FromUTF8(skipForwardText(seconds)), "alt+shift+right")},
    };
    for (const auto& [id, label] : labels)
        if (auto* item = bar->FindItem(id); item && item->GetItemLabel() != label)
            item->SetItemLabel(label);
}

void MainFrame::confirmSwitchHangout(const std::string& id, const std::string& title) {
    if (m_hangoutCommands)
        m_hangoutCommands->confirmSwitchHangout(id, title);
}

void MainFrame::buildMenus() {
    // Filtered by the commands that exist now, so the menus offer just what some group or the
    // current page handles.
    const auto menus = availableMenus(mainMenus(MenuLabels{Prefs::skipSeconds()}),
                                      [this](int id) { return commandAvailable(id); });
    auto* bar = new wxMenuBar;
    for (const auto& spec : menus) {
        auto* menu = new wxMenu;
        appendItems(*menu, spec.items);
        bar->Append(menu, wxString::FromUTF8(spec.title));
    }
    SetMenuBar(bar);
    bindCommands();
    // Applies the stored speed at the start without speaking it.
    setSpeed(Prefs::playbackSpeed(), false);
}

namespace {

// Flattens the menu tree into command ids. A submenu adds its children's ids and not its own, and
// an item with id 0 is skipped: a menu with item 5 and a submenu holding 6 and 7 gives 5, 6, 7.
void collectIds(const std::vector<MenuItemSpec>& items, std::vector<int>& ids) {
    for (const auto& item : items) {
        if (item.kind == MenuItemKind::Submenu)
            collectIds(item.children, ids);
        else if (item.id != 0)
            ids.push_back(item.id);
    }
}

} // namespace

// Binds a run handler and a state handler for each id in the full menu model that has a group at
// this moment.
void MainFrame::bindCommands() {
    std::vector<int> ids;
    for (const auto& menu : mainMenus())
        collectIds(menu.items, ids);
    for (const int id : ids) {
        if (!groupFor(id))
            continue;
        // The group is found when the command runs: the current page may bring its own.
        Bind(
            wxEVT_MENU, [this](wxCommandEvent& event) { runCommand(event.GetId()); }, id);
        // Enabled and checked states come from live state whenever the toolkit asks.
        Bind(
            wxEVT_UPDATE_UI,
            [this](wxUpdateUIEvent& event) {
                const auto* group = groupFor(event.GetId());
                // If the page that brought a command has gone and no other group handles it, the
                // item is greyed out.
                const auto state = group ? group->state(event.GetId()) : kit::enabledWhen(false);
                event.Enable(state.enabled);
                // Just items with a check or radio mark report a checked state; a plain item has
                // none and must not be given one.
                if (state.checked)
                    event.Check(*state.checked);
            },
            id);
    }
}

} // namespace sonvela::app
