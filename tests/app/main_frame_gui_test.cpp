#include "a11y/accessible_object.h"
#include "a11y/recording_announcer.h"
#include "api/api_client.h"
#include "app/main_frame.h"
#include "app/tray_icon.h"
#include "audio/content_player.h"
#include "context/app_context.h"
#include "context/command_ids.h"
#include "context/kept_takes.h"
#include "context/prefs.h"
#include "core/executor.h"
#include "fake_hangout.h"
#include "frame_fixture.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "platform/audio/audio_device.h"
#include "playback/playback_controller.h"
#include "support/fake_http_transport.h"
#include "support/manual_clock.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

using namespace sonvela::app;
using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

using sonvela::test::pumpUntilGone;

int g_rootsMade = 0;

class RootView final : public kit::ViewPanel {
public:
    using ViewPanel::ViewPanel;
    void reload() override { ++reloads; }
    wxWindow* focusTarget() override {
        ++focusAsked;
        return kit::ViewPanel::focusTarget();
    }
    int reloads = 0;
    int focusAsked = 0;

protected:
    void initUi() override { addButton({.label = "Do something"}); }
};

TabRootMaker testRoot() {
    return [](wxWindow* parent, AppContext&) -> kit::ViewPanel* {
        ++g_rootsMade;
        return new RootView(parent);
    };
}

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = sonvela::test::useConfigIn(dir);
        // These cases name the icon or the task bar as the way back; the show/hide hotkey, which
        // would take their place, has its own tests.
        config->Write("/Hotkeys/ShowHide/On", false);
        context.announcer = &announcer;
        standIns.fill(context);
        g_rootsMade = 0;
    }
    void TearDown() override {
        sonvela::test::closeAndWait(frame);
        delete wxConfigBase::Set(nullptr);
    }

    MainFrame* make(MainFrame::Options options) {
        return sonvela::test::showMainFrame(context, std::move(options), frame);
    }

    static MainFrame::Options homeAndMessages(std::optional<bool> tray = false) {
        MainFrame::Options options;
        options.roots = {};
        options.roots[0] = testRoot();
        options.roots[1] = testRoot();
        options.trayAvailable = tray;
        return options;
    }

    static MainFrame::Options noTabs(std::optional<bool> tray) {
        MainFrame::Options options;
        options.roots = {};
        options.trayAvailable = tray;
        return options;
    }

    sonvela::test::TempDir dir;
    wxFileConfig* config = nullptr;
    sonvela::a11y::RecordingAnnouncer announcer;
    sonvela::test::StandInServices standIns; ///< every service the test leaves empty
    AppContext context;
    wxWeakRef<MainFrame> frame;
};

wxNotebook* notebookOf(wxWindow* frame) {
    return dynamic_cast<wxNotebook*>(wxWindow::FindWindowByName("notebook", frame));
}

TEST_F(MainFrameTest, WithoutScreensTheFrameStillHasMenusAndStatusLine) {
    auto* f = make(noTabs(false));
    EXPECT_EQ(f->GetName(), "main");
    EXPECT_EQ(notebookOf(f)->GetPageCount(), 0u);
    EXPECT_EQ(context.stack, nullptr);
    auto* bar = f->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetFieldsCount(), 4);
    EXPECT_EQ(bar->GetStatusText(0), "Signed out");
    EXPECT_EQ(bar->GetStatusText(2), "");

    auto* menus = f->GetMenuBar();
    ASSERT_NE(menus, nullptr);
    // Playback is always there, so its menu is too.
    ASSERT_EQ(menus->GetMenuCount(), 3u);
    EXPECT_EQ(menus->GetMenuLabel(0), "&File");
    EXPECT_EQ(menus->GetMenuLabel(1), "&Player");
    EXPECT_EQ(menus->GetMenuLabel(2), "&Help");
    std::vector<wxString> labels;
    for (auto* item : menus->GetMenu(0)->GetMenuItems())
        labels.push_back(item->IsSeparator() ? wxString("-") : item->GetItemLabel());
    EXPECT_EQ(labels, (std::vector<wxString>{wxString::FromUTF8("&New voxlet\xE2\x80\xA6\tCtrl+N"), "-",
                                             wxString::FromUTF8("&Settings\xE2\x80\xA6\tCtrl+,"),
                                             "&Hide window", "-", wxString::FromUTF8("Sign &in\xE2\x80\xA6"),
                                             "Sign &out", "-", "E&xit\tCtrl+Q"}));
    auto* exitItem = menus->FindItem(cmd::kExit);
    ASSERT_NE(exitItem, nullptr);
    std::unique_ptr<wxAcceleratorEntry> accel(exitItem->GetAccel());
    ASSERT_TRUE(accel);
    EXPECT_EQ(accel->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(accel->GetKeyCode(), 'Q');
}

