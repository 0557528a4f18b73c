// The realtime client against the loopback server: connecting, subscribing, publications,
// reconnection with back-off and recovery, pings, the watchdog, token refresh and refusals.
#include "client_fixture.h"

namespace sonvela::realtime::testing {

namespace {
// Reading a missing key of a const json with [] is undefined, so only subscribe commands may be
// passed in.
std::string channelOf(const json& subscribe) {
    return subscribe["subscribe"]["channel"].get<std::string>();
}
} // namespace

TEST_F(ClientFixture, ConnectsWithTokenAndHeadersThenSubscribesWantedChannels) {
    makeClient({"feed:public", "game:7"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", true) && confirmedCount("game:7", true); }));

    auto connects = server.commands("connect");
    ASSERT_EQ(connects.size(), 1u);
    // The whole object is compared, so an extra field, such as positions to recover, would fail
    // the test as well.
    EXPECT_EQ(connects[0]["connect"],
              (json{{"token", "token-1"}, {"name", "desktop"}, {"version", "0.4.10"}}));
    EXPECT_EQ(connects[0]["id"], 1);
    auto subscribes = server.commands("subscribe");
    ASSERT_EQ(subscribes.size(), 2u);
    EXPECT_EQ(channelOf(subscribes[0]), "feed:public");
    EXPECT_EQ(channelOf(subscribes[1]), "game:7");
    EXPECT_FALSE(subscribes[0]["subscribe"].contains("recover")); // nothing to recover yet
    // One counter numbers all commands: connect is 1 and the two subscribes are 2 and 3.
    EXPECT_EQ(subscribes[1]["id"], 3);

    auto headers = server.lastHeaders();
    EXPECT_EQ(headers["User-Agent"], "SonvelaDesktop/0.4.10");
    EXPECT_EQ(headers["Origin"], "http://127.0.0.1:" + std::to_string(port));
    std::lock_guard lock(mutex);
    // The exact list also shows that no state is reported twice.
    EXPECT_EQ(states, (std::vector{ConnectionState::Connecting, ConnectionState::Connected}));
    EXPECT_TRUE(recovered.empty()); // a first connect is no reconnection
}

TEST_F(ClientFixture, PublicationsArriveInOrderWithTheirChannel) {
    makeClient({"feed:public"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", true) == 1; }));
    // Publishing starts only after the subscription is confirmed, so each of the 300 messages is a
    // live one and none depends on recovery.
    for (int i = 0; i < 300; ++i)
        server.publish("feed:public", json{{"type", "voxlet.new"}, {"n", i}});
    ASSERT_TRUE(until([&] { return publications.size() == 300; }));
    std::lock_guard lock(mutex);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(publications[i].first, "feed:public");
        EXPECT_EQ(publications[i].second["n"], i);
    }
}

TEST_F(ClientFixture, DroppedConnectionReconnectsAfterBackoffAndRecoversMissedPublications) {
    // The server subscribes the client to user:1 by itself. Such a channel never gets a subscribe
    // command; its position travels inside connect instead, so both ways of recovering are covered
    // here.
    server.setServerChannels({"user:1"});
    makeClient({"feed:public"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", true) == 1; }));
    server.publish("feed:public", json{{"n", 1}});
    server.publish("user:1", json{{"n", 1}});
    ASSERT_TRUE(until([&] { return publications.size() == 2; }));

    server.dropAll();
    // The close must have been handled before the clock moves: the delay counts from the manual
    // time at that point, and an earlier advance would not count towards it.
    ASSERT_TRUE(
        until([&] { return confirmedCount("feed:public", false) == 1 && hasLog("realtime: closed 1006"); }));
    EXPECT_EQ(client->state(), ConnectionState::Connecting);
    server.publish("feed:public", json{{"n", 2}}); // missed while away
    server.publish("user:1", json{{"n", 2}});

    clock.advance(499ms); // the first delay is exactly 500 ms without jitter
    settle();
    EXPECT_EQ(server.accepted(), 1u);
    clock.advance(1ms);
    ASSERT_TRUE(until([&] { return recovered.size() == 1 && confirmedCount("feed:public", true) == 2; }));
    EXPECT_EQ(server.accepted(), 2u);

    auto connects = server.commands("connect");
    ASSERT_EQ(connects.size(), 2u);
    const auto& subs = connects[1]["connect"]["subs"];
    EXPECT_EQ(subs["user:1"]["recover"], true);
    // One publication was seen on each channel before the drop, so both positions stand at offset
    // 1 and the server has to deliver what came after it.
    EXPECT_EQ(subs["user:1"]["offset"], 1);
    auto subscribes = server.commands("subscribe");
    ASSERT_EQ(subscribes.size(), 2u);
    EXPECT_EQ(subscribes[1]["subscribe"]["recover"], true);
    EXPECT_EQ(subscribes[1]["subscribe"]["offset"], 1);
    EXPECT_GT(connects[1]["id"].get<int>(), subscribes[0]["id"].get<int>()); // ids keep growing
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(recovered[0]);
        ASSERT_EQ(publications.size(), 4u);
        // user:1 is recovered by the connect reply and feed:public by the later subscribe reply,
        // which fixes the order of these two.
        EXPECT_EQ(publications[2], (std::pair<std::string, json>{"user:1", {{"n", 2}}}));
        EXPECT_EQ(publications[3], (std::pair<std::string, json>{"feed:public", {{"n", 2}}}));
    }

    // A server that lost the history says so, and the client reports it.
    server.changeEpoch("user:1");
    server.dropAll();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", false) == 2; }));
    // The wait is 500 ms again and not 1000, because the successful connect in between put the
    // back-off back to its start.
    clock.advance(500ms);
    ASSERT_TRUE(until([&] { return recovered.size() == 2; }));
    std::lock_guard lock(mutex);
    EXPECT_FALSE(recovered[1]);
}

TEST_F(ClientFixture, RepeatedTokenExpiredRefusalsLengthenTheBackoff) {
    // Both refusals are queued before connecting, so the first two attempts fail and the third
    // succeeds.
    server.failNextConnect(109, "token expired");
    server.failNextConnect(109, "token expired");
    makeClient();
    client->connect();
    ASSERT_TRUE(until([&] { return hasLog("realtime: connect refused (109 token expired)"); }));
    // The refusal is logged before the socket has closed. Waiting for the close makes sure the
    // retry is already timed when the clock moves.
    ASSERT_TRUE(until([&] { return hasLog("realtime: closed 1000 Normal closure"); }));
    clock.advance(500ms);
    ASSERT_TRUE(until([&] { return countLog("realtime: closed 1000 Normal closure") == 2; }));
    clock.advance(999ms); // the second delay is 1000 ms: attempts were not reset by the open
    settle();
    // Two connections were accepted although both were refused: the refusal answers the connect
    // command on an open socket.
    EXPECT_EQ(server.accepted(), 2u);
    clock.advance(1ms);
    // The state notice runs just after the state changes: wait for the notice itself.
    ASSERT_TRUE(until([&] { return states.size() == 2; }));
    std::lock_guard lock(mutex);
    // Three attempts give one Connecting notice, since the state stays the same between retries.
    EXPECT_EQ(states, (std::vector{ConnectionState::Connecting, ConnectionState::Connected}));
}

TEST_F(ClientFixture, PermanentRefusalStopsUntilTheNextConnect) {
    // A refusal with code 3501 is final, unlike 109: the client goes to Disconnected and sets no
    // retry.
    server.failNextConnect(3501, "banned");
    makeClient();
    client->connect();
    ASSERT_TRUE(until([&] { return !states.empty() && states.back() == ConnectionState::Disconnected; }));
    ASSERT_TRUE(until([&] { return hasLog("realtime: closed 1000 Normal closure"); }));
    // Far longer than the first delay of 500 ms, so a retry that had been scheduled would show as
    // a second accepted connection.
    clock.advance(60s);
    settle();
    EXPECT_EQ(server.accepted(), 1u);
    client->connect();
    EXPECT_TRUE(waitConnected());
}

TEST_F(ClientFixture, PingsAreAnsweredOnlyWhenTheServerAsksForPongs) {
    makeClient({"a"});
    // The ping settings reach the client in the connect reply, so they must be set before
    // connecting. Changing them later takes a new connection, as in the second half.
    server.setConnectSettings({.ping = 25, .pong = true});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("a", true) == 1; }));
    server.sendRaw("{}");
    ASSERT_TRUE(server.waitUntil([&] { return server.commands("pong").size() == 1; }));

    client->disconnect();
    server.setConnectSettings({.ping = 25, .pong = false});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("a", true) == 2; }));
    server.sendRaw("{}");
    // Frames are handled in order, so once this publication has arrived the client has dealt with
    // the ping before it.
    server.publish("a", json{{"after", "ping"}});
    ASSERT_TRUE(until([&] { return publications.size() == 1; }));
    client->subscribe("b"); // goes out after any answer to the ping would have
    // The three are "a" on the first connection, "a" on the second and "b".
    ASSERT_TRUE(server.waitUntil([&] { return server.commands("subscribe").size() == 3; }));
    EXPECT_EQ(server.commands("pong").size(), 1u);
}

