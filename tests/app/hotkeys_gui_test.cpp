/*
 * Tests the global hotkeys on a real X display, with key presses typed by xdotool, first on
 * GlobalHotkeys alone and then through the main window, its menu and its settings dialog. Typed
 * keys arrive as events, so tests type first and then pump the event loop until the effect shows.
 * Modal dialogs block the code that opens them; for these a Steps timer is set up beforehand and
 * works the dialog from inside its own loop. Without a display or xdotool the tests are skipped.
 */
#include "a11y/accessible_object.h"
#include "a11y/recording_announcer.h"
#include "app/global_hotkeys.h"
#include "app/main_frame.h"
#include "context/app_context.h"
#include "context/command_ids.h"
#include "frame_fixture.h"
#include "support/stand_in_services.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/dataview.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace sonvela::app;
using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

constexpr int kGuiAll3 = kHotkeyCtrl | kHotkeyAlt | kHotkeyShift;

// Several combinations separated by spaces are typed in order. True means that xdotool ran without
// error, not that the program has seen the keys; wait for the effect separately.
bool typeKeys(const std::string& keys) {
    const std::string command = "xdotool key --clearmodifiers " + keys;
    return std::system(command.c_str()) == 0;
}

class HotkeysOnDisplay : public ::testing::Test {
protected:
    // Both checks come before anything is created, so a skipped test leaves no frame and no
    // configuration behind.
    void SetUp() override {
        if (!GlobalHotkeys::supported())
            GTEST_SKIP() << "no X display";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        delete wxConfigBase::Set(
            new wxFileConfig("T", "T", (dir.path() / "test.conf").string(), "", wxCONFIG_USE_LOCAL_FILE));
        frame = new wxFrame(nullptr, wxID_ANY, "hotkeys");
    }
    // Also runs after a skip in SetUp(), when the frame is still null.
    void TearDown() override {
        if (frame)
            frame->Destroy();
        delete wxConfigBase::Set(nullptr);
    }

    // With no factory given, GlobalHotkeys makes its real grabber. The result must be gone before
    // TearDown() destroys the frame; a local variable in the test sees to that.
    std::unique_ptr<GlobalHotkeys> make() {
        return std::make_unique<GlobalHotkeys>(frame,
                                               [this](GlobalAction action) { actions.push_back(action); });
    }
    // The list keeps growing, so clear it before typing again, or an earlier press satisfies the
    // wait at once.
    bool heard(GlobalAction action) {
        return pumpUntil([&] { return std::find(actions.begin(), actions.end(), action) != actions.end(); });
    }

    sonvela::test::TempDir dir;
    wxFrame* frame = nullptr;
    std::vector<GlobalAction> actions;
};

TEST_F(HotkeysOnDisplay, TypedCombinationReachesTheBoundActionUntilItIsTurnedOff) {
    auto hotkeys = make();
    ASSERT_TRUE(hotkeys->grabbing());
    ASSERT_FALSE(hotkeys->stateOf(GlobalAction::ShowHide).failed);

    ASSERT_TRUE(typeKeys("ctrl+alt+shift+r"));
    ASSERT_TRUE(heard(GlobalAction::ShowHide));

    ASSERT_TRUE(hotkeys->rebind(GlobalAction::ShowHide, false, {kGuiAll3, 'R'}));
    // Previous serves as a marker: its key is typed second, and hearing it shows that the first
    // press has been dealt with.
    ASSERT_TRUE(hotkeys->rebind(GlobalAction::Previous, true, {kHotkeyWin, WXK_F9}));
    actions.clear();
    // The released combination goes nowhere; the one typed after it arrives, so the first had its chance.
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+r super+F9"));
    ASSERT_TRUE(heard(GlobalAction::Previous));
    // The whole list is compared, so a stray ShowHide from the released combination would fail
    // here.
    EXPECT_EQ(actions, std::vector{GlobalAction::Previous});
}

