#pragma once
// The program's one application window: the tabs with their view stacks, the status line, the menu
// bar, closing and hiding, and the notification-area icon.

#include "app/app_timer.h"
#include "app/close_policy.h"
#include "app/status_texts.h"
#include "app/tab_roots.h"
#include "auth/auth_state.h"
#include "core/signal.h"
#include "kit/replies.h"
#include "update/update_records.h"

#include <wx/frame.h>
#include <wx/weakref.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxDialog;
class wxActivateEvent;
class wxTimer;
class wxNotebook;
class wxPanel;
class wxStaticText;
class wxCloseEvent;
class wxBookCtrlEvent;

namespace kit {
class CommandGroup;
class StackPage;
class ViewPanel;
class ViewStack;
} // namespace kit

namespace sonvela::ui {
class PlayerBar;
class ComposeFrame;
} // namespace sonvela::ui

namespace sonvela::realtime {
struct Event;
}

namespace sonvela::app {

struct AppContext;
struct MenuSpec;
class TrayIcon;
class GlobalHotkeys;
class HotkeysInFront;
enum class GlobalAction : std::int32_t;
class TabCounts;
class CountsRequests;
class Notices;
class UpdateNotice;
class UpdatePort;

class FramePort;
class HangoutCommands;
class HangoutControls;
class PlayerCommands;

class MainFrame : public wxFrame {
public:
    struct Options {
        TabRoots roots = defaultTabRoots();
        /// Whether there is a notification area; unset: ask the desktop.
        std::optional<bool> trayAvailable;
        /// The counts', the update notice's and the ages' timers; empty: the toolkit's.
        TimerFactory timers;
        /// Makes the counts' requests; empty: through the context's API client.
        std::function<std::unique_ptr<CountsRequests>()> countsRequests;
        /// Makes the update port; empty: over the context's update service, when there is one.
        std::function<std::unique_ptr<UpdatePort>()> updatePort;
        /// The live hangout; without one the Hangout menu is not shown.
        HangoutControls* hangout = nullptr;
    };

    explicit MainFrame(AppContext& context);
    MainFrame(AppContext& context, Options options);
    ~MainFrame() override;
    MainFrame(const MainFrame&) = delete;
    MainFrame& operator=(const MainFrame&) = delete;

    // Tabs and views.
    /// The current tab; none shown counts as Home.
    Tab currentTab() const;
    /// Whether the tab's screen exists, so that its page is in the window.
    bool hasTab(Tab tab) const;
    /// The stack of the current tab; null while no tab is shown.
    kit::ViewStack* currentStack() const;
    kit::ViewStack* stackOf(Tab tab) const;
    void ensureRoot(Tab tab);
    void rebuildRoot(Tab tab);
    void rebuildRoots();
    void selectTab(Tab tab);
    /// Initialises the view and pushes it on the current stack; without a tab the view is destroyed.
    void pushView(kit::ViewPanel* view);
    void reloadCurrent();

    // Sign-in.
    /// Shows the modal sign-in dialog (nobody is signed in).
    void promptSignIn();
    /// Ends a sign-in dialog that is open; true while one is still on screen.
    bool endSignIn();
    bool isSignedIn() const;

    /// Speaks, interrupting.
    void speak(const std::string& text);

    // Status line.
    void setStatus(const wxString& text, bool announce);
    /// A message of the player in the general status; it goes once the player plays again.
    void setPlayerMessage(const wxString& text);
    void setUpdateStatus(const wxString& text);
    void setSignInStatus(auth::AuthState state);
    void setConnectionState(int state);
    void setHangoutStatus(const HangoutStatus& status);
    /// The cached text of a status field (0 to 3).
    const wxString& statusText(int field) const { return m_statusTexts.at(static_cast<std::size_t>(field)); }

