/*
 * Drives HangoutCommands against three fakes: the session, the hangout screens and the main
 * window. A test sets the fakes' state, runs a command by its id or calls one of the confirm
 * methods, then reads back what the fakes recorded. Questions get a preset answer, so declining
 * and confirming are two runs of the same command. Work that must follow a tab switch is posted to
 * the window and happens only on runPosted(), and several tests check the state on both sides of
 * that call.
 */
#include "app/commands/hangout_commands.h"
#include "app/commands/hangout_controls.h"
#include "context/command_ids.h"
#include "fake_hangout.h"
#include "fake_window_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace sonvela::app {
namespace {

using test::FakeHangout;
using test::FakeWindowPort;

// The hangout's page, with its room, mixer and game table reduced to flags. The flags change as
// the page is driven, so a second press of a toggling command sees the result of the first.
class FakeScreen final : public HangoutScreen {
public:
    // The caller gets a weak pointer only. Resetting aliveFlag makes it expire while this object
    // still stands, so a test can simulate a destroyed page and still read its counters.
    std::weak_ptr<const bool> alive() const override { return aliveFlag; }
    bool mixerShown() const override { return mixer; }
    void toggleMixer(bool show, bool focus) override {
        mixer = show;
        mixerCalls.push_back({show, focus});
    }
    bool hasTable() const override { return table; }
    bool tableShown() const override { return onTable; }
    void showTable() override {
        // Counted even when there is no table, so being asked to show it and the table being in
        // front can be told apart.
        ++tableShows;
        if (table)
            onTable = true;
    }
    void focusRoom() override {
        ++roomFocuses;
        // Room and table exclude each other: focusing the room makes tableShown() false, which the
        // table command reads on its next press.
        onTable = false;
    }
    void startGame() override { ++games; }

    std::shared_ptr<const bool> aliveFlag = std::make_shared<const bool>(true);
    bool mixer = false;
    bool table = false;
    bool onTable = false;
    std::vector<std::pair<bool, bool>> mixerCalls;
    int tableShows = 0, roomFocuses = 0, games = 0;
};

// Answers for the window that hosts the hangout page: whether the page exists, whether another
// page covers it, and what the member replies to a question.
class FakeScreens final : public HangoutWindow {
public:
    // Null until a test emplaces the screen. The pointer leads into the optional, so it is good
    // only while the optional keeps that value.
    HangoutScreen* hangoutScreen() override { return screen ? &*screen : nullptr; }
    bool hangoutScreenOnTop() const override { return onTop; }
    bool startHangoutOnList() override {
        ++listStarts;
        return true;
    }
    void rebuildHangoutsTab() override { ++rebuilds; }
    void editHangout() override { ++edits; }
    bool ask(const HangoutQuestion& question) override {
        // The question is kept whole so tests can check its wording; the reply is whatever
        // `answer` holds, which is a refusal unless the test changes it.
        questions.push_back(question);
        return answer;
    }

    std::optional<FakeScreen> screen;
    bool onTop = true;
    bool answer = false;
    std::vector<HangoutQuestion> questions;
    int listStarts = 0, rebuilds = 0, edits = 0;
};

class HangoutCommandsTest : public ::testing::Test {
protected:
    // Puts the session into state 2, in which leaving is allowed. The rank is left alone, so a
    // test that depends on the role sets it as well.
    void joined(const std::string& id = "h1", const std::string& title = "Morning chat") {
        hangout.stateValue = 2;
        hangout.id = id;
        hangout.titleText = title;
    }