TEST_F(HotkeysOnDisplay, CombinationHeldByAnotherProgramIsRefused) {
    auto first = make();
    ASSERT_FALSE(first->stateOf(GlobalAction::ShowHide).failed);
    // A second connection to the display stands in for another program.
    auto second = make();
    // Both objects read the same configuration and want the same default combination for ShowHide;
    // the first one has it.
    EXPECT_TRUE(second->stateOf(GlobalAction::ShowHide).failed);
    std::string error;
    EXPECT_FALSE(second->rebind(GlobalAction::PlayPause, true, {kGuiAll3, 'R'}, &error));
    EXPECT_EQ(error, "Another program already uses Ctrl+Alt+Shift+R.");
    // The refused rebind asked for on, but the action keeps its earlier state, off.
    EXPECT_FALSE(second->stateOf(GlobalAction::PlayPause).on);

    first.reset(); // lets go of its grabs
    // The same request that was refused above now succeeds, so the refusal came from the other
    // holder and not from the combination itself.
    EXPECT_TRUE(second->rebind(GlobalAction::PlayPause, true, {kGuiAll3, 'R'}));
    actions.clear();
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+r"));
    ASSERT_TRUE(heard(GlobalAction::PlayPause));
}

class MainWindowHotkeys : public HotkeysOnDisplay {
protected:
    // A skip inside the base SetUp() returns from that function only, so it has to be checked
    // again here before going on.
    void SetUp() override {
        HotkeysOnDisplay::SetUp();
        if (IsSkipped())
            return;
        context.announcer = &announcer;
        standIns.fill(context);
    }
    // The window closes while the configuration is still installed; the base class deletes that
    // afterwards.
    void TearDown() override {
        sonvela::test::closeAndWait(window);
        HotkeysOnDisplay::TearDown();
    }
    // The tray flag is decided by the test, so the result does not depend on whether the desktop
    // running it has a tray.
    MainFrame* makeWindow(bool tray) {
        MainFrame::Options options;
        options.roots = {};
        options.trayAvailable = tray;
        return sonvela::test::showMainFrame(context, std::move(options), window);
    }
    // The full label, with the mnemonic and the key text after it, so tests can see whether a key
    // is shown.
    wxString hideLabel() { return window->GetMenuBar()->FindItem(cmd::kHideWindow)->GetItemLabel(); }

    sonvela::a11y::RecordingAnnouncer announcer;
    sonvela::test::StandInServices standIns; ///< every service the test leaves empty
    AppContext context;
    // A weak reference: it turns null by itself when the window is destroyed, so the teardown
    // never sees a dangling pointer.
    wxWeakRef<MainFrame> window;
};

TEST_F(MainWindowHotkeys, ActionsFireTheirMenuCommandsAtOnce) {
    auto* w = makeWindow(false);
    ASSERT_EQ(context.hotkeys, w->hotkeys());
    std::vector<int> fired;
    // Handlers bound last are tried first, and these do not call Skip(), so they record the
    // command in place of the window's own handling.
    for (int id : {cmd::kPlayPause, cmd::kNextInQueue, cmd::kPreviousInQueue, cmd::kMute,
                   cmd::kHangoutVolumeUp, cmd::kHangoutVolumeDown})
        w->Bind(
            wxEVT_MENU, [&fired](wxCommandEvent& event) { fired.push_back(event.GetId()); }, id);
    // The commands are written as plain numbers on purpose of comparison with the named ids bound
    // above: a renumbered command makes the test fail.
    const struct {
        GlobalAction action;
        int command;
    } cases[] = {{GlobalAction::PlayPause, 6017},       {GlobalAction::Next, 6021},
                 {GlobalAction::Previous, 6022},        {GlobalAction::HangoutMute, 6035},
                 {GlobalAction::HangoutVolumeUp, 6044}, {GlobalAction::HangoutVolumeDown, 6045}};
    for (const auto& c : cases) {
        fired.clear();
        // The event loop is not pumped between this call and the check, so a command that was
        // merely queued would leave the list empty.
        w->onGlobalAction(c.action);
        EXPECT_EQ(fired, std::vector{c.command}) << "not queued: handled before onGlobalAction returns";
    }
}

