// The Shortcuts page's hotkey changes over the hotkeys service with a desktop that refuses the keys a
// test names: the key rule, clashes with another action on or off, refused grabs putting the previous
// key back, and the default key.

#include "a11y/recording_announcer.h"
#include "app/hotkey_changes.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/defs.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <set>

using namespace sonvela::app;
using sonvela::a11y::kInterrupt;
using sonvela::a11y::kQueue;
using sonvela::platform::KeyGrabber;

namespace {

// The modifiers of the default keys these tests meet, such as Ctrl+Alt+Shift+P for play or pause.
constexpr int kChangeAll3 = kHotkeyCtrl | kHotkeyAlt | kHotkeyShift;

/// Grants every grab except the keysyms a test refuses.
class RefusingGrabber final : public KeyGrabber {
public:
    // Keeps a reference to the fixture's set, so a keysym added or removed later counts from the
    // next grab on. Grabs already granted are unaffected.
    explicit RefusingGrabber(std::set<std::uint32_t>& refused) : m_refused(refused) {}
    bool grab(int, int, std::uint32_t keysym) override { return !m_refused.contains(keysym); }
    void release(int) override {}

private:
    std::set<std::uint32_t>& m_refused;
};

class HotkeyChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set() returns the config object it replaces and leaves it to the caller, hence the
        // delete. Settings go to a file in the test's own folder, so no test sees another's keys.
        delete wxConfigBase::Set(
            new wxFileConfig("T", "T", (dir.path() / "test.conf").string(), "", wxCONFIG_USE_LOCAL_FILE));
        hotkeys = std::make_unique<GlobalHotkeys>(nullptr, nullptr, [this](KeyGrabber::Pressed) {
            return std::make_unique<RefusingGrabber>(refused);
        });
        changes = std::make_unique<HotkeyChanges>(*hotkeys, announcer);
    }
    // Takes things down in reverse: the changes object works on the hotkeys service, so it goes
    // first. The config object is deleted while the toolkit is still initialised, since the
    // fixture's members are destroyed only after TearDown.
    void TearDown() override {
        changes.reset();
        hotkeys.reset();
        delete wxConfigBase::Set(nullptr);
    }
    const HotkeyState& state(GlobalAction action) const { return hotkeys->stateOf(action); }
    std::string said() const { return announcer.spoken.empty() ? "" : announcer.spoken.back().text; }
    int mode() const { return announcer.spoken.empty() ? -1 : announcer.spoken.back().mode; }

    // Declared first so that the toolkit is up before the other members are made and goes down
    // after them.
    wxInitializer init;
    sonvela::test::TempDir dir;
    std::set<std::uint32_t> refused;
    sonvela::a11y::RecordingAnnouncer announcer;
    std::unique_ptr<GlobalHotkeys> hotkeys;
    std::unique_ptr<HotkeyChanges> changes;
};