TEST_F(ClientFixture, SilenceLongerThanPingPlusGraceReconnects) {
    // The limit is the announced 25 s plus a grace of 10 s.
    server.setConnectSettings({.ping = 25});
    makeClient();
    client->connect();
    ASSERT_TRUE(waitConnected());
    clock.advance(35s); // exactly the ping interval plus grace: still fine
    settle();
    // A code of 0 means that no close from the client has been seen so far.
    EXPECT_EQ(server.lastClientClose().first, 0);
    clock.advance(1ms);
    ASSERT_TRUE(until([&] { return hasLog("realtime: no ping from the server, reconnecting"); }));
    ASSERT_TRUE(server.waitUntil([&] { return server.lastClientClose().first == 4001; }));
    EXPECT_EQ(server.lastClientClose().second, "no ping");
    ASSERT_TRUE(until([&] { return hasLog("realtime: closed 4001 no ping"); }));
    // Closing for silence is treated like a lost connection, so the usual first delay applies.
    clock.advance(500ms);
    ASSERT_TRUE(server.waitUntil([&] { return server.accepted() == 2 && connected(); }));
}

TEST_F(ClientFixture, ExpiringTokenIsRefreshedAheadOfTime) {
    // The refresh is due 30 s before the token expires: 36 - 30 = 6 s here, and 3600 - 30 = 3570 s
    // after the reply. With a ping of 0 the silence limit is off; otherwise these long jumps would
    // end the connection.
    server.setConnectSettings({.ping = 0, .expires = true, .ttl = 36}); // hours pass on the clock
    server.setRefreshSettings(true, 3600);
    makeClient();
    client->connect();
    ASSERT_TRUE(waitConnected());
    clock.advance(5999ms);
    settle();
    EXPECT_TRUE(server.commands("refresh").empty());
    clock.advance(1ms);
    ASSERT_TRUE(server.waitUntil([&] { return server.commands("refresh").size() == 1; }));
    EXPECT_EQ(server.commands("refresh")[0]["refresh"]["token"], "token-2");
    // The next refresh is timed when the reply is handled. Without the barrier the clock could
    // jump first, and the 3570 s would start too late.
    ASSERT_TRUE(barrier());
    clock.advance(3569s); // the refresh reply moved the next one 3570 s ahead
    settle();
    EXPECT_EQ(server.commands("refresh").size(), 1u);
    clock.advance(1s);
    ASSERT_TRUE(server.waitUntil([&] { return server.commands("refresh").size() == 2; }));
    // A refresh runs on the open connection and causes no reconnect.
    EXPECT_EQ(server.accepted(), 1u);
}

