/*
 * Runs GlobalHotkeys against a pretend desktop, so that grabs, refusals and stored settings can be
 * checked without pressing real keys. The fixture installs a throwaway configuration and hands
 * GlobalHotkeys a factory that builds a FakeGrabber; the grabber records what is held in a
 * FakeDesktop that outlives it. Tests usually store settings first, since they are read on
 * construction, then call make() and compare the held combinations, the stored text and the count
 * of change notices. The last fixture-free test uses the real constructor and runs where no
 * display is set.
 */
#include "app/global_hotkeys.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/defs.h>
#include <wx/fileconf.h>
#include <wx/init.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace sonvela::app;
using sonvela::platform::KeyGrabber;

namespace {

constexpr int kGlobalAll3 = kHotkeyCtrl | kHotkeyAlt | kHotkeyShift;

/// The desktop as the fake grabbers see it: combinations other programs hold, and ours by id.
struct FakeDesktop {
    // Pairs are modifiers and X keysym, the form grab() compares. Letters are lower case here: a
    // binding to 'P' reaches the desktop as 0x70.
    std::set<std::pair<int, std::uint32_t>> takenElsewhere;
    // Keyed by grab id, so an id holds at most one combination.
    std::map<int, std::pair<int, std::uint32_t>> held;
    std::vector<std::string> log;
    // Set by make(). Calling it with a grab id plays the part of the desktop reporting a press.
    KeyGrabber::Pressed pressed;
};

class FakeGrabber final : public KeyGrabber {
public:
    explicit FakeGrabber(FakeDesktop& desktop) : m_desktop(desktop) {}
    // The id's old combination goes before the new one is tried, so a refusal leaves the id
    // holding nothing. Code that wants the old combination back has to grab it again, which is
    // what the refused rebind test relies on. A zero keysym is refused, and so is a combination
    // already held under another id.
    bool grab(int id, int modifiers, std::uint32_t keysym) override {
        release(id);
        const auto combo = std::make_pair(modifiers, keysym);
        bool free = keysym != 0 && !m_desktop.takenElsewhere.contains(combo);
        for (const auto& [other, held] : m_desktop.held)
            free = free && held != combo;
        m_desktop.log.push_back((free ? "grab " : "refused ") + std::to_string(id));
        if (free)
            m_desktop.held[id] = combo;
        return free;
    }
    // Releasing an id that holds nothing is harmless and leaves no log entry.
    void release(int id) override {
        if (m_desktop.held.erase(id))
            m_desktop.log.push_back("release " + std::to_string(id));
    }

private:
    // Not owned. The fixture declares the desktop before the hotkeys, so it is still there when
    // the grabber releases its last keys.
    FakeDesktop& m_desktop;
};

class GlobalHotkeysTest : public ::testing::Test {
protected:
    // Set() hands back the previous global configuration, which the caller then owns, hence the
    // delete. The new one belongs to wxWidgets until TearDown() takes it back.
    void SetUp() override {
        config = new wxFileConfig("T", "T", (dir.path() / "test.conf").string(), "", wxCONFIG_USE_LOCAL_FILE);
        delete wxConfigBase::Set(config);
    }
    // The hotkeys go first, while the configuration still exists. The configuration goes before
    // the temporary directory, because a wxFileConfig may write its file when it is destroyed.
    void TearDown() override {
        hotkeys.reset();
        delete wxConfigBase::Set(nullptr);
    }

