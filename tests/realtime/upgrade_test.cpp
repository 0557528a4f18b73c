// The client against upgrades that are refused, cut or never answered: each failed attempt is
// followed by the next after the back-off, and disconnect never waits on the one in flight.
#include "client_fixture.h"
#include "upgrade_gate.h"

namespace sonvela::realtime::testing {

using namespace std::chrono_literals;

TEST_F(ClientFixture, RefusedAndCutUpgradesFollowTheBackoff) {
    using Answer = UpgradeGate::Answer;
    UpgradeGate gate(port, {Answer::Decline503, Answer::Reset});
    makeClient({"a"}, gate.url());
    client->connect();
    ASSERT_TRUE(until([&] { return countLog("realtime: couldn't connect 1006") == 1; }, 5s));
    EXPECT_EQ(client->state(), ConnectionState::Connecting);
    clock.advance(500ms);
    ASSERT_TRUE(until([&] { return countLog("realtime: couldn't connect 1006") == 2; }, 5s));
    EXPECT_EQ(gate.attempts(), 2u);
    clock.advance(999ms); // the second delay is 1000 ms
    settle();
    EXPECT_EQ(gate.attempts(), 2u);
    clock.advance(1ms);
    ASSERT_TRUE(until([&] { return confirmedCount("a", true) == 1; }, 5s));
    EXPECT_EQ(gate.attempts(), 3u);
}

TEST_F(ClientFixture, DisconnectDuringFailingAttemptsReturnsAtOnce) {
    using Answer = UpgradeGate::Answer;
    UpgradeGate gate(port, {Answer::Decline503, Answer::Hang});
    makeClient({"a"}, gate.url());
    client->connect();
    ASSERT_TRUE(until([&] { return countLog("realtime: couldn't connect 1006") == 1; }, 5s));
    clock.advance(500ms);
    ASSERT_TRUE(server.waitUntil([&] { return gate.attempts() == 2; }, 5s)); // never answered

    const auto before = std::chrono::steady_clock::now();
    client->disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
    EXPECT_EQ(client->state(), ConnectionState::Disconnected);

    // The worker lets the hung attempt go quickly, so signing in again connects at once.
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("a", true) == 1; }, 5s));
    EXPECT_EQ(gate.attempts(), 3u);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(recovered.empty());
}

} // namespace sonvela::realtime::testing
