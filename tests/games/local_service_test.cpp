// Two members play the local service's noughts and crosses to its end through the real API
// client and realtime service, each hearing the other's moves only through "game.view"; a move
// based on an old state is refused and the table catches up; the venue table follows along.
#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "core/executor.h"
#include "fakeservice/fake_service.h"
#include "fakeservice/seed_loader.h"
#include "game_fakes.h"
#include "games/table_session.h"
#include "games/venue_table.h"
#include "realtime/realtime_service.h"
#include "realtime/websocket_transport.h"
#include "support/fixed_sign_in.h"
#include "support/test_paths.h"
#include "support/ui_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <httplib.h>
#include <nlohmann/json.hpp>

using namespace sonvela;
using namespace sonvela::games;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

constexpr const char* kTable = "tbl-hangout-1";

using sonvela::test::SignedIn;
using FixedTokens = sonvela::test::FixedAccess;

/// One member's client: API client, realtime service and a session on the table.
struct Player {
    Player(Executor& pool, http::HttpTransport& transport, const fakeservice::FakeService& service,
           std::string token)
        : tokens(token), signIn(token),
          api(pool, tokens, transport, api::ApiClient::Config{service.apiUrl(), "", "games-test"}) {
        realtime::TransportOptions plain;
        plain.allowPlainLoopback = true;
        realtime::CentrifugeClient::Seams seams;
        seams.socket = realtime::makeBeastTransport(plain);
        live = std::make_unique<realtime::RealtimeService>(pool, signIn, service.realtimeUrl(), "0",
                                                           std::move(seams));
        session = std::make_unique<TableSession>(api, *live, kTable);
        connections.push_back(session->updated.connect([this](const TableSession::Update& u) {
            for (const auto& t : u.texts)
                heard.push_back(t);
        }));
        connections.push_back(
            session->refused.connect([this](const std::string& t) { refusals.push_back(t); }));
    }

    FixedTokens tokens;
    SignedIn signIn;
    api::ApiClient api;
    std::unique_ptr<realtime::RealtimeService> live;
    std::unique_ptr<TableSession> session;
    std::vector<Connection> connections;
    std::vector<std::string> heard;
    std::vector<std::string> refusals;
};

json place(int cell) {
    return json{{"option", cell}, {"type", "place"}};
}

class LocalServiceGame : public ::testing::Test {
protected:
    void SetUp() override {
        auto seed =
            fakeservice::loadSeedFile(test::sampleSeedFile().string(), std::chrono::system_clock::now());
        ASSERT_TRUE(seed.ok()) << seed.error().message;
        const auto account = seed.value().account;
        service = std::make_unique<fakeservice::FakeService>(std::move(seed).value());
        ASSERT_TRUE(service->start({}).ok());

        httplib::Client auth("127.0.0.1", service->ports().auth);
        auto river =
            auth.Post("/auth/v1/verify",
                      json{{"email", account.email}, {"token", account.code}, {"type", "email"}}.dump(),
                      "application/json");
        ASSERT_TRUE(river && river->status == 200);
        httplib::Client dev("127.0.0.1", service->ports().api);
        auto mina = dev.Post("/dev/games/sign-in", json{{"username", "mina"}}.dump(), "application/json");
        ASSERT_TRUE(mina && mina->status == 200);

        x = std::make_unique<Player>(*pool, transport, *service, json::parse(river->body)["access_token"]);
        o = std::make_unique<Player>(*pool, transport, *service,
                                     json::parse(mina->body)["data"]["access_token"]);
    }

    void TearDown() override {
        for (Player* p : {x.get(), o.get()})
            if (p)
                p->api.shutdown();
        late.reset();
        lateRequests.reset();
        venue.reset();
        x.reset();
        o.reset();
        pool.reset(); // joins the workers while the clients and the transport still exist
        ui.drain();
        if (service)
            service->stop();
    }

    bool until(const std::function<bool()>& done) { return ui.runUntil(done, 10s); }

    /// `mover` plays and both sessions reach `seq`.
    void play(Player& mover, int cell, std::int64_t seq) {
        mover.session->submit(place(cell));
        ASSERT_TRUE(until([&] {
            return x->session->tableState().seq == seq && o->session->tableState().seq == seq &&
                   !mover.session->isBusy();
        })) << "cell "
            << cell;
    }

    test::UiQueue ui;
    std::unique_ptr<Executor> pool = std::make_unique<Executor>(ui.poster(), 3);
    http::CurlTransport transport;
    std::unique_ptr<fakeservice::FakeService> service;
    std::unique_ptr<Player> x;
    std::unique_ptr<Player> o;
    std::unique_ptr<GameRequests> lateRequests;
    games::testing::FakeLive silent;
    std::unique_ptr<TableSession> late;
    std::unique_ptr<VenueTable> venue;
};

} // namespace