TEST_F(MainWindowHotkeys, ReadLastRepeatsTheLastAnnouncementInterrupting) {
    auto* w = makeWindow(false);
    // Drops whatever was announced while the window opened, so that the count below covers this
    // action alone.
    announcer.spoken.clear();
    w->onGlobalAction(GlobalAction::ReadLast);
    ASSERT_EQ(announcer.spoken.size(), 1u);
    EXPECT_EQ(announcer.spoken[0].text, "Nothing has been announced yet");
    EXPECT_EQ(announcer.spoken[0].mode, sonvela::a11y::kInterrupt);
    announcer.speak("3 voxlets", sonvela::a11y::kQueue);
    w->onGlobalAction(GlobalAction::ReadLast);
    EXPECT_EQ(announcer.spoken.back().text, "3 voxlets");
    // The text was first spoken with kQueue; the repeat interrupts regardless of how the original
    // was spoken.
    EXPECT_EQ(announcer.spoken.back().mode, sonvela::a11y::kInterrupt);
}

// In front, the program holds no grab (a grab that fires moves the keyboard focus out of the window
// and back, and a screen reader reads the whole window again): its own key handling takes the keys.
TEST_F(MainWindowHotkeys, InFrontTheWindowTakesTheKeysItselfAndHoldsNoGrab) {
    // Written before the window exists, because the hotkeys read their settings when they are
    // created.
    wxConfigBase::Get()->Write("/Hotkeys/ReadLast/On", true);
    auto* w = makeWindow(false);
    auto* box = new wxTextCtrl(w, wxID_ANY);
    box->SetFocus();
    // Activation comes from the desktop as an event and may take a while. Typing sooner could find
    // the grabs still in place and would test the wrong path.
    ASSERT_TRUE(pumpUntil([&] { return w->hotkeys()->inFront(); })) << "the window in front";
    {
        // Another program can take the combinations meanwhile: the window holds none.
        auto other = make();
        EXPECT_FALSE(other->stateOf(GlobalAction::ShowHide).failed);
    }
    announcer.spoken.clear();
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+l"));
    ASSERT_TRUE(pumpUntil([&] { return !announcer.spoken.empty(); }));
    EXPECT_EQ(announcer.spoken[0].text, "Nothing has been announced yet");
    EXPECT_EQ(wxWindow::FindFocus(), box) << "the focus stayed";

    w->Hide();
    // No event loop runs in between: hiding the window must switch the state at once and not wait
    // for an activation event.
    EXPECT_FALSE(w->hotkeys()->inFront());
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+r"));
    EXPECT_TRUE(pumpUntil([&] { return w->IsShown(); })) << "behind, the grab takes the key again";
}

TEST_F(MainWindowHotkeys, ShowHideKeyBringsTheHiddenWindowBack) {
    auto* w = makeWindow(true);
    w->Hide();
    // The hidden window has no keyboard focus, so just a system-wide grab can deliver this press.
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+r"));
    EXPECT_TRUE(pumpUntil([&] { return w->IsShown(); }));
}

TEST_F(MainWindowHotkeys, HideItemAndHideTextsNameTheShowHideKeyOnlyWhileItWorks) {
    auto* w = makeWindow(true);
    // The expected label is built by the window's own helper, so the test does not depend on how
    // the key text is attached.
    EXPECT_EQ(hideLabel(), MainFrame::withAccelerator("&Hide window", "ctrl+alt+shift+r"));
    announcer.spoken.clear();
    w->hideToTray(true);
    ASSERT_FALSE(announcer.spoken.empty());
    EXPECT_EQ(announcer.spoken.back().text,
              "Sonvela is still running in the tray. Ctrl+Alt+Shift+R brings it back.");
    w->showFromTray();

    // The menu cannot show the Windows key.
    ASSERT_TRUE(w->hotkeys()->rebind(GlobalAction::ShowHide, true, {kHotkeyWin, WXK_F11}));
    EXPECT_EQ(hideLabel(), "&Hide window");

    ASSERT_TRUE(w->hotkeys()->rebind(GlobalAction::ShowHide, false, {kGuiAll3, 'R'}));
    EXPECT_EQ(hideLabel(), "&Hide window");
    announcer.spoken.clear();
    w->hideToTray(true);
    ASSERT_FALSE(announcer.spoken.empty());
    // With the key off, the text must point to the tray icon: naming a dead key would leave the
    // user without a way back.
    EXPECT_EQ(announcer.spoken.back().text,
              "Sonvela is still running in the tray. Its icon in the notification area brings it back.");
}