    // Settings must be stored before this call to be seen at start. The change counter is hooked
    // up after construction, so it counts later changes and not the initial load.
    GlobalHotkeys& make() {
        hotkeys = std::make_unique<GlobalHotkeys>(
            nullptr, [this](GlobalAction action) { actions.push_back(action); },
            [this](KeyGrabber::Pressed pressed) {
                desktop.pressed = std::move(pressed);
                return std::make_unique<FakeGrabber>(desktop);
            });
        hotkeys->onChanged = [this] { ++changes; };
        return *hotkeys;
    }
    // A null text or a missing flag leaves that value out of the configuration, so the action's
    // default applies to it.
    void store(GlobalAction action, const char* keys, std::optional<bool> on = std::nullopt) {
        // The table is indexed by the enum's value, so its rows must stay in the order of
        // GlobalAction.
        const auto& row = hotkeyDefinitions()[static_cast<std::size_t>(action)];
        if (keys)
            config->Write(wxString::FromUTF8(hotkeyConfigPath(row.configKey, "Keys")),
                          wxString::FromUTF8(keys));
        if (on)
            config->Write(wxString::FromUTF8(hotkeyConfigPath(row.configKey, "On")), *on);
    }
    // The fallback text tells a value that was never written from one that equals the default.
    // Flags come back as "1" or "0".
    wxString stored(GlobalAction action, const char* value) {
        const auto& row = hotkeyDefinitions()[static_cast<std::size_t>(action)];
        return config->Read(wxString::FromUTF8(hotkeyConfigPath(row.configKey, value)), "<absent>");
    }