TEST_F(ClientFixture, RefreshWithoutTokenAsksAgainAndRefusedRefreshReconnects) {
    server.setConnectSettings({.expires = true, .ttl = 0});
    server.setRefreshSettings(true, 0);
    makeClient();
    // Queued before connecting, so no request can run ahead of them. "first" serves the connect,
    // the empty and the failed answer meet the refresh, and the fourth request falls through to
    // the default "token-4".
    tokens.push_back(Result<std::string>("first"));
    tokens.push_back(Result<std::string>(""));
    tokens.push_back(Result<std::string>(Error{0, "network", "offline", ""}));
    client->connect();
    ASSERT_TRUE(waitConnected());
    // A ttl of 0 leaves no time ahead of the expiry; the refresh still comes due within 5 s.
    clock.advance(5s);
    // Two answers without a token, then a real one on the following ticks.
    ASSERT_TRUE(server.waitUntil([&] { return server.commands("refresh").size() == 1; }));
    EXPECT_EQ(server.commands("refresh")[0]["refresh"]["token"], "token-4");
    // Neither the empty answer nor the error ends a connection that is already up, in contrast to
    // an empty token while connecting.
    EXPECT_TRUE(connected());
    ASSERT_TRUE(barrier());

    server.failNextRefresh(3500, "refused");
    clock.advance(5s);
    // A refused refresh reply makes the client close normally and start over with a new token,
    // even though the code is 3500. The same code as a close from the server would be final.
    ASSERT_TRUE(server.waitUntil([&] { return server.lastClientClose().first == 1000; }));
    ASSERT_TRUE(until([&] { return client->state() == ConnectionState::Connecting; }));
    clock.advance(500ms);
    ASSERT_TRUE(server.waitUntil([&] { return server.accepted() == 2 && connected(); }));
}

