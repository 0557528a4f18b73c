#include "app/global_hotkeys.h"
#include "support/temp_dir.h"
#include "support/wx_test_app.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/frame.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sonvela::app;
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

} // namespace