TEST_F(LocalServiceGame, TwoSessionsPlayToTheEndHearingEachOtherThroughTheChannel) {
    venue = std::make_unique<VenueTable>(x->api, *x->live, VenueTable::Place{"hg-book-club", 0});
    int venueChanges = 0;
    auto venueConnection = venue->changed.connect([&] { ++venueChanges; });
    venue->start();

    // No ticks in this test: without reads, the other's moves can only come through "game.view".
    x->session->start(0s);
    o->session->start(0s);
    ASSERT_TRUE(until([&] { return x->session->channelLive() && o->session->channelLive(); }));
    ASSERT_TRUE(until([&] { return venue->table().has_value(); }));
    EXPECT_EQ(venue->table()->publicId, kTable);
    EXPECT_EQ(venue->table()->status, "active");
    EXPECT_EQ(x->session->tableState().seq, 1);
    EXPECT_EQ(x->session->tableState().mySeat, 1);
    EXPECT_EQ(o->session->tableState().mySeat, 2);

    ASSERT_NO_FATAL_FAILURE(play(*x, 4, 2));
    // Mina's turn is hers to hear from her prompt, in her own person, not also in the third.
    EXPECT_EQ(o->heard.back(), "River Okafor placed X in the centre.");
    EXPECT_EQ(std::count(o->heard.begin(), o->heard.end(), "Mina Castellanos's turn."), 0);
    EXPECT_EQ(o->session->tableState().view.zones.at(0).pieces.at(4).face, "X");

    // Mina's second client never hears the channel: its move is based on the opening state.
    lateRequests = requestsOver(o->api);
    late = std::make_unique<TableSession>(*lateRequests, silent, kTable);
    std::vector<std::string> lateHeard;
    std::vector<std::string> lateRefused;
    auto c1 = late->updated.connect([&](const TableSession::Update& u) {
        lateHeard.insert(lateHeard.end(), u.texts.begin(), u.texts.end());
    });
    auto c2 = late->refused.connect([&](const std::string& t) { lateRefused.push_back(t); });
    late->start(0s); // opened at the first move; it hears none of the later ones
    ASSERT_TRUE(until([&] { return late->tableState().seq == 2; }));
    ASSERT_NO_FATAL_FAILURE(play(*o, 0, 3));
    ASSERT_NO_FATAL_FAILURE(play(*x, 1, 4));
    late->submit(place(2));
    ASSERT_TRUE(until([&] { return !lateRefused.empty() && late->tableState().seq == 4; }));
    EXPECT_EQ(lateRefused,
              (std::vector<std::string>{"The table moved on before your move arrived. Try again."}));
    // The read that followed the refusal brought the missed moves.
    ASSERT_GE(lateHeard.size(), 2u);
    EXPECT_EQ(lateHeard.back(), "River Okafor placed X in the top middle.");
    EXPECT_EQ(x->session->tableState().seq, 4); // the refused move changed nothing

    // Recovered: the same client's next move goes through and both sessions hear it.
    late->submit(place(2));
    ASSERT_TRUE(
        until([&] { return x->session->tableState().seq == 5 && o->session->tableState().seq == 5; }));
    EXPECT_TRUE(until([&] { return venue->yourTurn(); }));

    ASSERT_NO_FATAL_FAILURE(play(*x, 7, 6));
    EXPECT_TRUE(x->session->isOver());
    EXPECT_TRUE(o->session->isOver());
    EXPECT_EQ(o->heard.back(), "River Okafor wins.");
    EXPECT_EQ(o->session->tableState().view.prompt.text, "River Okafor wins.");
    EXPECT_TRUE(x->refusals.empty());
    EXPECT_TRUE(o->refusals.empty());
    EXPECT_TRUE(until([&] { return venue->table() && venue->table()->status == "finished"; }));
    EXPECT_GT(venueChanges, 0);

    // A move after the end is refused with the server's sentence.
    o->session->submit(place(8));
    ASSERT_TRUE(until([&] { return !o->refusals.empty(); }));
    EXPECT_EQ(o->refusals.back(), "The game is over.");
}

TEST_F(LocalServiceGame, ConversationTablesAreListedAndUnknownTablesDoNotOpen) {
    venue = std::make_unique<VenueTable>(x->api, *x->live, VenueTable::Place{"", 101});
    venue->start();
    ASSERT_TRUE(until([&] { return venue->table().has_value(); }));
    EXPECT_EQ(venue->table()->publicId, "tbl-conversation-1");
    EXPECT_EQ(venue->table()->conversationId, 101);

    TableSession missing(x->api, *x->live, "no-such-table");
    std::vector<std::string> failed;
    auto c = missing.openFailed.connect([&](const std::string& t) { failed.push_back(t); });
    missing.start(0s);
    ASSERT_TRUE(until([&] { return !failed.empty(); }));
    EXPECT_EQ(failed[0], "This table doesn't exist.");
}