TEST_F(MainFrameTest, TabsWithScreensAreShownAndBuiltOnFirstSelection) {
    auto* f = make(homeAndMessages());
    auto* book = notebookOf(f);
    ASSERT_EQ(book->GetPageCount(), 2u);
    EXPECT_EQ(book->GetPageText(0), "Home");
    EXPECT_EQ(book->GetPageText(1), "Messages");
    EXPECT_TRUE(f->hasTab(Tab::Home));
    EXPECT_FALSE(f->hasTab(Tab::Hangouts));
    EXPECT_EQ(g_rootsMade, 1); // only Home after start
    EXPECT_EQ(context.stack, f->stackOf(Tab::Home));
    EXPECT_EQ(f->stackOf(Tab::Messages)->top(), nullptr);

    // View offers the two tabs that exist, with their keys, and Refresh and Back; the Player menu
    // is always there and no Hangout menu without a hangout.
    auto* bar = f->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 5u);
    EXPECT_EQ(bar->GetMenuLabel(2), "&Go");
    EXPECT_EQ(bar->GetMenuLabel(3), "&Player");
    EXPECT_EQ(bar->GetMenuLabel(4), "&Help");
    EXPECT_EQ(bar->GetMenuLabel(1), "&View");
    EXPECT_EQ(bar->FindItem(cmd::kTabFirst)->GetItemLabel(), "&Home\tCtrl+1");
    EXPECT_EQ(bar->FindItem(cmd::kTabFirst + 1)->GetItemLabel(), "&Messages\tCtrl+2");
    EXPECT_EQ(bar->FindItem(cmd::kTabFirst + 2), nullptr);
    EXPECT_EQ(bar->FindItem(cmd::kRefresh)->GetItemLabel(), "&Refresh\tF5");
    EXPECT_EQ(bar->FindItem(cmd::kBack)->GetItemLabel(), "&Back\tAlt+Left");

    wxCommandEvent select(wxEVT_MENU, cmd::kTabFirst + 1);
    f->ProcessWindowEvent(select);
    pumpPending();
    EXPECT_EQ(f->currentTab(), Tab::Messages);
    EXPECT_EQ(g_rootsMade, 2);
    EXPECT_EQ(context.stack, f->stackOf(Tab::Messages));

    // Refresh reloads the current tab's top view; Back with nothing to go back to says so.
    wxCommandEvent refresh(wxEVT_MENU, cmd::kRefresh);
    f->ProcessWindowEvent(refresh);
    EXPECT_EQ(static_cast<RootView*>(f->stackOf(Tab::Messages)->top())->reloads, 1);
    wxCommandEvent back(wxEVT_MENU, cmd::kBack);
    f->ProcessWindowEvent(back);
    EXPECT_EQ(announcer.lastText(), "Nothing to go back to");

    // Selecting the current tab again builds nothing new.
    f->selectTab(Tab::Messages);
    pumpPending();
    EXPECT_EQ(g_rootsMade, 2);
}

TEST_F(MainFrameTest, NewConversationOnTheMessagesTabLeavesTheFocusWhereItWas) {
    auto* f = make(homeAndMessages());
    f->selectTab(Tab::Messages);
    pumpPending();
    auto* book = notebookOf(f);
    book->SetFocus();
    if (!sonvela::test::pumpUntil([&] { return wxWindow::FindFocus() == book; }, std::chrono::seconds(3)))
        GTEST_SKIP() << "the display gives no focus";
    wxCommandEvent start(wxEVT_MENU, cmd::kNewConversation);
    f->ProcessWindowEvent(start);
    pumpPending();
    EXPECT_EQ(announcer.lastText(), "Sign in to send messages") << "the command ran";
    // The dialog gives the focus back to what had it; the tab already shown must not move it first.
    EXPECT_EQ(wxWindow::FindFocus(), book);
}