TEST_F(ClientFixture, TerminalCloseStopsForGoodAndOtherCodesReconnect) {
    makeClient({"a"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("a", true) == 1; }));
    // Code 4000 lets the client come back after the first delay, while 4501 further down ends it
    // for good.
    server.closeAll(4000, "again");
    ASSERT_TRUE(until([&] { return hasLog("realtime: closed 4000 again"); }));
    clock.advance(500ms);
    ASSERT_TRUE(until([&] { return confirmedCount("a", true) == 2; }));

    server.closeAll(4501, "go away");
    ASSERT_TRUE(until([&] { return hasLog("realtime: closed 4501 go away"); }));
    {
        std::lock_guard lock(mutex);
        // Whole lines are searched here, not parts. If the "for good" line were missing, the
        // iterator would be the end and the comparison would fail, so this checks both presence
        // and order.
        auto forGood =
            std::find(logLines.begin(), logLines.end(), "realtime: closed for good (4501 go away)");
        auto closed = std::find(logLines.begin(), logLines.end(), "realtime: closed 4501 go away");
        EXPECT_LT(forGood, closed);
        EXPECT_EQ(states.back(), ConnectionState::Disconnected);
        // Each of the two closes reported the channel as off once.
        EXPECT_EQ(confirmedCount("a", false), 2u);
    }
    clock.advance(120s);
    settle();
    EXPECT_EQ(server.accepted(), 2u);
}