// Searches depth first, starting with the root itself. A window with the right name but another
// type does not end the search; its children are still looked at. Null if nothing fits.
template <typename T> T* findNamed(wxWindow* root, const wxString& name) {
    if (root->GetName() == name)
        if (auto* found = dynamic_cast<T*>(root))
            return found;
    for (auto* child : root->GetChildren())
        if (auto* found = findNamed<T>(child, name))
            return found;
    return nullptr;
}

// Null while the dialog is not yet open or no longer modal, which lets steps use it directly as
// their condition.
wxDialog* modalTitled(const wxString& title) {
    for (auto* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window);
            dialog && dialog->IsModal() && dialog->GetTitle() == title)
            return dialog;
    return nullptr;
}

/// Runs each step once its condition holds, one per tick, also inside nested modal loops; gives up
/// after 20 s by closing every modal dialog.
class Steps final : public wxTimer {
public:
    // The condition is polled on every tick until it holds, so it should be cheap and change
    // nothing; the action runs once.
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    // Ticking starts here, as does the 20 s limit, so create it right before the event that opens
    // the dialog. What the steps capture by reference must be declared earlier and so outlive the
    // timer.
    explicit Steps(std::vector<Step> steps)
        : m_steps(std::move(steps)), m_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(20)) {
        Start(10);
    }
    void Notify() override {
        if (std::chrono::steady_clock::now() > m_deadline) {
            Stop();
            timedOut = true;
            // Ending the modal loops lets the blocked call in the test return, so a stuck step
            // becomes a failed check and not a test that hangs.
            for (auto* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
                    dialog->EndModal(wxID_CANCEL);
            return;
        }
        if (done < m_steps.size() && m_steps[done].ready()) {
            // The counter moves on before the action runs, so a tick arriving while the action is
            // busy cannot start the same step twice.
            auto act = m_steps[done++].act;
            act();
        }
    }
    std::size_t done = 0;
    bool timedOut = false;

private:
    std::vector<Step> m_steps;
    std::chrono::steady_clock::time_point m_deadline;
};

