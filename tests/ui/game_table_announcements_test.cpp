// The table's speech with a manual flush timer and a switchable "watched" answer.
#include "ui/games/game_table_announcements.h"

#include "ui/manual_view_timer.h"

#include <wx/event.h>

#include <gtest/gtest.h>

namespace sonvela::ui {
namespace {

using namespace std::chrono_literals;

// Replaces the clock, the member's attention and the voice around TableAnnouncements. announce
// starts a manual timer, expire plays the moment it runs out, and what is then said lands in
// spoken. A test flips watched and calls tick to let speech notice the change. speech is declared
// last because its callbacks use the other fields: it is built after them and destroyed before
// them.
struct AnnouncementsFixture : ::testing::Test {
    AnnouncementsFixture()
        : speech(owner, {feedtest::manualTimers(timers), [this] { return watched; },
                         [this](const std::string& s) { spoken.push_back(s); }}) {}
    feedtest::ManualTimer& timer() { return *timers.at(0); }

    wxEvtHandler owner;
    std::vector<feedtest::ManualTimer*> timers;
    bool watched = true;
    std::vector<std::string> spoken;
    TableAnnouncements speech;
};

TEST_F(AnnouncementsFixture, ABurstIsSpokenOnceJoinedWithSpaces) {
    speech.announce("Ana plays the 5 of hearts.");
    // The empty sentence leaves no trace, not even a second space in the joined text.
    speech.announce("");
    speech.announce("Your turn.");
    EXPECT_TRUE(timer().isRunning);
    EXPECT_EQ(timer().last, 300ms);
    speech.announce("Choose a card.");
    EXPECT_TRUE(spoken.empty());
    timer().expire();
    EXPECT_EQ(spoken, std::vector<std::string>{"Ana plays the 5 of hearts. Your turn. Choose a card."});
    timer().expire(); // nothing pending: nothing said
    EXPECT_EQ(spoken.size(), 1u);
}

TEST_F(AnnouncementsFixture, HeldWhileNotWatchedAndReadInShortOnReturn) {
    speech.tick();
    watched = false;
    speech.tick();
    for (int i = 1; i <= 7; ++i) {
        speech.announce("Move " + std::to_string(i) + ".");
        // The timer runs out after each sentence, so it is the unwatched state and not a pending
        // flush that keeps spoken empty.
        timer().expire();
    }
    EXPECT_TRUE(spoken.empty());
    EXPECT_EQ(speech.held().size(), 7u);

    watched = true;
    // The first tick that sees the member back empties held into the next flush; the words are
    // spoken when the timer runs out.
    speech.tick();
    EXPECT_TRUE(speech.held().empty());
    timer().expire();
    ASSERT_EQ(spoken.size(), 1u);
    // More than six become a summary and the last two.
    EXPECT_NE(spoken[0].find("Move 6. Move 7."), std::string::npos) << spoken[0];
    EXPECT_EQ(spoken[0].find("Move 1."), std::string::npos) << spoken[0];

    speech.tick(); // staying watched reads nothing again
    EXPECT_FALSE(timer().isRunning);
}

TEST_F(AnnouncementsFixture, UpToSixHeldSentencesAreReadAsTheyAre) {
    watched = false;
    speech.tick();
    for (int i = 1; i <= 3; ++i) {
        speech.announce("Move " + std::to_string(i) + ".");
        timer().expire();
    }
    watched = true;
    speech.tick();
    timer().expire();
    EXPECT_EQ(spoken, std::vector<std::string>{"Move 1. Move 2. Move 3."});
}

} // namespace
} // namespace sonvela::ui