TEST_F(ClientFixture, MalformedAndWrongTypedFramesAreLoggedAndIgnored) {
    makeClient({"feed:public"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", true) == 1; }));
    // One message carries many lines, each handled on its own. The first three are the unreadable
    // ones: one is no JSON, and an array and a string are valid JSON but no objects. The later
    // lines are objects with fields of the wrong type, except id 77, which answers no command that
    // was sent.
    server.sendRaw("not json\n[1,2]\n\"text\"\n"
                   R"({"push":5})"
                   "\n"
                   R"({"push":{"channel":7,"pub":{"data":{}}}})"
                   "\n"
                   R"({"push":{"channel":"feed:public","pub":{"offset":"x","data":{"bad":1}}}})"
                   "\n"
                   R"({"push":{"channel":"feed:public","pub":[1]}})"
                   "\n"
                   R"({"push":{"channel":"feed:public","unsubscribe":{"code":"x"}}})"
                   "\n"
                   R"({"push":{"channel":"feed:public","disconnect":{"code":1,"reason":5}}})"
                   "\n"
                   R"({"id":"nine","connect":{}})"
                   "\n"
                   R"({"id":77,"subscribe":{}})"
                   "\n"
                   R"({"push":{"channel":"feed:public","pub":{"offset":9,"data":{"good":1}}}})");
    // Only the last line delivers anything. The publication with offset "x" is left out whole,
    // although its data could be read.
    ASSERT_TRUE(until([&] { return publications.size() == 1; }));
    std::lock_guard lock(mutex);
    EXPECT_EQ(publications[0].second, (json{{"good", 1}}));
    EXPECT_TRUE(hasLog("realtime: ignored 3 unreadable frame line(s)"));
    EXPECT_TRUE(hasLog("realtime: ignored a malformed push"));
    EXPECT_TRUE(hasLog("realtime: ignored a frame with an unreadable id"));
    // The unsubscribe push with an unreadable code must not take the channel away.
    EXPECT_EQ(confirmedCount("feed:public", false), 0u);
    EXPECT_EQ(client->state(), ConnectionState::Connected);
}

// A value nested tens of thousands deep would overflow the network thread's stack as soon as it is
// copied for delivery: such a line is dropped unread, and a deep but sane one still arrives.
TEST_F(ClientFixture, APublicationNestedTooDeepIsDroppedAndLogged) {
    makeClient({"feed:public"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", true) == 1; }));
    // Builds the text by hand, with `depth` opening and as many closing brackets: depth 2 gives
    // "x":[[]]. The four braces at the end close data, pub, push and the outer object.
    const auto publicationWith = [](int offset, std::size_t depth) {
        return R"({"push":{"channel":"feed:public","pub":{"offset":)" + std::to_string(offset) +
               R"(,"data":{"type":"voxlet.new","x":)" + std::string(depth, '[') + std::string(depth, ']') +
               "}}}}";
    };
    // Both lines go out in one message, which shows that dropping the deep line leaves its
    // neighbour untouched.
    server.sendRaw(publicationWith(5, 60000) + "\n" + publicationWith(6, 200));
    ASSERT_TRUE(barrier());
    std::lock_guard lock(mutex);
    ASSERT_EQ(publications.size(), 2u); // the sane one and the barrier
    EXPECT_EQ(publications[0].second["x"].size(), 1u);
    EXPECT_TRUE(hasLog("realtime: ignored 1 unreadable frame line(s)"));
    EXPECT_EQ(client->state(), ConnectionState::Connected);
}

TEST_F(ClientFixture, ServerPushesUnsubscribeResubscribeAndDisconnectAdvice) {
    makeClient({"a"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("a", true) == 1; }));
    server.sendRaw(R"({"push":{"channel":"a","unsubscribe":{"code":2499}}})");
    ASSERT_TRUE(until([&] { return confirmedCount("a", true) == 2; }));
    EXPECT_EQ(server.commands("subscribe").size(), 2u); // with the subscription's known position
    EXPECT_EQ(server.commands("subscribe")[1]["subscribe"]["recover"], true);
    server.sendRaw(R"({"push":{"channel":"a","unsubscribe":{"code":2500}}})"
                   "\n"
                   R"({"push":{"channel":"","disconnect":{"code":3001,"reason":"shutdown"}}})");
    ASSERT_TRUE(until([&] { return confirmedCount("a", false) == 2; }));
    // Both pushes came in one message and are handled in order, so once the advice is logged the
    // unsubscribe before it is done too.
    ASSERT_TRUE(until([&] { return hasLog("realtime: server disconnect advice 3001 shutdown"); }));
    EXPECT_EQ(server.commands("subscribe").size(), 2u);
}

TEST_F(ClientFixture, SubscribeRefusalsAreLoggedAndAlreadySubscribedCountsOnce) {
    server.failSubscribe("secret", 103, "permission denied");
    // Code 105 says the subscription already exists, which is what the client wanted, so it is
    // confirmed like a success. Code 103 is a real refusal and is only logged.
    server.failSubscribe("dup", 105, "already subscribed");
    makeClient({"secret", "dup"});
    client->connect();
    ASSERT_TRUE(until([&] { return hasLog("realtime: subscribe secret refused (103 permission denied)"); }));
    ASSERT_TRUE(until([&] { return confirmedCount("dup", true) == 1; }));
    EXPECT_EQ(confirmedCount("secret", true), 0u);
}

TEST_F(ClientFixture, EmptyTokenStaysDisconnectedWhileAFailedFetchRetries) {
    makeClient();
    // The socket opens before the token is asked for, so even this failed attempt counts as an
    // accepted connection.
    tokens.push_back(Result<std::string>(Error{0, "network", "offline", ""}));
    client->connect();
    ASSERT_TRUE(until([&] { return hasLog("realtime: couldn't get a token (network), retrying"); }));
    ASSERT_TRUE(until([&] { return hasLog("realtime: closed 1000 Normal closure"); }));
    clock.advance(500ms);
    ASSERT_TRUE(waitConnected());

    client->disconnect();
    // After disconnect nothing asks for a token, so the queue can be filled without the lock.
    tokens.push_back(Result<std::string>(""));
    client->connect();
    ASSERT_TRUE(until([&] { return hasLog("realtime: no session, staying disconnected"); }));
    ASSERT_TRUE(until([&] { return !states.empty() && states.back() == ConnectionState::Disconnected; }));
    clock.advance(60s);
    settle();
    // One connection for the failed fetch, one for the successful retry and one for the empty
    // token. The minute on the clock adds none.
    EXPECT_EQ(server.accepted(), 3u);
}

TEST_F(ClientFixture, DisconnectReportsChannelsThenStateAndForgetsPositions) {
    makeClient({"a"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("a", true) == 1; }));
    server.publish("a", json{{"n", 1}});
    ASSERT_TRUE(until([&] { return publications.size() == 1; }));
    client->disconnect();
    {
        // Told at once on the caller's thread; the socket closes behind it.
        std::lock_guard lock(mutex);
        // Checked without waiting: disconnect must have made both reports before it returned.
        ASSERT_EQ(channelStates.size(), 2u);
        EXPECT_EQ(channelStates.back(), (std::pair<std::string, bool>{"a", false}));
        EXPECT_EQ(states.back(), ConnectionState::Disconnected);
    }
    server.publish("a", json{{"n", 2}}); // the connection let go is not heard any more
    ASSERT_TRUE(until([&] { return hasLog("realtime: closed 1000 Normal closure"); }));
    ASSERT_TRUE(server.waitUntil([&] { return server.lastClientClose().first == 1000; }));
    {
        std::lock_guard lock(mutex);
        // Connecting, Connected and Disconnected. The socket's own close, which comes later, must
        // not report Disconnected a second time.
        EXPECT_EQ(states.size(), 3u);
        EXPECT_EQ(publications.size(), 1u);
    }
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("a", true) == 2; }));
    // A deliberate disconnect drops the stored positions, so the channel starts afresh, and the
    // new connection isn't reported as a reconnection either.
    EXPECT_FALSE(server.commands("subscribe")[1]["subscribe"].contains("recover"));
    std::lock_guard lock(mutex);
    EXPECT_TRUE(recovered.empty());
}