// The rule is checked on modifiers and key alike: Shift+K has one modifier and is refused, while
// three modifiers with key 0 fail for want of a key. A clash is refused even when the other action
// is off, since turning that one on later would need the same key.
TEST_F(HotkeyChangesTest, ANewKeyMustKeepToTheRuleAndBeFree) {
    const std::string rule = "Use at least two of Ctrl, Alt and Shift, or the Windows key, so the hotkey "
                             "doesn't take a key other programs need.";
    struct Case {
        const char* what;
        HotkeyBinding binding;
        bool taken;
        std::string spoken;
        int mode;
    };
    const std::vector<Case> cases{
        {"Ctrl+Alt+letter", {kHotkeyCtrl | kHotkeyAlt, 'K'}, true, "Play or pause, Ctrl+Alt+K, on", kQueue},
        {"Windows+F5", {kHotkeyWin, WXK_F5}, true, "Play or pause, Windows+F5, on", kQueue},
        {"Shift+letter", {kHotkeyShift, 'K'}, false, rule, kInterrupt},
        {"no key", {kChangeAll3, 0}, false, rule, kInterrupt},
        {"Show or hide's key, which is on",
         {kChangeAll3, 'R'},
         false,
         "Ctrl+Alt+Shift+R is already Show or hide Sonvela.",
         kInterrupt},
        {"Next's key, which is off",
         {kChangeAll3, WXK_RIGHT},
         false,
         "Ctrl+Alt+Shift+Right is already Next in queue.",
         kInterrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the action back to its default key, switched off, so a key accepted in one case
        // doesn't carry over into the next.
        ASSERT_TRUE(hotkeys->rebind(GlobalAction::PlayPause, false, {kChangeAll3, 'P'}));
        EXPECT_EQ(changes->applyKey(GlobalAction::PlayPause, c.binding), c.taken);
        EXPECT_EQ(said(), c.spoken);
        EXPECT_EQ(mode(), c.mode);
        // A refused key changes nothing; an accepted one turns the hotkey on.
        EXPECT_EQ(state(GlobalAction::PlayPause).binding,
                  (c.taken ? c.binding : HotkeyBinding{kChangeAll3, 'P'}));
        EXPECT_EQ(state(GlobalAction::PlayPause).on, c.taken);
    }
}

TEST_F(HotkeyChangesTest, AKeyTheDesktopRefusesPutsThePreviousOneBack) {
    // The binding names the key 'K', but the grabber is asked for the lower-case keysym, so that
    // is the one to refuse.
    refused.insert('k');
    EXPECT_FALSE(changes->applyKey(GlobalAction::ShowHide, {kHotkeyCtrl | kHotkeyAlt, 'K'}));
    EXPECT_EQ(said(), "Another program already uses Ctrl+Alt+K. Choose another.");
    EXPECT_EQ(mode(), kInterrupt);
    // The default, which was on before the attempt, is stored and grabbed again after the refusal.
    EXPECT_EQ(state(GlobalAction::ShowHide).binding, (HotkeyBinding{kChangeAll3, 'R'}));
    EXPECT_TRUE(state(GlobalAction::ShowHide).on);
    EXPECT_FALSE(state(GlobalAction::ShowHide).failed) << "the previous key is held again";
}

TEST_F(HotkeyChangesTest, TurningOnAndOffSaysWhatHappened) {
    // The page's rows are in the order of the enum, so an action's value is also its row.
    const auto row = static_cast<std::size_t>(GlobalAction::PlayPause);
    ASSERT_TRUE(changes->toggle(row));
    EXPECT_EQ(said(), "Play or pause on");
    EXPECT_EQ(hotkeyRowText(state(GlobalAction::PlayPause)), "Play or pause, Ctrl+Alt+Shift+P, on");
    ASSERT_TRUE(changes->toggle(row));
    EXPECT_EQ(said(), "Play or pause off");
    EXPECT_EQ(hotkeyStateText(state(GlobalAction::PlayPause)), "off");

    // The hotkey is off at this point, so the toggle has to grab its key again and meets the
    // refusal; it stays off.
    refused.insert('p');
    EXPECT_FALSE(changes->toggle(row));
    EXPECT_EQ(said(), "Another program already uses Ctrl+Alt+Shift+P. Change its key to turn it on.");
    EXPECT_EQ(mode(), kInterrupt);
    EXPECT_FALSE(state(GlobalAction::PlayPause).on);

    // Left unsaid where a screen reader says the row's new state: only a refusal is news then.
    announcer.spoken.clear();
    refused.clear();
    ASSERT_TRUE(changes->toggle(row, false));
    EXPECT_TRUE(state(GlobalAction::PlayPause).on);
    EXPECT_TRUE(announcer.spoken.empty());
    // Switches it off again, so that the next toggle is an attempt to turn it on and reaches the
    // refused key.
    ASSERT_TRUE(changes->toggle(row, false));
    refused.insert('p');
    EXPECT_FALSE(changes->toggle(row, false));
    EXPECT_EQ(said(), "Another program already uses Ctrl+Alt+Shift+P. Change its key to turn it on.");
}

TEST_F(HotkeyChangesTest, TheDefaultKeyComesBackWithItsDefaultStateUnlessAnotherActionHoldsIt) {
    const auto row = static_cast<std::size_t>(GlobalAction::PlayPause);
    // Accepting a new key also turns the hotkey on, so the restore below has both a key and a
    // state to put back.
    ASSERT_TRUE(changes->applyKey(GlobalAction::PlayPause, {kHotkeyWin, 'J'}));
    ASSERT_TRUE(changes->restoreDefault(row));
    EXPECT_EQ(said(), "Play or pause, Ctrl+Alt+Shift+P, off") << "off by default, so off again";

    ASSERT_TRUE(changes->applyKey(GlobalAction::PlayPause, {kHotkeyWin, 'J'}));
    // The default key is free to take because play or pause has moved to Windows+J. Restoring
    // would now clash, so it is refused and Windows+J stays.
    ASSERT_TRUE(changes->applyKey(GlobalAction::ReadLast, {kChangeAll3, 'P'}));
    EXPECT_FALSE(changes->restoreDefault(row));
    EXPECT_EQ(said(), "Ctrl+Alt+Shift+P is already Read the last announcement.");
    EXPECT_EQ(state(GlobalAction::PlayPause).binding, (HotkeyBinding{kHotkeyWin, 'J'}));

    // A default the desktop refuses is still stored, and the row says so.
    refused.insert('r');
    // Moves the action off its default first, so that the restore has to grab the refused key
    // anew. Unlike applyKey, the restore still succeeds: the default is kept, the hotkey counts as
    // on, and the spoken row adds that the key is taken.
    ASSERT_TRUE(changes->applyKey(GlobalAction::ShowHide, {kHotkeyWin, 'H'}));
    ASSERT_TRUE(changes->restoreDefault(static_cast<std::size_t>(GlobalAction::ShowHide)));
    EXPECT_EQ(said(), "Show or hide Sonvela, Ctrl+Alt+Shift+R, on, but another program has its key");
}

} // namespace