TEST_F(MainFrameTest, AWindowOpenedRightAfterATabSwitchKeepsTheFocus) {
    auto* f = make(homeAndMessages());
    // The switch gives the new tab's page the focus a moment later; a window the member opened in
    // that moment (a form asked for at once) has it by then and keeps it: the page is not asked
    // for its control to focus again behind it.
    f->selectTab(Tab::Messages);
    auto* page = static_cast<RootView*>(f->stackOf(Tab::Messages)->top());
    const int asked = page->focusAsked;
    wxDialog other(f, wxID_ANY, "Form");
    auto* field = new wxTextCtrl(&other, wxID_ANY);
    other.Show();
    field->SetFocus();
    pumpPending();
    EXPECT_EQ(page->focusAsked, asked) << "the page behind the window took the focus";
    EXPECT_EQ(wxWindow::FindFocus(), field);
    other.Hide();

    // With no other window in the way the page is focused after the switch, as ever.
    f->selectTab(Tab::Home);
    pumpPending();
    f->selectTab(Tab::Messages);
    pumpPending();
    EXPECT_GT(page->focusAsked, asked);
}

TEST_F(MainFrameTest, HooksAreSetAndEmptiedWithTheFrame) {
    auto* f = make(homeAndMessages());
    context.openCompose("");
    EXPECT_EQ(announcer.lastText(), "Sign in to post a voxlet");
    f->Destroy();
    ASSERT_TRUE(pumpUntilGone(frame));
    EXPECT_EQ(context.stack, nullptr);
    announcer.spoken.clear();
    context.openCompose("bubble-1");
    context.refreshCounts();
    EXPECT_TRUE(announcer.spoken.empty());
}

TEST_F(MainFrameTest, StatusLineFollowsConnectionAndHangout) {
    auto* f = make(homeAndMessages());
    f->setConnectionState(1);
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(2), "");
    f->setConnectionState(2);
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(2), "Live updates on");
    f->setConnectionState(1);
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(2),
              wxString::FromUTF8("Live updates reconnecting\xE2\x80\xA6"));
    f->setHangoutStatus({2, "Morning chat", false, false, true, false});
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(1), "In Morning chat, hand raised");
    f->setStatus("Playing", true);
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(0), "Playing");
    EXPECT_EQ(announcer.spoken.back().text, "Playing");
    EXPECT_EQ(announcer.spoken.back().mode, sonvela::a11y::kQueue);
}

TEST_F(MainFrameTest, CloseWithExitEndsTheWindow) {
    Prefs::setCloseAction(CloseAction::Exit);
    auto* f = make(noTabs(false));
    bool asked = false;
    f->setCloseQuestion([&] {
        asked = true;
        return std::optional<CloseAnswer>{};
    });
    f->Close(false);
    EXPECT_TRUE(pumpUntilGone(frame));
    EXPECT_FALSE(asked);
}

