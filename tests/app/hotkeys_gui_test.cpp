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
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sonvela::app;
using sonvela::test::pumpPending;
using sonvela::test::pumpUntil;

namespace {

constexpr int kAll3 = kHotkeyCtrl | kHotkeyAlt | kHotkeyShift;

bool typeKeys(const std::string& keys) {
    const std::string command = "xdotool key --clearmodifiers " + keys;
    return std::system(command.c_str()) == 0;
}

class HotkeysOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GlobalHotkeys::supported())
            GTEST_SKIP() << "no X display";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        delete wxConfigBase::Set(
            new wxFileConfig("T", "T", (dir.path() / "test.conf").string(), "", wxCONFIG_USE_LOCAL_FILE));
        frame = new wxFrame(nullptr, wxID_ANY, "hotkeys");
    }
    void TearDown() override {
        if (frame)
            frame->Destroy();
        delete wxConfigBase::Set(nullptr);
    }

    std::unique_ptr<GlobalHotkeys> make() {
        return std::make_unique<GlobalHotkeys>(frame,
                                               [this](GlobalAction action) { actions.push_back(action); });
    }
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

    ASSERT_TRUE(hotkeys->rebind(GlobalAction::ShowHide, false, {kAll3, 'R'}));
    ASSERT_TRUE(hotkeys->rebind(GlobalAction::Previous, true, {kHotkeyWin, WXK_F9}));
    actions.clear();
    // The released combination goes nowhere; the one typed after it arrives, so the first had its chance.
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+r super+F9"));
    ASSERT_TRUE(heard(GlobalAction::Previous));
    EXPECT_EQ(actions, std::vector{GlobalAction::Previous});
}

TEST_F(HotkeysOnDisplay, CombinationHeldByAnotherProgramIsRefused) {
    auto first = make();
    ASSERT_FALSE(first->stateOf(GlobalAction::ShowHide).failed);
    // A second connection to the display stands in for another program.
    auto second = make();
    EXPECT_TRUE(second->stateOf(GlobalAction::ShowHide).failed);
    std::string error;
    EXPECT_FALSE(second->rebind(GlobalAction::PlayPause, true, {kAll3, 'R'}, &error));
    EXPECT_EQ(error, "Another program already uses Ctrl+Alt+Shift+R.");
    EXPECT_FALSE(second->stateOf(GlobalAction::PlayPause).on);

    first.reset(); // lets go of its grabs
    EXPECT_TRUE(second->rebind(GlobalAction::PlayPause, true, {kAll3, 'R'}));
    actions.clear();
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+r"));
    ASSERT_TRUE(heard(GlobalAction::PlayPause));
}

class MainWindowHotkeys : public HotkeysOnDisplay {
protected:
    void SetUp() override {
        HotkeysOnDisplay::SetUp();
        if (IsSkipped())
            return;
        context.announcer = &announcer;
        standIns.fill(context);
    }
    void TearDown() override {
        sonvela::test::closeAndWait(window);
        HotkeysOnDisplay::TearDown();
    }
    MainFrame* makeWindow(bool tray) {
        MainFrame::Options options;
        options.roots = {};
        options.trayAvailable = tray;
        return sonvela::test::showMainFrame(context, std::move(options), window);
    }
    wxString hideLabel() { return window->GetMenuBar()->FindItem(cmd::kHideWindow)->GetItemLabel(); }

    sonvela::a11y::RecordingAnnouncer announcer;
    sonvela::test::StandInServices standIns; ///< every service the test leaves empty
    AppContext context;
    wxWeakRef<MainFrame> window;
};

TEST_F(MainWindowHotkeys, ActionsFireTheirMenuCommandsAtOnce) {
    auto* w = makeWindow(false);
    ASSERT_EQ(context.hotkeys, w->hotkeys());
    std::vector<int> fired;
    for (int id : {cmd::kPlayPause, cmd::kNextInQueue, cmd::kPreviousInQueue, cmd::kMute,
                   cmd::kHangoutVolumeUp, cmd::kHangoutVolumeDown})
        w->Bind(
            wxEVT_MENU, [&fired](wxCommandEvent& event) { fired.push_back(event.GetId()); }, id);
    const struct {
        GlobalAction action;
        int command;
    } cases[] = {{GlobalAction::PlayPause, 6017},       {GlobalAction::Next, 6021},
                 {GlobalAction::Previous, 6022},        {GlobalAction::HangoutMute, 6035},
                 {GlobalAction::HangoutVolumeUp, 6044}, {GlobalAction::HangoutVolumeDown, 6045}};
    for (const auto& c : cases) {
        fired.clear();
        w->onGlobalAction(c.action);
        EXPECT_EQ(fired, std::vector{c.command}) << "not queued: handled before onGlobalAction returns";
    }
}

TEST_F(MainWindowHotkeys, ReadLastRepeatsTheLastAnnouncementInterrupting) {
    auto* w = makeWindow(false);
    announcer.spoken.clear();
    w->onGlobalAction(GlobalAction::ReadLast);
    ASSERT_EQ(announcer.spoken.size(), 1u);
    EXPECT_EQ(announcer.spoken[0].text, "Nothing has been announced yet");
    EXPECT_EQ(announcer.spoken[0].mode, sonvela::a11y::kInterrupt);
    announcer.speak("3 voxlets", sonvela::a11y::kQueue);
    w->onGlobalAction(GlobalAction::ReadLast);
    EXPECT_EQ(announcer.spoken.back().text, "3 voxlets");
    EXPECT_EQ(announcer.spoken.back().mode, sonvela::a11y::kInterrupt);
}

TEST_F(MainWindowHotkeys, ShowHideKeyBringsTheHiddenWindowBack) {
    auto* w = makeWindow(true);
    w->Hide();
    ASSERT_TRUE(typeKeys("ctrl+alt+shift+r"));
    EXPECT_TRUE(pumpUntil([&] { return w->IsShown(); }));
}

TEST_F(MainWindowHotkeys, HideItemAndHideTextsNameTheShowHideKeyOnlyWhileItWorks) {
    auto* w = makeWindow(true);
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

    ASSERT_TRUE(w->hotkeys()->rebind(GlobalAction::ShowHide, false, {kAll3, 'R'}));
    EXPECT_EQ(hideLabel(), "&Hide window");
    announcer.spoken.clear();
    w->hideToTray(true);
    ASSERT_FALSE(announcer.spoken.empty());
    EXPECT_EQ(announcer.spoken.back().text,
              "Sonvela is still running in the tray. Its icon in the notification area brings it back.");
}

} // namespace