    FakeHangout hangout;
    FakeScreens screens;
    FakeWindowPort window;
    // Declared after the three fakes it is built from, so they are constructed before it and
    // destroyed after it.
    HangoutCommands commands{hangout, screens, window};
};

TEST_F(HangoutCommandsTest, CommandsThatNeedAHangoutRefuseOutsideOne) {
    // With a page present, a command that skipped the session check would reach it and show up in
    // the mixer calls or the game count below.
    screens.screen.emplace();
    for (int id : {cmd::kMute, cmd::kRaiseHand, cmd::kWhoIsSpeaking, cmd::kShowMixer, cmd::kSendExtraSources,
                   cmd::kStartGame, cmd::kGameTable, cmd::kLeaveHangout}) {
        // Cleared for each id, so the comparison demands exactly one message per command rather
        // than one somewhere in the run.
        window.spoken.clear();
        commands.run(id);
        EXPECT_EQ(window.spoken, std::vector<std::string>{"You're not in a hangout"}) << id;
    }
    EXPECT_TRUE(hangout.mutes.empty());
    EXPECT_TRUE(hangout.hands.empty());
    EXPECT_TRUE(hangout.extrasSet.empty());
    EXPECT_TRUE(screens.screen->mixerCalls.empty());
    EXPECT_EQ(screens.screen->games, 0);
    EXPECT_EQ(hangout.leaves, 0);
    EXPECT_TRUE(screens.questions.empty());
    EXPECT_TRUE(window.selected.empty());
}

TEST_F(HangoutCommandsTest, MuteHandExtrasAndSpeakingActOnTheSession) {
    joined();
    // Mute and extras both start on, so each command has to send the opposite, false.
    hangout.muted = true;
    hangout.extras = true;
    commands.run(cmd::kMute);
    commands.run(cmd::kSendExtraSources);
    commands.run(cmd::kRaiseHand);
    commands.run(cmd::kWhoIsSpeaking);
    EXPECT_EQ(hangout.mutes, std::vector<bool>{false});
    EXPECT_EQ(hangout.extrasSet, std::vector<bool>{false});
    EXPECT_EQ(hangout.hands, std::vector<bool>{true});
    EXPECT_EQ(window.spoken, std::vector<std::string>{"Ana is speaking"});

    // On the stage a hand means nothing: nothing is sent.
    hangout.stage = true;
    window.spoken.clear();
    commands.run(cmd::kRaiseHand);
    // The single entry is the hand raised earlier in this test; the press on the stage added none.
    EXPECT_EQ(hangout.hands.size(), 1u);
    EXPECT_EQ(window.spoken, std::vector<std::string>{"You're on the stage"});
}

// A step is 0.1 and the result is held between 0 and 1: from 0.05 a step down would give -0.05 and
// becomes 0. At the upper limit the volume stays at 1.0, yet the command still saves once and
// speaks the percentage.
TEST_F(HangoutCommandsTest, VolumeStepsClampAndAreSavedInAndOutOfAHangout) {
    struct Case {
        float start;
        int id;
        float volume;
        const char* text;
    };
    const Case cases[] = {
        {1.0f, cmd::kHangoutVolumeUp, 1.0f, "Hangout volume 100%"},
        {0.05f, cmd::kHangoutVolumeDown, 0.0f, "Hangout volume 0%"},
        {0.8f, cmd::kHangoutVolumeDown, 0.7f, "Hangout volume 70%"},
        {0.0f, cmd::kHangoutVolumeUp, 0.1f, "Hangout volume 10%"},
    };
    for (const auto& c : cases) {
        hangout.vol = c.start;
        // Volume and spatial audio are saved together, so a volume step has to carry the current
        // spatial choice along; starting from true would reveal a reset.
        hangout.spatial = true;
        hangout.saves = 0;
        window.spoken.clear();
        commands.run(c.id);
        // Tenths have no exact binary form, so 0.8 less 0.1 is compared with a tolerance.
        EXPECT_NEAR(hangout.vol, c.volume, 1e-5) << c.text;
        EXPECT_TRUE(hangout.spatial) << "the other choice stays";
        EXPECT_EQ(hangout.saves, 1) << c.text;
        EXPECT_EQ(window.spoken, std::vector<std::string>{c.text});
    }
}

TEST_F(HangoutCommandsTest, SpatialAudioFlipsAndSaysSoWithoutAHangout) {
    hangout.vol = 0.6f;
    commands.run(cmd::kSpatialAudio);
    EXPECT_TRUE(hangout.spatial);
    // The check mark is optional; value_or turns a missing one into a failed expectation instead
    // of an exception.
    EXPECT_TRUE(commands.state(cmd::kSpatialAudio).checked.value_or(false));
    commands.run(cmd::kSpatialAudio);
    EXPECT_FALSE(hangout.spatial);
    EXPECT_FLOAT_EQ(hangout.vol, 0.6f);
    // One save for each flip, while the volume stays at the 0.6 set at the start.
    EXPECT_EQ(hangout.saves, 2);
    EXPECT_EQ(window.spoken,
              (std::vector<std::string>{
                  "Spatial audio on. Each speaker has their own place around you. Headphones recommended.",
                  "Spatial audio off"}));
}

// Leaving follows the state alone: off in 0, on in 2 and 3 whatever the rank. Ending also needs
// the rank: in state 2 rank 1 is not enough, in state 3 rank 2 is, and in state 0 rank 2 doesn't
// help.
TEST_F(HangoutCommandsTest, ItemStatesFollowTheSessionAndRole) {
    struct Case {
        int state;
        int rank;
        bool leave;
        bool end;
    };
    for (const auto c : {Case{0, 2, false, false}, Case{2, 0, true, false}, Case{2, 1, true, false},
                         Case{3, 2, true, true}}) {
        hangout.stateValue = c.state;
        hangout.rank = c.rank;
        EXPECT_EQ(commands.state(cmd::kLeaveHangout).enabled, c.leave) << c.state << "/" << c.rank;
        EXPECT_EQ(commands.state(cmd::kEndHangout).enabled, c.end) << c.state << "/" << c.rank;
    }
    hangout.extras = true;
    EXPECT_EQ(commands.state(cmd::kSendExtraSources).checked, true);
    // No screen has been emplaced yet, so hangoutScreen() is null here; the item must then read as
    // unchecked, not as having no check mark.
    EXPECT_EQ(commands.state(cmd::kShowMixer).checked, false);
    screens.screen.emplace();
    screens.screen->mixer = true;
    EXPECT_EQ(commands.state(cmd::kShowMixer).checked, true);
    commands.run(cmd::kAudioSettings);
    EXPECT_EQ(window.settingsPages, std::vector<std::optional<int>>{3}) << "the Hangouts page";
    EXPECT_TRUE(commands.handles(cmd::kEditHangout)) << "the hangout form is there";
}

TEST_F(HangoutCommandsTest, EndAsksOnlyOwnersAndAdminsAndEndsOnConfirmation) {
    joined();
    // One rank below what ending needs. The command checks this itself, before asking, and doesn't
    // rely on the menu item being disabled.
    hangout.rank = 1;
    commands.run(cmd::kEndHangout);
    EXPECT_TRUE(screens.questions.empty());
    EXPECT_TRUE(window.spoken.empty()) << "refused without a word";

    hangout.rank = 2;
    commands.run(cmd::kEndHangout);
    ASSERT_EQ(screens.questions.size(), 1u);
    const auto& q = screens.questions[0];
    EXPECT_EQ(q.title, "End Hangout");
    EXPECT_EQ(q.message,
              "Are you sure you want to end the hangout for everyone? This action cannot be undone.");
    EXPECT_EQ(q.confirm, "End Hangout");
    EXPECT_EQ(q.cancel, "Keep Hangout");
    EXPECT_TRUE(q.warning);
    // The preset answer is still false, so the question was asked and declined; only the second
    // run, with true, ends the hangout.
    EXPECT_EQ(hangout.ends, 0);

    screens.answer = true;
    commands.run(cmd::kEndHangout);
    EXPECT_EQ(hangout.ends, 1);
}

TEST_F(HangoutCommandsTest, LeaveAsksWithTheHangoutsTitle) {
    // The title holds an ampersand, which toolkits often treat as a mnemonic mark; it has to reach
    // the question single and unchanged.
    joined("h1", "Jazz & tea");
    commands.run(cmd::kLeaveHangout);
    ASSERT_EQ(screens.questions.size(), 1u);
    EXPECT_EQ(screens.questions[0].title, "Leave Jazz & tea?");
    EXPECT_EQ(screens.questions[0].message, "You can come back while it's live.");
    EXPECT_EQ(screens.questions[0].confirm, "Leave");
    EXPECT_EQ(screens.questions[0].cancel, "Cancel");
    EXPECT_FALSE(screens.questions[0].warning);
    EXPECT_EQ(hangout.leaves, 0);
    screens.answer = true;
    commands.run(cmd::kLeaveHangout);
    EXPECT_EQ(hangout.leaves, 1);
}

TEST_F(HangoutCommandsTest, ExitingAsksFirstOnlyInAHangout) {
    // True lets the exit go on. Outside a hangout that answer comes without a question.
    EXPECT_TRUE(commands.confirmExit()) << "nothing to leave";
    EXPECT_TRUE(screens.questions.empty());

    joined("h1", "Book club");
    screens.answer = false;
    EXPECT_FALSE(commands.confirmExit());
    ASSERT_EQ(screens.questions.size(), 1u);
    EXPECT_EQ(screens.questions[0].title, "Leave Book club?");
    EXPECT_EQ(screens.questions[0].message,
              "Exiting Sonvela leaves the hangout. You can come back while it's live.");
    EXPECT_EQ(screens.questions[0].confirm, "Leave and exit");
    EXPECT_EQ(screens.questions[0].cancel, "Cancel");
    screens.answer = true;
    EXPECT_TRUE(commands.confirmExit());
    EXPECT_EQ(hangout.leaves, 0) << "the exit itself takes the member out";
}

// After a confirmed leave from the Hangouts tab the focus goes to the list that replaces the room,
// not to the room's control the question would give it back to; from another tab it stays there.
TEST_F(HangoutCommandsTest, AConfirmedLeaveFocusesTheHangoutsList) {
    joined();
    screens.answer = true;
    window.current = Tab::Hangouts;
    commands.run(cmd::kLeaveHangout);
    EXPECT_EQ(hangout.leaves, 1);
    EXPECT_TRUE(window.selected.empty()) << "not before the question has gone";
    // The tab is selected in a posted step, so the selection comes after the question has closed
    // and handed the focus back.
    window.runPosted();
    EXPECT_EQ(window.selected, std::vector<Tab>{Tab::Hangouts});

    window.selected.clear();
    // The same command again from another tab: the leave is counted, but even after the posted
    // steps have run no tab has been selected.
    window.current = Tab::Messages;
    commands.run(cmd::kLeaveHangout);
    EXPECT_EQ(hangout.leaves, 2);
    window.runPosted();
    EXPECT_TRUE(window.selected.empty());
}

// The calls build on each other: h1, joined by the first, is what the second is compared with and
// what the question in the third names. Only a change of id leads to a question, and only an
// actual join rebuilds the tab.
TEST_F(HangoutCommandsTest, SwitchingAsksOnlyForAnotherHangout) {
    // Not in a hangout: joins at once and shows the hangout page.
    commands.confirmSwitchHangout("h1", "Morning chat");
    EXPECT_TRUE(screens.questions.empty());
    EXPECT_EQ(hangout.joins, std::vector<std::string>{"h1"});
    EXPECT_EQ(screens.rebuilds, 1);
    EXPECT_EQ(window.selected, std::vector<Tab>{Tab::Hangouts});

    // The same hangout: only the tab.
    commands.confirmSwitchHangout("h1", "Morning chat");
    EXPECT_TRUE(screens.questions.empty());
    EXPECT_EQ(hangout.joins.size(), 1u);
    // The second call selected the tab once more, without another join.
    EXPECT_EQ(window.selected.size(), 2u);

    // Another one: asked, and Cancel keeps the current hangout.
    commands.confirmSwitchHangout("h2", "Evening chat");
    ASSERT_EQ(screens.questions.size(), 1u);
    EXPECT_EQ(screens.questions[0].title, "Switch hangouts?");
    EXPECT_EQ(screens.questions[0].message, "You're in Morning chat. Joining this hangout will leave it.");
    EXPECT_EQ(screens.questions[0].confirm, "Switch");
    EXPECT_EQ(hangout.joins.size(), 1u);
    EXPECT_EQ(screens.rebuilds, 1);

    screens.answer = true;
    commands.confirmSwitchHangout("h2", "Evening chat");
    EXPECT_EQ(hangout.joins, (std::vector<std::string>{"h1", "h2"}));
    EXPECT_EQ(screens.rebuilds, 2);
}

// The join is tried once and turned down. Rebuilding the tab or moving to it depends on
// acceptance, so the member stays where they were.
TEST_F(HangoutCommandsTest, ARefusedJoinLeavesTheTabAlone) {
    hangout.joinAccepted = false;
    commands.confirmSwitchHangout("h1", "Morning chat");
    EXPECT_EQ(hangout.joins.size(), 1u);
    EXPECT_EQ(screens.rebuilds, 0);
    EXPECT_TRUE(window.selected.empty());
}

TEST_F(HangoutCommandsTest, NewHangoutOnlyOutsideOne) {
    joined();
    commands.run(cmd::kNewHangout);
    EXPECT_EQ(window.spoken, std::vector<std::string>{"Leave this hangout first to start another"});
    EXPECT_EQ(screens.listStarts, 0);
    EXPECT_TRUE(window.selected.empty());

    // Back outside a hangout, the same command goes to the Hangouts tab and starts on the list.
    hangout.stateValue = 0;
    commands.run(cmd::kNewHangout);
    EXPECT_EQ(window.selected, std::vector<Tab>{Tab::Hangouts});
    EXPECT_EQ(screens.listStarts, 1);
}

// While another page covers the hangout, the mixer is toggled at once, with no tab switch and no
// posted step. The focus flag is false because the focus must not move to something hidden, and
// speech tells the member where the mixer is. The second press hides it.
TEST_F(HangoutCommandsTest, MixerUnderACoveringPageIsShownWithoutTheFocusAndHiddenAgain) {
    joined();
    screens.screen.emplace();
    screens.onTop = false;
    commands.run(cmd::kShowMixer);
    EXPECT_EQ(screens.screen->mixerCalls, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_EQ(window.spoken, std::vector<std::string>{"Mixer shown. Go back to the hangout to use it."});
    EXPECT_TRUE(window.selected.empty());

    commands.run(cmd::kShowMixer);
    EXPECT_EQ(screens.screen->mixerCalls.back(), (std::pair<bool, bool>{false, true}));
    EXPECT_FALSE(screens.screen->mixer);
}

// On the uncovered page the work is split: tab and room focus change immediately, taking the
// member off the table, and the mixer with its focus follows in a posted step. Focusing it sooner
// could lose the focus to the tab switch.
TEST_F(HangoutCommandsTest, MixerOnTheHangoutPageLeavesTheTableAndFocusesAfterTheSwitch) {
    joined();
    screens.screen.emplace();
    screens.screen->table = true;
    screens.screen->onTable = true;
    commands.run(cmd::kShowMixer);
    EXPECT_EQ(window.selected, std::vector<Tab>{Tab::Hangouts});
    EXPECT_EQ(screens.screen->roomFocuses, 1);
    EXPECT_TRUE(screens.screen->mixerCalls.empty()) << "waits for the tab switch to settle";
    window.runPosted();
    EXPECT_EQ(screens.screen->mixerCalls, (std::vector<std::pair<bool, bool>>{{true, true}}));
}

// A posted step may outlive the page it is meant for, so it has to check the page's alive pointer
// before touching it.
TEST_F(HangoutCommandsTest, PostedStepsSkipAPageThatWentAway) {
    joined();
    screens.screen.emplace();
    commands.run(cmd::kShowMixer);
    commands.run(cmd::kGameTable);
    ASSERT_EQ(window.posted.size(), 2u);
    // The hangout ended and its page was destroyed before the steps ran.
    FakeScreen& old = *screens.screen;
    // Only the flag goes; the screen stays in its optional, so its counters can still show that
    // neither step touched it.
    old.aliveFlag.reset();
    window.runPosted();
    EXPECT_TRUE(old.mixerCalls.empty());
    EXPECT_EQ(old.tableShows, 0);
}

TEST_F(HangoutCommandsTest, GameTableTogglesBetweenTableAndRoom) {
    joined();
    screens.screen.emplace();
    screens.screen->table = true;

    // Covered by another page: the table is shown underneath and that is said.
    screens.onTop = false;
    // Covered, so the table is shown straight away: the count reaches 1 without runPosted().
    commands.run(cmd::kGameTable);
    EXPECT_EQ(screens.screen->tableShows, 1);
    EXPECT_EQ(window.spoken, std::vector<std::string>{"Game table shown. Go back to the hangout to use it."});

    // On the Hangouts tab with the table shown: back to the room.
    screens.onTop = true;
    window.current = Tab::Hangouts;
    commands.run(cmd::kGameTable);
    EXPECT_EQ(screens.screen->roomFocuses, 1);
    EXPECT_FALSE(screens.screen->onTable);

    // Pressed again: the table, after the switch.
    commands.run(cmd::kGameTable);
    // The previous press put the room in front, so this one chooses the table, but only in a
    // posted step: the count is still 1 here and becomes 2 once the step runs.
    EXPECT_EQ(screens.screen->tableShows, 1);
    window.runPosted();
    EXPECT_EQ(screens.screen->tableShows, 2);
    EXPECT_TRUE(screens.screen->onTable);

    // A hangout without a table says nothing when covered.
    window.spoken.clear();
    // Without a table, tableShown() remains false even after a request to show it, so announcing
    // it would be untrue.
    screens.screen->table = false;
    screens.screen->onTable = false;
    screens.onTop = false;
    commands.run(cmd::kGameTable);
    EXPECT_TRUE(window.spoken.empty());
}

TEST_F(HangoutCommandsTest, StartGameOpensOnTheHangoutPage) {
    joined();
    // In a hangout but with no page, the command stops before selecting the tab, so the member
    // isn't moved for nothing.
    commands.run(cmd::kStartGame);
    EXPECT_TRUE(window.selected.empty()) << "no hangout page: nothing";
    screens.screen.emplace();
    commands.run(cmd::kStartGame);
    EXPECT_EQ(window.selected, std::vector<Tab>{Tab::Hangouts});
    EXPECT_EQ(screens.screen->games, 1);
}

// Rank 1 is enough to edit, unlike ending, and state 1 counts as well as state 2. Each case checks
// the menu state and the command itself together, so the two can't drift apart.
TEST_F(HangoutCommandsTest, EditHangoutIsOnlyForAModeratorInAHangout) {
    struct Case {
        int state;
        bool moderator;
        bool enabled;
    };
    for (const Case c :
         {Case{0, true, false}, Case{2, false, false}, Case{2, true, true}, Case{1, true, true}}) {
        hangout.stateValue = c.state;
        hangout.rank = c.moderator ? 1 : 0;
        screens.edits = 0;
        EXPECT_EQ(commands.state(cmd::kEditHangout).enabled, c.enabled) << c.state << c.moderator;
        commands.run(cmd::kEditHangout);
        EXPECT_EQ(screens.edits, c.enabled ? 1 : 0) << "a stray run refuses silently";
    }
    EXPECT_TRUE(window.spoken.empty());
}

} // namespace
} // namespace sonvela::app