// What didn't go out is said as the program ends, also when the close can't be refused (a terminate
// request), and as the member signs out; nothing is said when nothing is kept.
TEST_F(MainFrameTest, TheExitAndASignOutSayWhatIsKept) {
    using sonvela::auth::AuthState;
    Prefs::setCloseAction(CloseAction::Exit);
    auto* f = make(noTabs(false));
    f->Close(true);
    ASSERT_TRUE(pumpUntilGone(frame));
    EXPECT_TRUE(announcer.spoken.empty()) << announcer.lastText();

    // A store without a folder keeps nothing across the exit, and says so rather than promise it.
    KeptTake take;
    take.place = "103";
    take.seconds = 2;
    KeptTakes::of(context).add(take);
    f = make(noTabs(false));
    announcer.spoken.clear();
    f->Close(true);
    ASSERT_TRUE(pumpUntilGone(frame));
    EXPECT_EQ(announcer.lastText(),
              "Sonvela couldn't keep 1 voice message on the disk: it's lost when Sonvela closes.");

    sonvela::test::TempDir folder;
    auto& kept = KeptTakes::of(context);
    kept.discard(kept.records().begin()->first);
    ASSERT_TRUE(kept.open(folder.path() / "kept", nullptr).onDisk);
    for (int n = 0; n < 3; ++n) {
        take.kind = n < 2 ? TakeKind::Message : TakeKind::Comment;
        take.file = *kept.newTakePath("sonvela-message");
        std::ofstream(take.file) << "OggS";
        kept.add(take);
    }
    for (const bool forced : {false, true}) {
        f = make(noTabs(false));
        announcer.spoken.clear();
        f->Close(forced);
        ASSERT_TRUE(pumpUntilGone(frame));
        EXPECT_EQ(announcer.lastText(),
                  "Kept for next time: 2 voice messages and 1 audio comment that didn't go out.")
            << (forced ? "a close that can't be refused" : "Exit");
    }
    f = make(noTabs(false));
    f->setSignInStatus(AuthState::SignedIn);
    announcer.spoken.clear();
    f->setSignInStatus(AuthState::SignedOut);
    EXPECT_TRUE(std::any_of(announcer.spoken.begin(), announcer.spoken.end(), [](const auto& said) {
        return said.text ==
               "Kept for when you sign in again: 2 voice messages and 1 audio comment that didn't go out.";
    }));
}

TEST_F(MainFrameTest, CloseWithTrayHidesAndTheIconBringsItBack) {
    Prefs::setCloseAction(CloseAction::Tray);
    auto* f = make(homeAndMessages(true));
    ASSERT_NE(f->trayIcon(), nullptr);
    EXPECT_EQ(f->trayIcon()->tooltip(), "Sonvela");
    f->Close(false);
    pumpPending();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(f->IsShown());
    EXPECT_EQ(announcer.lastText(),
              "Sonvela is still running in the tray. Its icon in the notification area brings it back.");

    // The icon's menu offers to show the window while it is hidden, and no microphone outside a hangout.
    std::unique_ptr<wxMenu> menu(f->trayIcon()->CreatePopupMenu());
    std::vector<wxString> labels;
    for (auto* item : menu->GetMenuItems())
        labels.push_back(item->IsSeparator() ? wxString("-") : item->GetItemLabel());
    EXPECT_EQ(labels, (std::vector<wxString>{"&Show Sonvela", "&Play or pause", "-", "E&xit"}));

    f->showFromTray();
    pumpPending();
    EXPECT_TRUE(f->IsShown());

    // Hide window from the menu says the way back too.
    f->hideToTray(false);
    pumpPending();
    EXPECT_FALSE(f->IsShown());
    EXPECT_EQ(announcer.lastText(), "Sonvela hidden. Its icon in the notification area brings it back.");
    f->showFromTray();
    pumpPending();

    // Exit from the icon does not hide again, whatever the stored choice.
    f->requestExit();
    EXPECT_TRUE(pumpUntilGone(frame));
}

TEST_F(MainFrameTest, CloseWithTrayButNoTrayMinimises) {
    Prefs::setCloseAction(CloseAction::Tray);
    auto* f = make(noTabs(false));
    EXPECT_EQ(f->trayIcon(), nullptr);
    f->Close(false);
    pumpPending();
    // Without a window manager the minimised state is never confirmed, so the test checks that the
    // window stays, stays shown and says how to get back.
    ASSERT_TRUE(frame);
    EXPECT_TRUE(f->IsShown());
    EXPECT_EQ(announcer.lastText(),
              "Sonvela is still running, minimised. Its button on the task bar brings it back.");
}

TEST_F(MainFrameTest, AskedCloseCancelsOrRemembersTheAnswer) {
    auto* f = make(noTabs(true));
    std::optional<CloseAnswer> answer; // cancel
    int asked = 0;
    f->setCloseQuestion([&] {
        ++asked;
        return answer;
    });
    f->Close(false);
    pumpPending();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(frame && f->IsShown());
    EXPECT_EQ(Prefs::closeAction(), CloseAction::Ask);

    answer = CloseAnswer{true, true};
    f->Close(false);
    pumpPending();
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(f->IsShown());
    EXPECT_EQ(Prefs::closeAction(), CloseAction::Tray);

    // Remembered: the next close asks nothing.
    f->showFromTray();
    pumpPending();
    ASSERT_TRUE(f->IsShown());
    f->Close(false);
    pumpPending();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(f->IsShown()) << announcer.lastText();
}