TEST_F(MainWindowHotkeys, AKeyChangedOnTheShortcutsPageMovesTheGrab) {
    auto* w = makeWindow(false);
    auto settingsOpen = [] { return modalTitled("Settings") != nullptr; };
    auto keyDialogOpen = [] {
        return modalTitled(wxString::FromUTF8("Key for Show or hide Sonvela")) != nullptr;
    };
    std::vector<std::string> rowsBefore, rowsAfter;
    // Reads the first column through the model, one text per row. The cast requires a list backed
    // by a wxDataViewVirtualListModel.
    auto rows = [](wxDataViewCtrl* view) {
        std::vector<std::string> out;
        auto* model = static_cast<wxDataViewVirtualListModel*>(view->GetModel());
        for (unsigned i = 0; i < model->GetCount(); ++i) {
            wxVariant value;
            model->GetValue(value, model->GetItem(i), 0);
            out.push_back(value.GetString().utf8_string());
        }
        return out;
    };
    wxDataViewCtrl* hotkeyList = nullptr;
    bool shortcutsListed = false;
    std::vector<std::string> shortcutRows;
    // Three steps: open the page and the key dialog, change the key and save, then read the list
    // again and close the settings.
    Steps steps({{settingsOpen,
                  [&] {
                      auto* book = dynamic_cast<wxNotebook*>(modalTitled("Settings")->FindWindow("notebook"));
                      book->SetSelection(8);
                      auto* page = book->GetPage(8);
                      auto* shortcuts = findNamed<wxWindow>(page, "shortcuts");
                      shortcutsListed = shortcuts && rows(static_cast<wxDataViewCtrl*>(shortcuts)).size() > 3;
                      if (shortcuts)
                          shortcutRows = rows(static_cast<wxDataViewCtrl*>(shortcuts));
                      hotkeyList = findNamed<wxDataViewCtrl>(page, "hotkeys");
                      // A failed ASSERT leaves this lambda only. The settings dialog then stays
                      // open, the next step's condition never holds, and the time limit ends the
                      // test.
                      ASSERT_NE(hotkeyList, nullptr);
                      rowsBefore = rows(hotkeyList);
                      // Enter on the first row opens the key dialog; the next steps run inside it. Not from
                      // this tick: a timer does not fire again inside a loop its own tick opened.
                      hotkeyList->CallAfter([list = hotkeyList] {
                          auto* model = static_cast<wxDataViewVirtualListModel*>(list->GetModel());
                          wxDataViewEvent activated(wxEVT_DATAVIEW_ITEM_ACTIVATED, list, model->GetItem(0));
                          list->ProcessWindowEvent(activated);
                      });
                  }},
                 {keyDialogOpen,
                  [&] {
                      auto* dialog = modalTitled(wxString::FromUTF8("Key for Show or hide Sonvela"));
                      // Clearing Shift and choosing K turns Ctrl+Alt+Shift+R into Ctrl+Alt+K.
                      // These setters send no events themselves, so the press of OK below is what
                      // makes the dialog act.
                      findNamed<wxCheckBox>(dialog, "shift")->SetValue(false);
                      auto* key = findNamed<wxChoice>(dialog, "key");
                      key->SetSelection(key->FindString("K"));
                      // Sent to the button, as a real click would be; command events travel up to
                      // the parents, so a handler on the dialog gets it too.
                      wxCommandEvent save(wxEVT_BUTTON, wxID_OK);
                      save.SetEventObject(dialog->FindWindow(wxID_OK));
                      dialog->FindWindow(wxID_OK)->ProcessWindowEvent(save);
                  }},
                 {[&] { return settingsOpen() && !keyDialogOpen(); },
                  [&] {
                      // Read before the dialog closes, while the list is certain to exist.
                      rowsAfter = rows(hotkeyList);
                      modalTitled("Settings")->EndModal(wxID_CLOSE);
                  }}});
    wxCommandEvent settings(wxEVT_MENU, cmd::kSettings);
    // Does not return until the settings dialog has closed; the steps have run by then, or the
    // time limit has passed.
    w->ProcessWindowEvent(settings);
    EXPECT_FALSE(steps.timedOut) << "stopped at step " << steps.done;
    ASSERT_EQ(steps.done, 3u);
    EXPECT_TRUE(shortcutsListed) << "the menu commands with keys are listed";
    for (const char* onNoMenu : {"Record an audio comment, and post it, Ctrl+R (Comment box)",
                                 "Record a voice message, and send it, Ctrl+R (Message box)"})
        EXPECT_NE(std::find(shortcutRows.begin(), shortcutRows.end(), onNoMenu), shortcutRows.end())
            << "a box's own key is listed too: " << onNoMenu;
    ASSERT_EQ(rowsBefore.size(), 8u);
    EXPECT_EQ(rowsBefore[0], "Show or hide Sonvela, Ctrl+Alt+Shift+R, on");
    EXPECT_EQ(rowsBefore[1], "Play or pause, Ctrl+Alt+Shift+P, off");
    ASSERT_FALSE(rowsAfter.empty());
    EXPECT_EQ(rowsAfter[0], "Show or hide Sonvela, Ctrl+Alt+K, on");
    ASSERT_FALSE(announcer.spoken.empty());
    // The new row text is announced as well, so a screen reader user hears the result of the
    // change.
    EXPECT_EQ(announcer.spoken.back().text, "Show or hide Sonvela, Ctrl+Alt+K, on");

    // The old combination no longer reaches the window; the new one does.
    actions.clear();
    // Hidden, the window relies on the grabs again, so the typed keys test the real combinations.
    w->Hide();
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+r ctrl+alt+k"));
    EXPECT_TRUE(pumpUntil([&] { return w->IsShown(); }));
    // If both combinations worked, the old one would show the window and the new one would hide it
    // again. The wait above may end after the first press, so events still pending are handled
    // before the last check.
    pumpPending();
    EXPECT_TRUE(w->IsShown()) << "shown once, by the new key, not hidden again by the old one";
}