    // Declared first and so destroyed last: wxWidgets stays initialised for as long as the other
    // members live.
    wxInitializer init;
    sonvela::test::TempDir dir;
    wxFileConfig* config = nullptr;
    FakeDesktop desktop;
    std::unique_ptr<GlobalHotkeys> hotkeys;
    std::vector<GlobalAction> actions;
    int changes = 0;
};

TEST_F(GlobalHotkeysTest, EmptyConfigurationGrabsOnlyShowHideAndWritesNothing) {
    auto& keys = make();
    ASSERT_EQ(keys.states().size(), 8u);
    // Grab ids start at 0xB000 and follow the order of the actions, so ShowHide, the first, has
    // 0xB000. The key R shows up as keysym 0x72, a lower-case r.
    EXPECT_EQ(desktop.held, (std::map<int, std::pair<int, std::uint32_t>>{{0xB000, {kGlobalAll3, 0x72}}}));
    for (const auto& state : keys.states()) {
        EXPECT_EQ(state.on, state.action == GlobalAction::ShowHide);
        EXPECT_FALSE(state.failed);
        // Turning each default binding back into text must give the default text exactly, so the
        // two forms cannot drift apart.
        EXPECT_EQ(acceleratorText(state.binding), state.defaultKeys);
        EXPECT_EQ(stored(state.action, "Keys"), "<absent>");
        EXPECT_EQ(stored(state.action, "On"), "<absent>");
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(GlobalHotkeysTest, StoredBindingsAreReadAndBadOnesFallBackSilently) {
    store(GlobalAction::PlayPause, "Control+Windows+F5", true);
    store(GlobalAction::Next, "ctrl+r", true);            // parses but one modifier
    store(GlobalAction::Previous, "ctrl+alt+shift+pgup"); // unknown key name
    store(GlobalAction::ShowHide, "alt+shift+1", false);
    auto& keys = make();

    EXPECT_EQ(keys.stateOf(GlobalAction::PlayPause).binding,
              (HotkeyBinding{kHotkeyCtrl | kHotkeyWin, WXK_F5}));
    // The stored "ctrl+r" is dropped for the default combination, but the stored "On" flag is
    // still honoured: the two values are judged separately.
    EXPECT_EQ(acceleratorText(keys.stateOf(GlobalAction::Next).binding), "ctrl+alt+shift+right");
    EXPECT_TRUE(keys.stateOf(GlobalAction::Next).on);
    EXPECT_EQ(acceleratorText(keys.stateOf(GlobalAction::Previous).binding), "ctrl+alt+shift+left");
    EXPECT_EQ(keys.stateOf(GlobalAction::ShowHide).binding, (HotkeyBinding{kHotkeyAlt | kHotkeyShift, '1'}));
    EXPECT_FALSE(keys.stateOf(GlobalAction::ShowHide).on);
    // A rejected value stays stored until the action is saved.
    EXPECT_EQ(stored(GlobalAction::Next, "Keys"), "ctrl+r");
    // The whole map is compared, so this also proves that ShowHide, stored as off, and Previous,
    // off by default, hold nothing.
    EXPECT_EQ(desktop.held,
              (std::map<int, std::pair<int, std::uint32_t>>{{0xB001, {kHotkeyCtrl | kHotkeyWin, 0xffc2}},
                                                            {0xB002, {kGlobalAll3, 0xff53}}}));
}

TEST_F(GlobalHotkeysTest, RefusedCombinationsAtStartAreMarkedFailed) {
    // This is ShowHide's default combination, taken before the hotkeys exist.
    desktop.takenElsewhere.insert({kGlobalAll3, 0x72});
    // Two actions with one binding: the earlier one gets it.
    store(GlobalAction::PlayPause, "ctrl+alt+shift+home", true);
    store(GlobalAction::ReadLast, "ctrl+alt+shift+home", true);
    auto& keys = make();
    EXPECT_TRUE(keys.stateOf(GlobalAction::ShowHide).failed);
    EXPECT_FALSE(keys.stateOf(GlobalAction::PlayPause).failed);
    EXPECT_TRUE(keys.stateOf(GlobalAction::ReadLast).failed);
    // A refused action stays on; failed is a separate mark, so the user's choice is not lost.
    EXPECT_TRUE(keys.stateOf(GlobalAction::ReadLast).on);
    EXPECT_EQ(desktop.held.size(), 1u);
    EXPECT_TRUE(desktop.held.contains(0xB001));
}

TEST_F(GlobalHotkeysTest, RefusedRebindRestoresTheActionAndSavesNothing) {
    store(GlobalAction::PlayPause, "ctrl+alt+shift+home", true);
    auto& keys = make();
    // Taken only after make(), so the action starts with a working grab that the refused rebind
    // could lose.
    desktop.takenElsewhere.insert({kGlobalAll3, 0x70});
    std::string error;
    EXPECT_FALSE(keys.rebind(GlobalAction::PlayPause, true, {kGlobalAll3, 'P'}, &error));
    EXPECT_EQ(error, "Another program already uses Ctrl+Alt+Shift+P.");
    const auto& state = keys.stateOf(GlobalAction::PlayPause);
    EXPECT_EQ(acceleratorText(state.binding), "ctrl+alt+shift+home");
    EXPECT_TRUE(state.on);
    EXPECT_FALSE(state.failed);
    // The fake let Home go before refusing P, so finding it here means that rebind() grabbed it a
    // second time.
    EXPECT_EQ(desktop.held.at(0xB001), std::make_pair(kGlobalAll3, std::uint32_t{0xff50})) << "re-grabbed";
    EXPECT_EQ(stored(GlobalAction::PlayPause, "Keys"), "ctrl+alt+shift+home");
    EXPECT_EQ(changes, 0);

    // Without an error string the refusal is the same, only unexplained.
    EXPECT_FALSE(keys.rebind(GlobalAction::PlayPause, true, {kGlobalAll3, 'P'}));
    EXPECT_TRUE(keys.stateOf(GlobalAction::PlayPause).on);
}

TEST_F(GlobalHotkeysTest, SuccessfulChangesStoreBothValuesAndNotify) {
    auto& keys = make();
    // Off always succeeds, even for a combination someone else holds, and lets the grab go.
    desktop.takenElsewhere.insert({kGlobalAll3, 'q'});
    // The combination is stored even though the action is off and someone else holds it, because
    // nothing is asked of the desktop.
    EXPECT_TRUE(keys.rebind(GlobalAction::ShowHide, false, {kGlobalAll3, 'Q'}));
    EXPECT_EQ(stored(GlobalAction::ShowHide, "Keys"), "ctrl+alt+shift+q");
    EXPECT_EQ(stored(GlobalAction::ShowHide, "On"), "0");
    EXPECT_TRUE(desktop.held.empty());
    EXPECT_EQ(changes, 1);

    EXPECT_TRUE(keys.rebind(GlobalAction::Next, true, {kHotkeyWin, WXK_F7}));
    EXPECT_EQ(desktop.held.at(0xB002), std::make_pair(kHotkeyWin, std::uint32_t{0xffc4}));
    EXPECT_EQ(stored(GlobalAction::Next, "Keys"), "win+f7");
    EXPECT_EQ(stored(GlobalAction::Next, "On"), "1");

    // Back to the defaults: both values are written although they equal the defaults.
    keys.resetToDefault(GlobalAction::ShowHide);
    keys.resetToDefault(GlobalAction::Next);
    EXPECT_EQ(stored(GlobalAction::ShowHide, "Keys"), "ctrl+alt+shift+r");
    EXPECT_EQ(stored(GlobalAction::ShowHide, "On"), "1");
    EXPECT_EQ(stored(GlobalAction::Next, "Keys"), "ctrl+alt+shift+right");
    EXPECT_EQ(stored(GlobalAction::Next, "On"), "0");
    EXPECT_EQ(desktop.held, (std::map<int, std::pair<int, std::uint32_t>>{{0xB000, {kGlobalAll3, 0x72}}}));
    // One notice for each successful change: two rebinds and two resets make four.
    EXPECT_EQ(changes, 4);

    // A reset whose default is refused is stored, on and failed.
    desktop.takenElsewhere.insert({kGlobalAll3, 0x72});
    // Unlike a refused rebind, a refused reset does not go back to the earlier state, and it still
    // sends a notice.
    keys.resetToDefault(GlobalAction::ShowHide);
    EXPECT_TRUE(keys.stateOf(GlobalAction::ShowHide).failed);
    EXPECT_EQ(changes, 5);
}

TEST_F(GlobalHotkeysTest, ConflictsLookAtEveryOtherActionOnOrOff) {
    auto& keys = make();
    const HotkeyBinding next{kGlobalAll3, WXK_RIGHT};
    // Next is off in an empty configuration and is still reported. The second argument names the
    // action being edited, which must not conflict with itself; a null result means the
    // combination is free among the actions.
    ASSERT_NE(keys.findConflict(next, GlobalAction::ShowHide), nullptr);
    EXPECT_EQ(keys.findConflict(next, GlobalAction::ShowHide)->action, GlobalAction::Next);
    EXPECT_EQ(keys.findConflict(next, GlobalAction::Next), nullptr);
    EXPECT_EQ(keys.findConflict({kGlobalAll3, 'Q'}, GlobalAction::ShowHide), nullptr);
}

TEST_F(GlobalHotkeysTest, PressIdsPickTheActionAndOthersAreIgnored) {
    make();
    const struct {
        int id;
        std::optional<GlobalAction> action;
    } cases[] = {{0xB000, GlobalAction::ShowHide}, {0xB003, GlobalAction::Previous},
                 {0xB007, GlobalAction::ReadLast}, {0xB008, std::nullopt},
                 {0xAFFF, std::nullopt},           {0, std::nullopt}};
    for (const auto& c : cases) {
        actions.clear();
        // The id alone decides. Previous is off here, yet its id still runs the action, because
        // the on flag governs grabbing and not this lookup.
        hotkeys->onHotkey(c.id);
        EXPECT_EQ(actions, c.action ? std::vector{*c.action} : std::vector<GlobalAction>{}) << c.id;
    }
}

TEST_F(GlobalHotkeysTest, DestructionReleasesEveryGrab) {
    store(GlobalAction::ReadLast, nullptr, true);
    make();
    // ShowHide is on by default and ReadLast was turned on above.
    ASSERT_EQ(desktop.held.size(), 2u);
    hotkeys.reset();
    EXPECT_TRUE(desktop.held.empty());
}

TEST_F(GlobalHotkeysTest, WithoutSystemKeysNothingIsGrabbedButChangesAreKept) {
    // A factory that returns null means the system offers no global keys. Actions that are on are
    // then not marked as failed, since no combination was refused.
    hotkeys = std::make_unique<GlobalHotkeys>(
        nullptr, [](GlobalAction) {}, [](KeyGrabber::Pressed) { return std::unique_ptr<KeyGrabber>(); });
    EXPECT_FALSE(hotkeys->grabbing());
    EXPECT_FALSE(hotkeys->stateOf(GlobalAction::ShowHide).failed);
    EXPECT_TRUE(hotkeys->rebind(GlobalAction::PlayPause, true, {kGlobalAll3, 'P'}));
    EXPECT_EQ(stored(GlobalAction::PlayPause, "On"), "1");
    EXPECT_FALSE(hotkeys->stateOf(GlobalAction::PlayPause).failed);
}

// Run with DISPLAY empty by its own CTest entry: the real constructor finds no system-wide keys.
TEST(GlobalHotkeysWithoutDisplay, NothingIsGrabbedAndSettingsStillWork) {
    const char* display = std::getenv("DISPLAY");
    // Unset and empty both count as no display.
    if (display && *display)
        GTEST_SKIP() << "runs where DISPLAY is empty";
    wxInitializer init;
    sonvela::test::TempDir dir;
    delete wxConfigBase::Set(
        new wxFileConfig("T", "T", (dir.path() / "test.conf").string(), "", wxCONFIG_USE_LOCAL_FILE));
    {
        EXPECT_FALSE(GlobalHotkeys::supported());
        // The inner block destroys this object before the configuration it saves to is deleted.
        GlobalHotkeys hotkeys(nullptr, [](GlobalAction) {});
        EXPECT_FALSE(hotkeys.grabbing());
        EXPECT_TRUE(hotkeys.stateOf(GlobalAction::ShowHide).on);
        EXPECT_FALSE(hotkeys.stateOf(GlobalAction::ShowHide).failed);
        EXPECT_TRUE(hotkeys.rebind(GlobalAction::ReadLast, true, {kGlobalAll3, 'L'}));
        EXPECT_EQ(wxConfigBase::Get()->Read("/Hotkeys/ReadLast/On", "<absent>"), "1");
    }
    delete wxConfigBase::Set(nullptr);
}

// While a window of the program is in front the grabs are let go, so that a press never moves the
// keyboard focus away from the window (a screen reader then reads the whole window again); the
// program's own key handling takes the combinations, and the grabs come back once it is behind.
TEST_F(GlobalHotkeysTest, InFrontTheProgramTakesTheKeysItselfAndHoldsNoGrab) {
    store(GlobalAction::ReadLast, nullptr, true);
    auto& keys = make();
    const auto all = [&] { return desktop.held.size(); };
    ASSERT_EQ(all(), 2u);
    // False tells the caller to leave the key alone; otherwise one press could run the action
    // twice.
    EXPECT_FALSE(keys.takeKey(kGlobalAll3, 'L')) << "behind, the grab takes the key";

    keys.setInFront(true);
    EXPECT_EQ(all(), 0u);
    const struct {
        int modifiers;
        int key;
        bool taken;
    } presses[] = {
        {kGlobalAll3, 'L', true},                 // Read the last announcement
        {kGlobalAll3, 'R', true},                 // Show or hide
        {kGlobalAll3, 'P', false},                // Play or pause: off
        {kHotkeyCtrl | kHotkeyShift, 'L', false}, // another combination
    };
    for (const auto& press : presses)
        EXPECT_EQ(keys.takeKey(press.modifiers, press.key), press.taken) << press.key;
    EXPECT_EQ(actions, (std::vector<GlobalAction>{GlobalAction::ReadLast, GlobalAction::ShowHide}));

    // A change made in front asks the desktop whether it gives the combination, and holds nothing.
    EXPECT_TRUE(keys.rebind(GlobalAction::PlayPause, true, HotkeyBinding{kGlobalAll3, 'P'}));
    EXPECT_EQ(all(), 0u);
    desktop.takenElsewhere.insert({kGlobalAll3, 0x6e}); // ctrl+alt+shift+n, someone else's
    EXPECT_FALSE(keys.rebind(GlobalAction::Next, true, HotkeyBinding{kGlobalAll3, 'N'}));
    // The refused change left Next with its old state, so N is not taken in front either.
    EXPECT_FALSE(keys.takeKey(kGlobalAll3, 'N'));

    keys.setInFront(false);
    // ShowHide and ReadLast come back, joined by PlayPause, which was turned on while in front.
    EXPECT_EQ(all(), 3u);
    EXPECT_FALSE(keys.takeKey(kGlobalAll3, 'L'));
    // ShowHide was the last action recorded so far, so finding ReadLast at the end proves that
    // this press arrived.
    desktop.pressed(0xB007);
    EXPECT_EQ(actions.back(), GlobalAction::ReadLast);
}

} // namespace