namespace {
/// The close question as a screen reader meets it, read from inside its modal loop; then `act`.
struct CloseQuestionSeen {
    bool shown = false;
    std::string box;                         ///< the check box's accessible name
    std::vector<std::string> boxLabelledBy;  ///< texts that label it
    std::vector<std::string> questionLabels; ///< what the question's text labels
    std::vector<std::string> stops;          ///< the controls Tab reaches, in order
};

class CloseQuestionWatch final : public wxTimer {
public:
    CloseQuestionWatch(CloseQuestionSeen& seen, std::function<void(wxDialog&)> act)
        : m_seen(seen), m_act(std::move(act)) {
        Start(20);
    }
    void Notify() override {
        for (auto* top : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(top);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen())
                continue;
            Stop();
            m_seen.shown = true;
            for (auto* child : dialog->GetChildren()) {
                if (auto* box = dynamic_cast<wxCheckBox*>(child)) {
                    m_seen.box = sonvela::a11y::accessibleName(box);
                    m_seen.boxLabelledBy = sonvela::a11y::labelledByNames(box);
                } else if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                    m_seen.questionLabels = sonvela::a11y::labelledByNames(text);
                    for (auto* other : dialog->GetChildren())
                        for (const auto& name : sonvela::a11y::labelledByNames(other))
                            if (wxString::FromUTF8(name) == text->GetLabelText())
                                m_seen.questionLabels.push_back(sonvela::a11y::accessibleName(other));
                }
                if (child->IsShown() && child->AcceptsFocusFromKeyboard())
                    m_seen.stops.push_back(child->GetLabel().utf8_string());
            }
            m_act(*dialog);
            return;
        }
    }

private:
    CloseQuestionSeen& m_seen;
    std::function<void(wxDialog&)> m_act;
};
} // namespace

TEST_F(MainFrameTest, TheCloseQuestionIsReadAndItsBoxByItsOwnName) {
    auto* f = make(noTabs(true));
    CloseQuestionSeen seen;
    {
        // Put away first: said so, nothing stored, the window stays.
        CloseQuestionWatch watch(seen, [](wxDialog& dialog) { dialog.EndModal(wxID_CANCEL); });
        f->Close(false);
        pumpPending();
    }
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.box, "Don't ask again");
    EXPECT_TRUE(seen.boxLabelledBy.empty()) << seen.boxLabelledBy.front();
    EXPECT_TRUE(seen.questionLabels.empty()) << "the question labels " << seen.questionLabels.front();
    EXPECT_EQ(seen.stops, (std::vector<std::string>{"&Keep running", "&Exit", "Cancel", "&Don't ask again"}));
    ASSERT_TRUE(frame && f->IsShown());
    EXPECT_EQ(announcer.lastText(), "Cancelled");
    EXPECT_EQ(Prefs::closeAction(), CloseAction::Ask);

    // Keep running with the box ticked: hidden, and asked no more.
    CloseQuestionSeen again;
    {
        CloseQuestionWatch watch(again, [](wxDialog& dialog) {
            for (auto* child : dialog.GetChildren())
                if (auto* box = dynamic_cast<wxCheckBox*>(child))
                    box->SetValue(true);
            for (auto* child : dialog.GetChildren())
                if (auto* button = dynamic_cast<wxButton*>(child);
                    button && button->GetLabel() == "&Keep running") {
                    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                    click.SetEventObject(button);
                    button->ProcessWindowEvent(click);
                }
        });
        f->Close(false);
        pumpPending();
    }
    ASSERT_TRUE(again.shown);
    ASSERT_TRUE(frame);
    EXPECT_FALSE(f->IsShown());
    EXPECT_EQ(Prefs::closeAction(), CloseAction::Tray);
}

