// The venue table over fake requests and a fake realtime side with a manual clock: one request
// at a time with one follow-up, no polling while connected, the ended table kept finished, and
// the events and reconnections that refresh it.
#include "game_fakes.h"
#include "games/venue_table.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::games::testing {

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

json tables(std::vector<std::pair<std::string, std::string>> entries) {
    json list = json::array();
    for (const auto& [id, status] : entries)
        list.push_back({{"public_id", id}, {"status", status}});
    return json{{"tables", list}};
}

// The state of table t1 with the member's seat having the turn or the other seat having it.
json stateWithTurn(bool mine) {
    return json{
        {"table", {{"public_id", "t1"}, {"status", "active"}}},
        {"seq", 4},
        {"view",
         {{"seats", json::array({{{"seat", 0}, {"name", "River Okafor"}, {"is_you", true}, {"is_turn", mine}},
                                 {{"seat", 1}, {"name", "Mina Castellanos"}, {"is_turn", !mine}}})}}}};
}

class VenueTableTest : public ::testing::Test {
protected:
    void make(VenueTable::Place place) {
        venue = std::make_unique<VenueTable>(requests, live, std::move(place), clock);
        connection = venue->changed.connect([this] { ++told; });
    }
    void SetUp() override { make({"h1", 0}); }

    test::LogCapture log;
    test::ManualClock clock;
    FakeRequests requests;
    FakeLive live;
    std::unique_ptr<VenueTable> venue;
    Connection connection;
    int told = 0;
};

} // namespace

TEST_F(VenueTableTest, RefreshesWhileOutstandingSendOneRequestAndOneFollowUp) {
    venue->start();
    venue->refresh();
    venue->refresh();
    ASSERT_EQ(requests.calls.size(), 1u);
    EXPECT_EQ(requests.calls[0].request.path, "/games/tables");
    EXPECT_EQ(requests.calls[0].request.query,
              (std::vector<std::pair<std::string, std::string>>{{"hangout_id", "h1"}}));
    // A failed reply still sends the queued follow-up.
    requests.fail(0, 0, "network");
    EXPECT_EQ(requests.calls.size(), 2u);
    EXPECT_EQ(told, 0);
    requests.answerData(1, tables({{"t1", "lobby"}, {"t2", "active"}}));
    EXPECT_EQ(requests.calls.size(), 2u);
    ASSERT_TRUE(venue->table());
    EXPECT_EQ(venue->table()->publicId, "t1");
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(log.contains("game: table here is t1 (lobby)"));
}

TEST_F(VenueTableTest, PollsOnlyWhileTheConnectionIsDown) {
    venue->start();
    requests.answerData(0, tables({}));
    live.connection = realtime::ConnectionState::Connected;
    clock.advance(60s);
    venue->poll();
    EXPECT_EQ(requests.calls.size(), 1u);

    live.connection = realtime::ConnectionState::Connecting;
    venue->poll();
    ASSERT_EQ(requests.calls.size(), 2u);
    venue->poll();
    EXPECT_EQ(requests.calls.size(), 2u); // outstanding
    requests.answerData(1, tables({}));
    clock.advance(4900ms);
    venue->poll();
    EXPECT_EQ(requests.calls.size(), 2u);
    clock.advance(100ms);
    live.connection = realtime::ConnectionState::Disconnected;
    venue->poll();
    EXPECT_EQ(requests.calls.size(), 3u);
}

TEST_F(VenueTableTest, RepliesAreReportedWhenTheyChangeAndOnceOrTwiceAtFirst) {
    venue->start();
    requests.answerData(0, tables({{"t1", "lobby"}}));
    EXPECT_EQ(told, 1);
    for (int i = 1; i <= 3; ++i) {
        venue->refresh();
        requests.answerData(i, tables({{"t1", "lobby"}}));
    }
    EXPECT_EQ(told, 2); // the second identical reply is told, later ones are not
    venue->refresh();
    requests.answerData(4, json{{"tables", json::array()}});
    EXPECT_FALSE(venue->table());
    EXPECT_EQ(told, 3);
    EXPECT_TRUE(log.contains("game: table here is none ()"));
}

TEST_F(VenueTableTest, MarkEndedThenActiveStaysFinished) {
    venue->start();
    requests.answerData(0, tables({{"t1", "active"}}));
    requests.answerData(1, stateWithTurn(false)); // a table in play: whose turn it is
    venue->refresh();
    requests.answerData(2, tables({{"t1", "active"}}));
    const int before = told;
    venue->markEnded("t1");
    EXPECT_EQ(venue->table()->status, "finished");
    EXPECT_EQ(told, before + 1);
    venue->refresh();
    requests.answerData(3, tables({{"t1", "active"}}));
    EXPECT_EQ(venue->table()->status, "finished");
    EXPECT_EQ(told, before + 1); // unchanged
    venue->refresh();
    requests.answerData(4, tables({{"t1", "cancelled"}}));
    EXPECT_EQ(venue->table()->status, "cancelled");
    EXPECT_EQ(told, before + 2);

    // Ending another table changes nothing now; it shows as finished when it is listed first.
    venue->markEnded("t9");
    EXPECT_EQ(told, before + 2);
    venue->refresh();
    requests.answerData(5, tables({{"t9", "lobby"}}));
    EXPECT_EQ(venue->table()->status, "finished");
}