/// Moves a list's selection as the member does, with the toolkit's event.
void selectRow(wxDataViewCtrl* list, unsigned row) {
    auto* model = static_cast<wxDataViewVirtualListModel*>(list->GetModel());
    list->Select(model->GetItem(row));
    // Sent by hand and handled before this function returns, so callers can read what the page
    // shows right afterwards.
    wxDataViewEvent changed(wxEVT_DATAVIEW_SELECTION_CHANGED, list, model->GetItem(row));
    list->ProcessWindowEvent(changed);
}

TEST_F(MainWindowHotkeys, TheShortcutsPageSwitchNamesItsHotkeyAndStateAndTheIntrosDescribeTheirLists) {
    auto* w = makeWindow(false);
    auto settingsOpen = [] { return modalTitled("Settings") != nullptr; };
    // Three samples of the button's text: on opening, with the first row current and on; after
    // moving to the second row, which is off; and after pressing the button, which turns that row
    // on.
    std::vector<std::string> switches;
    std::string hotkeysDescription, shortcutsDescription;
    Steps steps({{settingsOpen, [&] {
                      auto* book = dynamic_cast<wxNotebook*>(modalTitled("Settings")->FindWindow("notebook"));
                      book->SetSelection(8);
                      auto* page = book->GetPage(8);
                      auto* hotkeys = findNamed<wxDataViewCtrl>(page, "hotkeys");
                      auto* toggle = findNamed<wxButton>(page, "toggle");
                      // As these checks leave just the lambda, a missing control keeps the dialog
                      // open until the time limit closes it, and timedOut reports it below.
                      ASSERT_NE(hotkeys, nullptr);
                      ASSERT_NE(toggle, nullptr);
                      switches.push_back(toggle->GetLabelText().utf8_string());
                      selectRow(hotkeys, 1);
                      switches.push_back(toggle->GetLabelText().utf8_string());
                      wxCommandEvent press(wxEVT_BUTTON, toggle->GetId());
                      press.SetEventObject(toggle);
                      // Handled synchronously, so the label read on the next line already reflects
                      // the new state.
                      toggle->ProcessWindowEvent(press);
                      switches.push_back(toggle->GetLabelText().utf8_string());
                      // Copied into strings of the test while the page still exists; the checks
                      // run after the dialog is closed.
                      hotkeysDescription = sonvela::a11y::accessibleDescription(hotkeys);
                      shortcutsDescription =
                          sonvela::a11y::accessibleDescription(findNamed<wxWindow>(page, "shortcuts"));
                      modalTitled("Settings")->EndModal(wxID_CLOSE);
                  }}});
    wxCommandEvent settings(wxEVT_MENU, cmd::kSettings);
    w->ProcessWindowEvent(settings);
    EXPECT_FALSE(steps.timedOut);
    // Guards the comparisons below: had the step not run, the lists and texts would still be
    // empty.
    ASSERT_EQ(steps.done, 1u);
    EXPECT_EQ(switches, (std::vector<std::string>{"Turn off Show or hide Sonvela", "Turn on Play or pause",
                                                  "Turn off Play or pause"}))
        << "a switch says which hotkey it turns and, by the way it turns it, whether it is on";
    EXPECT_EQ(hotkeysDescription,
              "Global hotkeys work while another program is in front. Space turns one on or "
              "off, Enter changes its key.");
    EXPECT_EQ(shortcutsDescription, "Menu commands and their keys. A list's own keys are on its context menu "
                                    "(the Applications key or Shift+F10).");
}

} // namespace