TEST_F(MainFrameTest, ExitFromTheMenuWhileAskingStillAsksNothing) {
    auto* f = make(noTabs(false));
    int asked = 0;
    f->setCloseQuestion([&] {
        ++asked;
        return std::optional<CloseAnswer>{};
    });
    wxCommandEvent exitCommand(wxEVT_MENU, cmd::kExit);
    f->ProcessWindowEvent(exitCommand);
    EXPECT_TRUE(pumpUntilGone(frame));
    EXPECT_EQ(asked, 0);
}

/// Answers every modal dialog at once with `answer`, keeping the titles asked.
class AnswerDialogs final : public wxModalDialogHook {
public:
    explicit AnswerDialogs(int answer) : m_answer(answer) { Register(); }
    ~AnswerDialogs() override { Unregister(); }
    int answer() const { return m_answer; }
    void setAnswer(int answer) { m_answer = answer; }
    std::vector<wxString> titles;

protected:
    int Enter(wxDialog* dialog) override {
        titles.push_back(dialog->GetTitle());
        return m_answer;
    }
    void Exit(wxDialog*) override {}

private:
    int m_answer;
};

// Ctrl+Q (Exit) while a hangout is joined asks as Leave does; outside one it asks nothing.
TEST_F(MainFrameTest, ExitInAHangoutAsksBeforeLeavingIt) {
    sonvela::test::FakeHangout hangout;
    hangout.stateValue = 2;
    hangout.titleText = "Book club";
    auto options = noTabs(false);
    options.hangout = &hangout;
    auto* f = make(std::move(options));
    AnswerDialogs dialogs(wxID_CANCEL);
    wxCommandEvent exitCommand(wxEVT_MENU, cmd::kExit);
    f->ProcessWindowEvent(exitCommand);
    pumpPending();
    wxTheApp->ProcessIdle();
    ASSERT_TRUE(frame) << "Cancel keeps the program and the hangout";
    EXPECT_TRUE(f->IsShown());
    ASSERT_EQ(dialogs.titles.size(), 1u);
    EXPECT_EQ(dialogs.titles[0], "Leave Book club?");

    dialogs.setAnswer(wxID_OK);
    f->ProcessWindowEvent(exitCommand);
    EXPECT_TRUE(pumpUntilGone(frame));
    EXPECT_EQ(dialogs.titles.size(), 2u);
}

} // namespace

namespace {

TEST_F(MainFrameTest, ExitAndHideWaitWhileADialogIsOpen) {
    Prefs::setCloseAction(CloseAction::Exit);
    auto* f = make(noTabs(true));
    auto* dialog = new wxDialog(f, wxID_ANY, "Settings"); // a child of the frame: the frame deletes it
    bool refusedExit = false;
    bool refusedHide = false;
    std::function<void()> whileModal = [&] {
        // Showing the dialog may run queued calls before its modal loop starts.
        if (!dialog->IsModal()) {
            dialog->CallAfter(whileModal);
            return;
        }
        f->requestExit();
        refusedExit = frame && announcer.lastText() == "Close the dialog first";
        announcer.spoken.clear();
        f->hideToTray(false);
        refusedHide = frame && f->IsShown() && announcer.lastText() == "Close the dialog first";
        dialog->EndModal(wxID_CANCEL);
    };
    dialog->CallAfter(whileModal);
    dialog->ShowModal();
    dialog->Destroy();
    pumpPending();
    EXPECT_TRUE(refusedExit);
    EXPECT_TRUE(refusedHide);
    ASSERT_TRUE(frame);
    // With the dialog gone the same command goes through.
    f->requestExit();
    EXPECT_TRUE(pumpUntilGone(frame));
}

} // namespace