TEST_F(ClientFixture, DestroyingAConnectedClientClosesNormally) {
    makeClient({"a"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("a", true) == 1; }));
    client.reset();
    EXPECT_TRUE(server.waitUntil([&] { return server.lastClientClose().first == 1000; }));
    // The report is made during destruction. With the client gone nothing records any more, so the
    // vector can be read without the lock.
    EXPECT_EQ(confirmedCount("a", false), 1u);
}

TEST_F(ClientFixture, UnreachableServerLogsCouldntConnect) {
    const auto url = server.url();
    server.stop();
    makeClient();
    client->connect();
    // Matched only up to the code and a space, since the reason after it comes from the system and
    // may differ.
    ASSERT_TRUE(until([&] { return hasLog("realtime: couldn't connect 1006 "); }));
    EXPECT_EQ(client->state(), ConnectionState::Connecting);
}

TEST_F(ClientFixture, ALostPositionOnAWantedChannelIsOneNoticeAndItsLeftoversAreNotDelivered) {
    server.setServerChannels({"user:1"});
    // With room for one publication, n 2 is gone by the time n 3 is stored. The client stands at
    // offset 1 and would need offset 2 next, which the server can no longer give.
    server.setHistoryLimits({.size = 1});
    makeClient({"feed:public"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", true) == 1; }));
    server.publish("feed:public", json{{"n", 1}});
    ASSERT_TRUE(until([&] { return publications.size() == 1; }));

    // Two publications while away, of which the server keeps only the last: a gap.
    server.dropAll();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", false) == 1; }));
    server.publish("feed:public", json{{"n", 2}});
    server.publish("feed:public", json{{"n", 3}});
    clock.advance(500ms);
    ASSERT_TRUE(until([&] { return recovered.size() == 1 && confirmedCount("feed:public", true) == 2; }));
    // Had n 3 been delivered, it would have come before the barrier, so a count of two proves that
    // it was held back.
    ASSERT_TRUE(barrier());
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(recovered[0]); // one notice for the whole reconnection
        ASSERT_EQ(publications.size(), 2u);
        EXPECT_EQ(publications[1].first, "barrier"); // n 3 came with the gap and was held back
    }
    // The position moved to the stream's top, so the next reconnection recovers.
    server.publish("feed:public", json{{"n", 4}});
    ASSERT_TRUE(until([&] { return publications.size() == 3; }));
    server.dropAll();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", false) == 2; }));
    server.publish("feed:public", json{{"n", 5}});
    clock.advance(500ms);
    ASSERT_TRUE(until([&] { return recovered.size() == 2 && publications.size() == 4; }));
    std::lock_guard lock(mutex);
    EXPECT_TRUE(recovered[1]);
    EXPECT_EQ(publications[3].second, (json{{"n", 5}}));
    // The gap moved the position to offset 3, and the live n 4 moved it to 4. Staying at offset 1
    // would have made this second reconnection a gap as well.
    EXPECT_EQ(server.commands("subscribe").back()["subscribe"]["offset"], 4);
}

TEST_F(ClientFixture, AGapFoundJustBeforeADropIsReportedOnTheNextConnect) {
    server.setServerChannels({"user:1"});
    makeClient({"feed:public"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", true) == 1; }));
    // Gives user:1 a position; without one there would be nothing to recover and no gap to find.
    server.publish("user:1", json{{"n", 1}});
    ASSERT_TRUE(until([&] { return publications.size() == 1; }));

    // The reconnect finds user:1's history gone; its notice then waits for feed:public's answer,
    // and the connection drops before that answer comes.
    server.changeEpoch("user:1");
    server.holdSubscribes("feed:public", true);
    server.dropAll();
    ASSERT_TRUE(until([&] { return countLog("realtime: closed 1006") == 1; }));
    clock.advance(500ms);
    // Subscribes go out only after the connect reply is handled, so the second one shows that the
    // client knows of the gap on user:1.
    ASSERT_TRUE(server.waitUntil([&] { return server.commands("subscribe").size() == 2; }));
    server.dropAll();
    ASSERT_TRUE(until([&] { return countLog("realtime: closed 1006") == 2; }));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(recovered.empty());
    }

    // The next connect recovers user:1 from its moved position, yet the gap is still to be told.
    server.holdSubscribes("feed:public", false);
    clock.advance(500ms);
    ASSERT_TRUE(until([&] { return recovered.size() == 1 && confirmedCount("feed:public", true) == 2; }));
    {
        std::lock_guard lock(mutex);
        EXPECT_FALSE(recovered[0]);
    }
    const auto connects = server.commands("connect");
    ASSERT_EQ(connects.size(), 3u);
    // The third connect already names the new epoch, so the server can recover user:1 this time.
    // The false notice can therefore only come from the gap remembered across the drop.
    EXPECT_NE(connects[2]["connect"]["subs"]["user:1"]["epoch"],
              connects[1]["connect"]["subs"]["user:1"]["epoch"])
        << "the stored position had moved past the gap";

    // Told once: the reconnection after that is whole again.
    server.dropAll();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", false) == 2; }));
    clock.advance(500ms);
    ASSERT_TRUE(until([&] { return recovered.size() == 2; }));
    std::lock_guard lock(mutex);
    EXPECT_TRUE(recovered[1]);
}

// The same carried gap when the next connect has no channel of its own to wait for: it is told at once.
TEST_F(ClientFixture, AGapCarriedAcrossADropIsReportedWhenTheNextConnectWantsNoChannel) {
    server.setServerChannels({"user:1"});
    makeClient({"feed:public"});
    client->connect();
    ASSERT_TRUE(until([&] { return confirmedCount("feed:public", true) == 1; }));
    server.publish("user:1", json{{"n", 1}});
    ASSERT_TRUE(until([&] { return publications.size() == 1; }));

    server.changeEpoch("user:1");
    server.holdSubscribes("feed:public", true);
    server.dropAll();
    ASSERT_TRUE(until([&] { return countLog("realtime: closed 1006") == 1; }));
    clock.advance(500ms);
    ASSERT_TRUE(server.waitUntil([&] { return server.commands("subscribe").size() == 2; }));
    server.dropAll();
    ASSERT_TRUE(until([&] { return countLog("realtime: closed 1006") == 2; }));

    // Away, the page that wanted feed:public goes; the next connect asks for no channel.
    client->unsubscribe("feed:public");
    clock.advance(500ms);
    ASSERT_TRUE(until([&] { return recovered.size() == 1; }));
    std::lock_guard lock(mutex);
    EXPECT_FALSE(recovered[0]) << "the gap found before the drop is told";
    // The first connect, the one that found the gap and the one that reported it.
    EXPECT_EQ(server.commands("connect").size(), 3u);
}

TEST_F(ClientFixture, PingsOfTheServerKeepTheConnectionAndSilenceEndsIt) {
    // Pings and the pong timeout run in real time on the server, while the client measures silence
    // on the manual clock, which stands still here.
    server.setPingInterval(20ms); // announced as 1 s
    server.setPongTimeout(2s);
    makeClient();
    client->connect();
    ASSERT_TRUE(waitConnected());
    ASSERT_TRUE(server.waitUntil([&] { return server.commands("pong").size() >= 3; }));
    EXPECT_EQ(server.lastServerClose().first, 0); // every ping was answered in time

    server.setPinging(false);
    // Pings already on their way are handled before the clock moves, so none can restart the
    // silence count halfway through.
    ASSERT_TRUE(barrier());
    // The limit itself, 1 s + 10 s, is still accepted; the close comes one millisecond later.
    clock.advance(11s); // the announced second plus the grace
    settle();
    EXPECT_EQ(server.lastClientClose().first, 0);
    clock.advance(1ms);
    ASSERT_TRUE(server.waitUntil([&] { return server.lastClientClose().first == 4001; }));
}

TEST_F(ClientFixture, AClientThatNeverAnswersPingsIsClosed) {
    server.setPingInterval(20ms);
    server.setPongTimeout(100ms);
    // A bare socket that sends connect and then nothing, not even pongs.
    auto socket = makeBeastTransport(plainLoopback());
    // The first handler stays empty, so whatever arrives is ignored. Open and close are written to
    // the log through `record`, which lets `until` wait for them without a client.
    socket->setHandlers({{},
                         [this] { record([&] { logLines.push_back("open"); }); },
                         [this](int code, const std::string& reason) {
                             record([&] { logLines.push_back(std::to_string(code) + " " + reason); });
                         }});
    socket->configure(server.url(), {});
    socket->start();
    ASSERT_TRUE(until([&] { return hasLog("open"); }));
    socket->send(R"({"id":1,"connect":{"token":"t"}})");
    ASSERT_TRUE(until([&] { return hasLog("3012 no pong"); }));
    EXPECT_GE(server.pingsSent(), 1u);
    // The handlers refer to the fixture, so the socket is stopped before the test ends.
    socket->stop();
}

TEST_F(ClientFixture, TokenChecksEndInTheRightPlace) {
    std::atomic<int> expired{1};
    server.setTokenCheck([&](const std::string& token) {
        using Kind = test::RealtimeTestServer::TokenVerdict::Kind;
        // The counter goes down only when token-1 is presented, because && evaluates its right
        // side last. It is atomic, as the check may run on another thread than the test.
        if (token == "token-1" && expired-- > 0)
            return test::RealtimeTestServer::TokenVerdict{Kind::Expired, std::nullopt};
        if (token == "revoked")
            return test::RealtimeTestServer::TokenVerdict{Kind::Invalid, std::nullopt};
        return test::RealtimeTestServer::TokenVerdict{Kind::Valid, 36u};
    });
    // Without pings there is no silence limit that could close the connection during the jumps of
    // the clock.
    server.setConnectSettings({.ping = 0});
    makeClient();
    client->connect();
    // An expired token is error 109: a fresh one after the back-off.
    ASSERT_TRUE(until([&] { return hasLog("realtime: connect refused (109 token expired)"); }));
    ASSERT_TRUE(until([&] { return hasLog("realtime: closed 1000 Normal closure"); }));
    clock.advance(500ms);
    ASSERT_TRUE(waitConnected());
    // The token's expiry brings a refresh 6 s ahead; a refused one ends for good with 3500.
    {
        // The client is running and may ask for a token at any time, so the queue is changed under
        // the lock.
        std::lock_guard lock(mutex);
        tokens.push_back(Result<std::string>("revoked"));
    }
    // The check allowed the token 36 s, which puts the refresh at 36 - 30 = 6 s. It presents
    // "revoked", and the server closes the connection with 3500.
    clock.advance(6s);
    ASSERT_TRUE(until([&] { return hasLog("realtime: closed for good (3500 invalid token)"); }));
    EXPECT_EQ(client->state(), ConnectionState::Disconnected);
    clock.advance(60s);
    settle();
    EXPECT_EQ(server.accepted(), 2u);
}

} // namespace sonvela::realtime::testing
