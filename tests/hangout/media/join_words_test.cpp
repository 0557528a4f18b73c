// The owner joining the hangout again and again, over the real library and the local service: each
// join names the microphone's state once, whichever of the service's answers, its live word of the
// stage and the room's connect come first. Four joins here; SONVELA_MEDIA_JOIN_ROUNDS asks for more
// (50 for the figure of the report).
//
// Skipped, saying why, where the media tests can't run (media_room.h).

#include "media_room.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sonvela::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kWordsRoom = "hg-book-club";
constexpr const char* kOwnerWords = "say You moved to the stage. Your microphone is muted: Control Shift M to talk.";

int joinRounds() {
    const char* asked = std::getenv("SONVELA_MEDIA_JOIN_ROUNDS");
    const int rounds = asked ? std::atoi(asked) : 0;
    return rounds > 0 ? rounds : 4;
}

class JoinWords : public MediaRoom {
protected:
    JoinWords() : MediaRoom(false) {}
};

TEST_F(JoinWords, EveryJoinOfTheOwnerNamesTheMicrophoneOnce) {
    auto* owner = start(river, "river");
    ASSERT_TRUE(owner);
    const int rounds = joinRounds();
    int said = 0;
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE("join " + std::to_string(round));
        owner->send(std::string("join ") + kWordsRoom + " Book club");
        ASSERT_TRUE(owner->waitState([](const MemberState& s) { return s.state == "connected" && s.publishing; }, 60s))
            << failure(*owner);
        EXPECT_TRUE(owner->waitLineTimes(kOwnerWords, round)) << failure(*owner);
        EXPECT_TRUE(owner->state().muted) << "a join opens the microphone muted";
        owner->send("leave");
        ASSERT_TRUE(owner->waitState([](const MemberState& s) { return s.state == "idle"; }, 60s))
            << failure(*owner);
        const auto lines = owner->lines();
        said = static_cast<int>(std::count(lines.begin(), lines.end(), std::string(kOwnerWords)));
        EXPECT_EQ(said, round) << "the words of each join, once each";
    }
    std::printf("%d joins of the owner; the microphone's words said %d times\n", rounds, said);
}

} // namespace
} // namespace sonvela::test