namespace {

class TabbedView final : public kit::ViewPanel {
public:
    using ViewPanel::ViewPanel;
    wxNotebook* inner = nullptr;

protected:
    void initUi() override {
        inner = new wxNotebook(this, wxID_ANY);
        inner->AddPage(new wxPanel(inner), "One");
        inner->AddPage(new wxPanel(inner), "Two");
        // Left out of the layout, the notebook keeps no room for its tabs and GTK says so.
        layout.root->Add(inner, 1, wxEXPAND);
    }
};

TEST_F(MainFrameTest, NotebookEventsFromInsideAViewDoNotChangeTabs) {
    MainFrame::Options options;
    options.roots = {};
    TabbedView* view = nullptr;
    options.roots[0] = [&](wxWindow* parent, AppContext&) -> kit::ViewPanel* {
        return view = new TabbedView(parent);
    };
    options.roots[1] = testRoot();
    options.trayAvailable = false;
    auto* f = make(std::move(options));
    ASSERT_NE(view, nullptr);
    view->inner->SetSelection(1);
    pumpPending();
    EXPECT_EQ(f->currentTab(), Tab::Home);
    EXPECT_EQ(context.stack, f->stackOf(Tab::Home));
    EXPECT_EQ(g_rootsMade, 0); // Messages is still not built
}

} // namespace

namespace {

// A window with unsaved work that the member keeps stops the program from ending, whichever way the
// exit came; once it lets go, the same exit goes through.
TEST_F(MainFrameTest, AWindowThatKeepsItsWorkStopsTheExit) {
    struct Case {
        const char* name;
        CloseAction stored;
        bool fromExitCommand;
    };
    const Case cases[] = {
        {"closing with the stored choice exit", CloseAction::Exit, false},
        {"the Exit command while the close asks", CloseAction::Ask, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::setCloseAction(c.stored);
        auto* f = make(noTabs(true));
        int questions = 0;
        f->setCloseQuestion([&] {
            ++questions;
            return std::optional<CloseAnswer>{}; // cancel
        });
        bool keep = true;
        int asked = 0;
        auto composer = context.closeWork.connect([&](CloseWorkRequest& request) {
            ++asked;
            EXPECT_TRUE(request.askFirst) << "the draft's own question comes first";
            request.kept = request.kept || keep;
        });
        if (c.fromExitCommand)
            f->requestExit();
        else
            f->Close(false);
        pumpPending();
        wxTheApp->ProcessIdle(); // a frame that was let go is deleted here
        ASSERT_TRUE(frame);
        EXPECT_TRUE(f->IsShown());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(questions, 0);

        if (c.fromExitCommand) {
            // The refused exit is over: a plain close asks again instead of exiting.
            f->Close(false);
            pumpPending();
            wxTheApp->ProcessIdle();
            ASSERT_TRUE(frame);
            EXPECT_EQ(questions, 1);
            EXPECT_EQ(asked, 1) << "a cancelled close asks no window";
        }

        keep = false;
        if (c.fromExitCommand)
            f->requestExit();
        else
            f->Close(false);
        EXPECT_TRUE(pumpUntilGone(frame));
    }
}

TEST_F(MainFrameTest, WhenTheDesktopSessionEndsACloseExitsInsteadOfHiding) {
    Prefs::setCloseAction(CloseAction::Tray);
    make(homeAndMessages(true));
    wxCloseEvent ending(wxEVT_QUERY_END_SESSION);
    ending.SetCanVeto(true);
    wxTheApp->ProcessEvent(ending);
    EXPECT_FALSE(ending.GetVeto());
    frame->Close(false);
    EXPECT_TRUE(pumpUntilGone(frame));
}

class PlayerMessageTest : public MainFrameTest {
protected:
    static void SetUpTestSuite() { sv_audio_set_backend("manual"); }
    void SetUp() override {
        MainFrameTest::SetUp();
        fake.onRequest(
            [](const sonvela::http::HttpRequest& r) -> sonvela::Result<sonvela::http::HttpResponse> {
                return sonvela::http::HttpResponse{
                    409, {}, R"({"error":{"code":"AUDIO_NOT_READY","message":"Still processing."}})", r.url};
            });
        context.playback = &controller;
    }
    void TearDown() override {
        MainFrameTest::TearDown();
        api.shutdown();
    }

    sonvela::Executor pool{[](sonvela::Executor::Task task) { wxTheApp->CallAfter(std::move(task)); }, 1};
    sonvela::test::FakeHttpTransport fake;
    sonvela::api::NoTokenSource none;
    sonvela::api::ApiClient api{pool, none, fake,
                                sonvela::api::ApiClient::Config{"https://api.example.com", "k", "c"}};
    sonvela::test::ManualClock clock;
    sonvela::audio::ContentPlayer player;
    sonvela::playback::PlaybackController controller{api, player, clock};
};

// What the player has to say (a voxlet that can't play yet, the end of the queue) lands in the
// status line and is spoken without cutting off other speech.
TEST_F(PlayerMessageTest, PlayerMessagesReachTheStatusLineAndSpeech) {
    auto* f = make(homeAndMessages());
    sonvela::sdk::models::Voxlet voxlet;
    voxlet.public_id = "v1";
    voxlet.title = "Morning walk";
    controller.play(voxlet);
    ASSERT_TRUE(
        pumpUntil([&] { return f->GetStatusBar()->GetStatusText(0) == "This voxlet is still processing"; }));
    ASSERT_FALSE(announcer.spoken.empty());
    EXPECT_EQ(announcer.spoken.back().text, "This voxlet is still processing");
    EXPECT_EQ(announcer.spoken.back().mode, sonvela::a11y::kQueue);

    // Gone with the window: a later message reaches nothing.
    f->Destroy();
    ASSERT_TRUE(pumpUntilGone(frame));
    announcer.spoken.clear();
    controller.message.emit("Finished");
    EXPECT_TRUE(announcer.spoken.empty());
}

} // namespace

namespace {

TEST_F(MainFrameTest, SigningInOrOutRebuildsOnlyTheTabsThatWereShown) {
    using sonvela::auth::AuthState;
    auto options = homeAndMessages();
    options.roots[3] = testRoot();
    auto* f = make(std::move(options));
    ASSERT_EQ(g_rootsMade, 1);

    // A restore that fails changes the words only, silently.
    f->setSignInStatus(AuthState::Restoring);
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(0), wxString::FromUTF8("Signing in\xE2\x80\xA6"));
    f->setSignInStatus(AuthState::SignedOut);
    EXPECT_EQ(f->GetStatusBar()->GetStatusText(0), "Signed out");
    EXPECT_EQ(g_rootsMade, 1);
    EXPECT_TRUE(announcer.spoken.empty());