    // Closing and hiding.
    /// Shows, restores and raises the window: a second start asked for it.
    void bringForward();
    void hideToTray(bool fromClose);
    void showFromTray();
    void toggleWindow();
    void requestExit();
    bool modalDialogOpen() const;
    bool trayAvailable() const { return m_trayAvailable; }
    TrayIcon* trayIcon() const { return m_trayIcon.get(); }
    /// Replaces the close question (tests answer it without a dialog).
    void setCloseQuestion(std::function<std::optional<CloseAnswer>()> question);

    // Counts and live events.
    /// Asks for the summary now.
    void refreshCounts();
    /// One summary request 400 ms after the first of a burst of calls.
    void scheduleCountsRefresh();
    /// Opens the composer window, or brings the open one forward; `bubbleId` becomes its preferred
    /// destination.
    void openComposer(const std::string& bubbleId);
    void handleRealtimeEvent(const realtime::Event& event);
    TabCounts& counts() { return *m_counts; }
    /// Gives a notice: spoken in front, else a desktop notification unless they are off.
    void notify(const std::string& text);
    /// Replaces how desktop notifications are shown (tests record them).
    void setDesktopNotifier(std::function<void(const std::string&)> notifier);

    // Updates.
    void checkForUpdates(bool userAsked);
    /// What start-up found; called once, right after the window is shown.
    void announceReadyUpdate(const swapkeeper::StartupResult& report);
    UpdateNotice& updateNotice() { return *m_updateNotice; }
    /// Replaces the offer dialog (true: "Update now") and the yes/no question (tests answer them).
    void setUpdateQuestions(std::function<bool(const swapkeeper::AvailableUpdate&, const std::string&)> offer,
                            std::function<bool(const std::string& title, const std::string& message)> yesNo);

    /// The member signs out: windows with work close without their questions.
    void signOut();

    /// The display label of a menu item: the label, a tab and the toolkit's accelerator text, or the
    /// bare label when the accelerator does not parse.
    static wxString withAccelerator(const wxString& label, const std::string& accelerator);
    /// Whether this window has a handler for the command, so that its menu item is shown.
    bool commandAvailable(int id) const;

    // Global hotkeys.
    /// A system-wide hotkey's action: a menu command, the show/hide toggle or the last announcement.
    void onGlobalAction(GlobalAction action);
    GlobalHotkeys* hotkeys() const { return m_hotkeys.get(); }
    /// Runs a menu command by id, as the menu, a hotkey or the tray icon would; false when none.
    bool runCommand(int id);

    // Commands.
    /// Moves the focus to the next or previous region: the tabs, the page, the player bar if shown.
    void cycleRegion(bool forward);
    /// Sets the playback speed everywhere it shows (controller, preference, Speed item).
    void setSpeed(float speed, bool announce);
    /// Relabels the skip items with the stored skip length (after the settings dialog changed it).
    void refreshSkipLabels();
    /// Joins a hangout from the hangouts list, asking first when another one is joined.
    void confirmSwitchHangout(const std::string& id, const std::string& title);
    /// The strip under the tabs.
    ui::PlayerBar* playerBar() const { return m_playerBar; }
    /// Wraps the callbacks the window hands out, so none runs once it has gone.
    kit::Replies& replies() { return m_replies; }

private:
    struct TrayDeleter {
        void operator()(TrayIcon* icon) const;
    };

