// Starting games against the local service in-process, with the choice questions answered by the
// test: a solo table against a bot, a conversation's table with its pace, and failures spoken.
#include "ui/games/game_start_dialogs.h"

#include "voxlet_service_fixture.h"

#include <gtest/gtest.h>

namespace sonvela::ui::servicetest {
namespace {

struct Asked {
    std::string caption;
    std::vector<std::string> rows;
    std::size_t selected = 0;
};

// Replaces the choice question with a scripted one, so no dialog waits for a person. Each question
// is recorded in asked, and answers are used up from the front, one per question.
class GameStartGui : public VoxletServiceTest {
protected:
    void SetUp() override {
        VoxletServiceTest::SetUp();
        // The lambda captures this fixture, so the earlier question has to be put back before the
        // fixture goes away.
        previous = setChoiceQuestion([this](wxWindow*, const wxString& caption, const wxString&,
                                            const std::vector<std::string>& rows,
                                            std::size_t selected) -> std::optional<std::size_t> {
            asked.push_back({utf8(caption), rows, selected});
            // Running out of answers counts as cancelling, but the question has already been
            // recorded by then.
            if (answers.empty())
                return std::nullopt;
            // Copied by value, because erasing the first element would leave a reference to it
            // invalid.
            const auto answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    }
    void TearDown() override {
        setChoiceQuestion(previous);
        VoxletServiceTest::TearDown();
    }

    ChoiceQuestion previous;
    std::vector<Asked> asked;
    std::vector<std::optional<std::size_t>> answers;
};

TEST_F(GameStartGui, ASoloTableAgainstABot) {
    const json noughts = {
        {"key", "noughts"}, {"name", "Noughts and crosses"}, {"min_seats", 2}, {"max_seats", 2}};
    // Signed out, the refusal is spoken before the call returns and no question is asked, so
    // nothing is pumped here.
    playAgainstBots(frame, context, noughts, {}, [](const std::string&, const std::string&) {});
    ASSERT_FALSE(announcer.spoken.empty());
    EXPECT_EQ(announcer.spoken.back().text, "Sign in to play. Use File, Sign in.");
    EXPECT_TRUE(asked.empty());

    // A fatal failure inside a helper only leaves that helper; this macro ends the test too.
    ASSERT_NO_FATAL_FAILURE(signIn());
    answers = {0};
    std::string opened, title;
    playAgainstBots(frame, context, noughts, {}, [&](const std::string& id, const std::string& name) {
        opened = id;
        title = name;
    });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Play Noughts and crosses");
    // Two seats at least and at most, less the player's own, leave a single row.
    EXPECT_EQ(asked[0].rows, std::vector<std::string>{"1 bot"});
    // The question and this message both come before the call returns; only the opening of the
    // table has to be pumped for.
    EXPECT_EQ(announcer.spoken.back().text, "Dealing\u2026");
    ASSERT_TRUE(test::pumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(title, "Noughts and crosses");
}

TEST_F(GameStartGui, AConversationTableAsksWhenToPlay) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    // Each answer is a row index counted from 0, first into the games and then into the paces.
    answers = {1, 1}; // noughts and crosses, now together
    std::string started, name;
    startVenueGame(frame, context, games::VenueTable::Place{"", 101}, true, {},
                   [&](const std::string& id, const std::string& game) {
                       started = id;
                       name = game;
                   });
    ASSERT_TRUE(test::pumpUntil([&] { return !started.empty(); }));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].caption, "Start a game");
    // Only the games the service deals are offered.
    EXPECT_EQ(asked[0].rows,
              (std::vector<std::string>{"Crazy Eights, 2 to 6 players", "Noughts and crosses, 2 players",
                                        "Pig, 2 to 4 players", "Ladders and Snakes, 2 to 4 players"}));
    EXPECT_EQ(asked[1].rows, (std::vector<std::string>{"Over days, a turn at a time", "Now, together"}));
    EXPECT_EQ(name, "Noughts and crosses");

    // A game the service cannot seat is refused with its own sentence, interrupting.
    answers = {0};
    // Handed over directly instead of being picked from the offered list, so the request gets as
    // far as the service. The bots question comes first and takes the answer 0.
    const json chess = {{"key", "chess"}, {"name", "Chess"}, {"min_seats", 2}, {"max_seats", 2}};
    playAgainstBots(frame, context, chess, {}, [](auto&, auto&) { FAIL(); });
    ASSERT_TRUE(heard("The local service doesn't play Chess."));
    EXPECT_EQ(announcer.spoken.back().mode, a11y::kInterrupt);

    // Cancelling the choice sends nothing and says nothing.
    const auto spokenBefore = announcer.spoken.size();
    answers = {std::nullopt};
    startVenueGame(frame, context, games::VenueTable::Place{"hg-book-club", 0}, false, {},
                   [](auto&, auto&) { FAIL(); });
    // Four questions by now: two for the conversation's table, one for chess and this one.
    ASSERT_TRUE(test::pumpUntil([&] { return asked.size() == 4; }));
    // Lets events still waiting run first, so a late message would be counted below.
    test::pumpPending();
    EXPECT_EQ(announcer.spoken.size(), spokenBefore);
}

TEST_F(GameStartGui, RulesOfAnUnknownGameAreNotFound) {
    ASSERT_NO_FATAL_FAILURE(signIn());
    showGameRules(frame, context, "go", {});
    ASSERT_TRUE(test::pumpUntil([&] {
        // The empty check guards back(). rfind from position 0 matches only at the start, so the
        // reason after the colon is left open.
        return !announcer.spoken.empty() &&
               announcer.spoken.back().text.rfind("How to play didn't load: ", 0) == 0;
    }));
}

} // namespace
} // namespace sonvela::ui::servicetest