    f->setSignInStatus(AuthState::SignedIn);
    EXPECT_EQ(g_rootsMade, 2) << "Home again; the tabs never shown stay empty";
    EXPECT_EQ(f->stackOf(Tab::Messages)->top(), nullptr);
    EXPECT_EQ(f->stackOf(Tab::Notifications)->top(), nullptr);

    f->selectTab(Tab::Messages);
    pumpPending();
    ASSERT_EQ(g_rootsMade, 3);
    f->setSignInStatus(AuthState::SignedOut);
    EXPECT_EQ(g_rootsMade, 5) << "Home and Messages";
    EXPECT_NE(f->stackOf(Tab::Home)->top(), nullptr);
    EXPECT_EQ(f->stackOf(Tab::Notifications)->top(), nullptr);
    EXPECT_EQ(context.stack, f->stackOf(Tab::Messages));
    EXPECT_EQ(announcer.lastText(), "Signed out");
}

} // namespace

namespace {

// The icon's menu offers the microphone while the live hangout is joined, whatever the status line
// last heard.
TEST_F(MainFrameTest, TheIconOffersTheMicrophoneWhileInTheLiveHangout) {
    sonvela::test::FakeHangout hangout;
    auto options = homeAndMessages(true);
    options.hangout = &hangout;
    auto* f = make(std::move(options));
    ASSERT_NE(f->trayIcon(), nullptr);
    const auto labels = [&] {
        std::unique_ptr<wxMenu> menu(f->trayIcon()->CreatePopupMenu());
        std::vector<wxString> out;
        for (auto* item : menu->GetMenuItems())
            out.push_back(item->IsSeparator() ? wxString("-") : item->GetItemLabel());
        return out;
    };
    EXPECT_EQ(labels(), (std::vector<wxString>{"&Hide Sonvela", "&Play or pause", "-", "E&xit"}));
    hangout.stateValue = 2;
    EXPECT_EQ(labels(), (std::vector<wxString>{"&Hide Sonvela", "&Play or pause",
                                               "&Mute or unmute microphone", "-", "E&xit"}));
}

} // namespace