    void buildTabs(wxPanel* panel);
    void buildPlayerBar(wxPanel* panel);
    void makeCommands(HangoutControls* hangout);
    kit::CommandGroup* groupFor(int id) const;
    void onTick();
    void buildStatusLine();
    void buildMenus();
    void bindCommands();
    void onTabChanged(Tab tab);
    void onPageChanging(wxBookCtrlEvent& event);
    void onPageChanged(wxBookCtrlEvent& event);
    int pageIndexOf(Tab tab) const;
    kit::ViewPanel* makeRoot(Tab tab, kit::ViewStack& stack);
    bool focusInside(const wxWindow* window) const;
    void restoreFocusLater();
    void updateStatusBar();
    void onClose(wxCloseEvent& event);
    /// The desktop session is ending: the closes that follow exit instead of asking or hiding.
    void onQueryEndSession(wxCloseEvent& event);
    std::optional<CloseAnswer> askCloseQuestion();
    bool blockedByDialog();
    void updateHideItem();
    /// The show/hide hotkey's shown text while it is on and grabbed; empty otherwise.
    std::string showHideHotkeyText() const;
    void buildCounts(const Options& options);
    void buildUpdateNotice(const Options& options);
    void setCountLabel(int which, const std::string& text);
    void cleanUpAfterSignOut();
    /// Says what is kept of the member's unsent work, when anything is: `when` starts the sentence.
    void sayKeptWork(const std::string& when, bool signingOut);
    void onActivate(wxActivateEvent& event);

    AppContext& m_context;
    kit::Replies m_replies;
    auth::AuthState m_authState = auth::AuthState::SignedOut;
    TabRoots m_roots;
    wxPanel* m_panel = nullptr;
    wxNotebook* m_notebook = nullptr;
    wxStaticText* m_emptyNote = nullptr; ///< stands in the client area while no tab is shown
    std::array<kit::StackPage*, kTabCount> m_pages{};
    bool m_focusAfterSwitch = false;
    std::array<wxString, 4> m_statusTexts{"Signed out", "", "", ""};
    GeneralStatus m_general; ///< field 0: the sign-in state, or the player's message over it
    bool m_wasConnected = false;
    LiveUpdatesWords m_liveUpdatesWords; ///< says the loss of live updates once
    HangoutStatus m_hangout;
    std::int64_t m_hangoutCount = 0;
    bool m_trayAvailable = false;
    std::unique_ptr<TrayIcon, TrayDeleter> m_trayIcon;
    std::unique_ptr<GlobalHotkeys> m_hotkeys;
    std::unique_ptr<HotkeysInFront> m_hotkeysInFront; ///< goes before the hotkeys it follows
    bool m_exiting = false;
    wxWeakRef<wxWindow> m_focusBeforeHide;
    wxWeakRef<ui::ComposeFrame> m_composer; ///< the one composer window, while it is open
    std::function<std::optional<CloseAnswer>()> m_closeQuestion;
    wxDialog* m_signIn = nullptr; ///< the open sign-in dialog, which lives on promptSignIn's stack
    std::unique_ptr<FramePort> m_port;
    std::vector<std::unique_ptr<kit::CommandGroup>> m_commands;
    PlayerCommands* m_playerCommands = nullptr;   ///< one of m_commands, when there is playback
    HangoutCommands* m_hangoutCommands = nullptr; ///< one of m_commands, when there is a hangout
    HangoutControls* m_hangoutControls = nullptr;
    ui::PlayerBar* m_playerBar = nullptr;
    std::unique_ptr<wxTimer> m_tickTimer; ///< 250 ms: playback, the player bar, the hangout
    std::unique_ptr<Timer> m_timeTimer;   ///< the lists' ages worded again as time goes by
    bool m_signOutByMember = false;       ///< set while the member's own sign-out runs
    std::string m_member; ///< the signed-in member's id, kept past the sign-out for their drafts
    std::unique_ptr<Notices> m_notices;
    std::function<void(const std::string&)> m_desktopNotifier;
    std::unique_ptr<TabCounts> m_counts;
    std::unique_ptr<UpdateNotice> m_updateNotice;
    std::function<bool(const swapkeeper::AvailableUpdate&, const std::string&)> m_offerQuestion;
    std::function<bool(const std::string&, const std::string&)> m_yesNoQuestion;
    Connection m_eventsConnection;
    Connection m_authConnection;
    Connection m_playerMessageConnection;
    Connection m_connectionStateConnection;
    Connection m_recoveryConnection;
};

} // namespace sonvela::app