TEST_F(VenueTableTest, TurnAndTableEvents) {
    venue->start();
    requests.answerData(0, tables({{"t1", "active"}}));
    ASSERT_EQ(requests.calls.size(), 2u);
    requests.answerData(1, stateWithTurn(false));
    EXPECT_FALSE(venue->yourTurn());
    const int before = told;
    live.event("game.turn", {{"table_id", "t2"}});
    EXPECT_FALSE(venue->yourTurn());
    live.event("game.turn", {{"table_id", "t1"}});
    live.event("game.turn", {{"table_id", "t1"}});
    EXPECT_TRUE(venue->yourTurn());
    EXPECT_EQ(told, before + 2);
    EXPECT_EQ(requests.calls.size(), 2u);

    live.event("game.table", {{"venue", {{"hangout_id", "other"}}}, {"table_id", "t5"}});
    EXPECT_EQ(requests.calls.size(), 2u);
    live.event("game.table", {{"venue", {{"hangout_id", "h1"}}}, {"table_id", "t5"}});
    ASSERT_EQ(requests.calls.size(), 3u);
    // The list says nothing of turns: an unchanged table keeps the mark, and the table's own state is
    // read to learn whether the turn is still the member's.
    requests.answerData(2, tables({{"t1", "active"}}));
    EXPECT_TRUE(venue->yourTurn());
    ASSERT_EQ(requests.calls.size(), 4u);
    EXPECT_EQ(requests.calls[3].request.path, "/games/tables/t1");
    requests.answerData(3, stateWithTurn(true));
    EXPECT_TRUE(venue->yourTurn()) << "still the member's turn, as after the other side's move";
    EXPECT_EQ(told, before + 2);

    // Once the member has moved, the state says so and the mark goes.
    venue->refresh();
    requests.answerData(4, tables({{"t1", "active"}}));
    ASSERT_EQ(requests.calls.size(), 6u);
    requests.answerData(5, stateWithTurn(false));
    EXPECT_FALSE(venue->yourTurn());
    EXPECT_EQ(told, before + 3);

    // A turn that comes while the state is read is newer than that state.
    live.event("game.turn", {{"table_id", "t1"}});
    venue->refresh();
    requests.answerData(6, tables({{"t1", "active"}}));
    ASSERT_EQ(requests.calls.size(), 8u);
    live.event("game.turn", {{"table_id", "t1"}});
    requests.answerData(7, stateWithTurn(false));
    EXPECT_TRUE(venue->yourTurn());

    // An ended table ends the mark without asking.
    venue->refresh();
    requests.answerData(8, tables({{"t1", "finished"}}));
    EXPECT_FALSE(venue->yourTurn());
    EXPECT_EQ(requests.calls.size(), 9u);
    live.recoverySignal.emit(false);
    EXPECT_EQ(requests.calls.size(), 10u);
}

// A page opened after the other side moved, or a table begun while the venue was watched, learns
// the turn from the table's state: no "game.turn" comes for a move made before.
TEST_F(VenueTableTest, TheTurnComesFromTheStateOfATableInPlay) {
    const struct {
        const char* name;
        std::vector<json> replies; ///< in the order asked for
        bool mine;
    } cases[] = {
        {"opened after the other side moved", {tables({{"t1", "active"}}), stateWithTurn(true)}, true},
        {"opened on the other side's turn", {tables({{"t1", "active"}}), stateWithTurn(false)}, false},
        {"begun while watched",
         {tables({{"t1", "lobby"}}), tables({{"t1", "active"}}), stateWithTurn(true)},
         true},
        {"not begun", {tables({{"t1", "lobby"}})}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({"h1", 0});
        requests.calls.clear();
        told = 0;
        venue->start();
        for (std::size_t i = 0; i < c.replies.size(); ++i) {
            if (i == requests.calls.size())
                venue->refresh(); // the table changed: a "game.table" came
            ASSERT_LT(i, requests.calls.size());
            requests.answerData(i, c.replies[i]);
        }
        EXPECT_EQ(requests.calls.size(), c.replies.size()) << "no more is asked";
        EXPECT_EQ(venue->yourTurn(), c.mine);
        if (c.mine) {
            EXPECT_GE(told, 2) << "the turn is told, after the table";
        }
    }
}

TEST_F(VenueTableTest, ConversationVenuesMatchOnlyIntegerIds) {
    make({"", 42});
    venue->start();
    EXPECT_EQ(requests.calls[0].request.query,
              (std::vector<std::pair<std::string, std::string>>{{"conversation_id", "42"}}));
    requests.answerData(0, tables({}));
    live.event("game.table", {{"venue", {{"conversation_id", 42.0}}}});
    live.event("game.table", {{"venue", {{"conversation_id", "42"}}}});
    EXPECT_EQ(requests.calls.size(), 1u);
    live.event("game.table", {{"venue", {{"conversation_id", 42}}}});
    EXPECT_EQ(requests.calls.size(), 2u);

    make({"h", 42});
    venue->start();
    EXPECT_EQ(requests.calls.back().request.query,
              (std::vector<std::pair<std::string, std::string>>{{"hangout_id", "h"}}));
    make({"", 0});
    venue->start();
    EXPECT_EQ(requests.calls.back().request.query,
              (std::vector<std::pair<std::string, std::string>>{{"conversation_id", "0"}}));
}

TEST_F(VenueTableTest, DestroyedWithARequestOutstandingHandlesNothing) {
    venue->start();
    venue.reset();
    requests.answerData(0, tables({{"t1", "lobby"}}));
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(log.contains("game: table here"));
}

} // namespace sonvela::games::testing
