// The realtime service: sign-in drives the connection, typed publications reach event
// listeners as records and channel data reaches channel subscribers on the UI thread, in order;
// payloads of the wrong shape are logged once and reach nobody.
#include "core/executor.h"
#include "realtime/audio_status.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/realtime_test_server.h"
#include "support/ui_queue.h"
#include "transport_options.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <deque>
#include <thread>

namespace sonvela::realtime::testing {

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

/// A sign-in session that the test steers; answers token requests at once on the UI thread.
class FakeSignIn final : public SignInSource {
public:
    SignInState signInState() const override { return current; }
    Connection watchSignIn(std::function<void(SignInState)> listener) override {
        return changed.connect(std::move(listener));
    }
    // Takes one queued answer for each request and falls back to a working token when the queue is
    // empty. The answer is taken off the queue before done runs, so a request made from inside
    // done would get the next one. Since done runs within this call, the service must be ready for
    // the result before accessToken returns.
    void accessToken(std::chrono::seconds minValidity, TokenDone done) override {
        ++requests;
        lastValidity = minValidity;
        if (answers.empty())
            return done(std::string("access-token"));
        auto answer = std::move(answers.front());
        answers.pop_front();
        done(std::move(answer));
    }
    void set(SignInState state) {
        // Set before the signal goes out, so a listener that asks signInState() sees the new
        // state.
        current = state;
        changed.emit(state);
    }

    SignInState current = SignInState::SignedOut;
    Signal<SignInState> changed;
    std::deque<Result<std::string>> answers;
    int requests = 0;
    std::chrono::seconds lastValidity{0};
};

class ServiceFixture : public ::testing::Test {
protected:
    // The server starts first, because its address is handed to the service. Nobody is signed in
    // yet, so the listeners below are in place before the first connection attempt.
    void SetUp() override {
        server.start();
        ClientSeams seams;
        seams.socket = makeBeastTransport(plainLoopback());
        // Back-off follows this clock and runs out when a test calls advance().
        seams.clock = &clock;
        seams.tick = 2ms;
        // No jitter: the first retry comes after exactly 500 ms, which is what the tests advance
        // the clock by.
        seams.uniform = [] { return 0.0; };
        service = std::make_unique<RealtimeService>(executor, auth, server.url(), "0.4.10", std::move(seams));
        connections.push_back(service->events.connect([this](const Event& e) {
            eventThreads.push_back(std::this_thread::get_id());
            events.push_back(e);
        }));
        connections.push_back(
            service->connectionChanged.connect([this](ConnectionState s) { states.push_back(s); }));
        connections.push_back(service->recovery.connect([this](bool all) { recovered.push_back(all); }));
    }
    // The service goes first, while the server, the clock and the executor it was given still
    // exist. Draining then runs the tasks it left in the UI queue, which must cope with its
    // absence.
    void TearDown() override {
        service.reset();
        ui.drain();
        server.stop();
    }
    // Waits for the connection and then for the server to have received a subscribe command. That
    // is not yet the confirmation, so tests that publish to the public feed straight after may
    // wait a little longer first.
    bool signInAndWait() {
        auth.set(SignInState::SignedIn);
        return ui.runUntil([&] { return service->state() == ConnectionState::Connected; }) &&
               server.waitUntil([&] { return !server.commands("subscribe").empty(); });
    }
    /// Log lines can come without any UI task after them, so this polls.
    bool logged(const std::string& text) {
        // At most 500 rounds of 20 ms, about ten seconds, before giving up. Each round also runs
        // UI tasks, since the awaited line may depend on one.
        for (int i = 0; i < 500; ++i)
            if (ui.runUntil([&] { return log.contains(text); }, 20ms))
                return true;
        return false;
    }

    test::LogCapture log;
    test::UiQueue ui;
    // Posts to ui, so ui has to be declared above it. Members are destroyed from the bottom up.
    Executor executor{ui.poster(), 1};
    test::ManualClock clock;
    test::RealtimeTestServer server;
    FakeSignIn auth;
    // Declared after the executor, clock, server and sign-in source that it uses, so it would be
    // destroyed before them even without TearDown.
    std::unique_ptr<RealtimeService> service;
    std::vector<Connection> connections;
    std::vector<Event> events;
    std::vector<std::thread::id> eventThreads;
    std::vector<ConnectionState> states;
    std::vector<bool> recovered;
};

} // namespace

TEST_F(ServiceFixture, SignInConnectsAndTypedPublicationsReachListenersOnTheUiThreadInOrder) {
    ASSERT_TRUE(signInAndWait());
    // Nobody has subscribed to anything here: the service takes the public feed by itself on
    // connecting.
    EXPECT_EQ(server.commands("subscribe")[0]["subscribe"]["channel"], kPublicFeedChannel);
    EXPECT_EQ(server.commands("connect")[0]["connect"]["token"], "access-token");
    EXPECT_EQ(server.commands("connect")[0]["connect"]["name"], "desktop");
    EXPECT_EQ(auth.lastValidity, 60s);
    ASSERT_TRUE(server.waitUntil([&] { return server.commands("subscribe").size() == 1; }));
    // The condition never holds, so this runs UI tasks for the full 50 ms.
    ui.runUntil([&] { return false; }, 50ms); // let the subscription confirm

    for (int i = 0; i < 200; ++i) {
        server.publish(kPublicFeedChannel,
                       json{{"type", "voxlet.new"}, {"voxlet_public_id", std::to_string(i)}});
        // Two bad publications in mid-stream, one whose type is a number and one that is no
        // object. They must yield no event and must not disturb the order of those around them, so
        // exactly 200 events are expected and not 202.
        if (i == 100) {
            server.publish(kPublicFeedChannel, json{{"type", 5}});
            server.publish(kPublicFeedChannel, json::array({1, 2}));
        }
    }
    ASSERT_TRUE(ui.runUntil([&] { return events.size() == 200; }));
    for (int i = 0; i < 200; ++i) {
        ASSERT_NE(events[i].get<VoxletNewEvent>(), nullptr) << i;
        EXPECT_EQ(events[i].get<VoxletNewEvent>()->voxletPublicId, std::to_string(i));
        // The test thread runs the UI queue, so its id is the one each listener must have been
        // called on.
        EXPECT_EQ(eventThreads[i], std::this_thread::get_id());
    }
    EXPECT_TRUE(log.contains("realtime: publication without a type on feed:public"));
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), ConnectionState::Connected);
    // A state is announced when it changes; the same one twice in a row would fail here.
    for (std::size_t i = 1; i < states.size(); ++i)
        EXPECT_NE(states[i], states[i - 1]);
}

TEST_F(ServiceFixture, ChannelSubscribersGetRawDataAndTheLastReleaseUnsubscribes) {
    ASSERT_TRUE(signInAndWait());
    std::vector<json> first, second;
    std::vector<bool> flags;
    auto a = service->subscribeChannel(
        "game:1", {[&](const json& d) { first.push_back(d); }, [&](bool on) { flags.push_back(on); }});
    // The second callback is left empty: a subscriber need not listen for the channel's state.
    auto b = service->subscribeChannel("game:1", {[&](const json& d) { second.push_back(d); }, {}});
    // The flag turns true once the server has confirmed the channel, so publishing to it from here
    // on reaches both subscribers.
    ASSERT_TRUE(ui.runUntil([&] { return flags == std::vector<bool>{true}; }));
    EXPECT_EQ(server.commands("subscribe").size(), 2u); // one for the channel, however many subscribers

    server.publish("game:1", json{{"type", "game.view"}, {"seq", 1}});
    ASSERT_TRUE(ui.runUntil([&] { return first.size() == 1 && second.size() == 1; }));
    EXPECT_TRUE(events.empty()); // a channel with subscribers never yields events
    a.reset();
    server.publish("game:1", json{{"seq", 2}});
    // Waiting for the second subscriber proves that the publication was delivered. Only then does
    // the unchanged size of first show that the released one was passed over.
    ASSERT_TRUE(ui.runUntil([&] { return second.size() == 2; }));
    EXPECT_EQ(first.size(), 1u);
    // One subscriber is left, so the channel must stay subscribed on the server.
    EXPECT_TRUE(server.commands("unsubscribe").empty());

    RealtimeService::Subscription moved;
    // Moving hands over the hold on the channel without releasing it. The unsubscribe is sent when
    // the new owner is reset.
    moved = std::move(b);
    moved.reset();
    ASSERT_TRUE(server.waitUntil([&] { return server.commands("unsubscribe").size() == 1; }));
    EXPECT_EQ(server.commands("unsubscribe")[0]["unsubscribe"]["channel"], "game:1");
    moved.reset(); // a second reset does nothing
    // The channel's last listener is gone before the server's answer, so nobody hears false.
    EXPECT_EQ(flags, (std::vector<bool>{true}));
}

TEST_F(ServiceFixture, ReleasingTheLastPublicFeedSubscriptionKeepsFeedEventsComing) {
    ASSERT_TRUE(signInAndWait());
    std::vector<json> raw;
    auto feed = service->subscribeChannel(kPublicFeedChannel, {[&](const json& d) { raw.push_back(d); }, {}});
    server.publish(kPublicFeedChannel, json{{"type", "voxlet.new"}, {"voxlet_public_id", "v1"}});
    ASSERT_TRUE(ui.runUntil([&] { return raw.size() == 1; }));
    // While the feed has a subscriber, its data goes there raw and makes no events.
    EXPECT_TRUE(events.empty());
    feed.reset();
    server.publish(kPublicFeedChannel, json{{"type", "voxlet.new"}, {"voxlet_public_id", "v2"}});
    ASSERT_TRUE(ui.runUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0], (Event{VoxletNewEvent{"v2", ""}}));
    // The service wants this channel for itself, so losing its last subscriber must not
    // unsubscribe it, unlike game:1 in the test above.
    EXPECT_TRUE(server.commands("unsubscribe").empty());
}

TEST_F(ServiceFixture, RecoveryIsReportedAfterEachReconnection) {
    // The server adds this channel to each connection by itself, so the client sends no subscribe
    // for it. It has to be set before the sign-in to be part of the first connect.
    server.setServerChannels({"user:1"});
    ASSERT_TRUE(signInAndWait());
    server.publish("user:1", json{{"type", "notification.new"}, {"delta", 1}});
    ASSERT_TRUE(ui.runUntil([&] { return events.size() == 1; }));

    server.dropAll();
    // The loss must be noticed before the next publication, so that it falls into the gap and can
    // arrive through recovery alone.
    ASSERT_TRUE(logged("realtime: closed 1006"));
    server.publish("user:1", json{{"type", "notification.new"}, {"delta", 2}});
    clock.advance(500ms);
    ASSERT_TRUE(ui.runUntil([&] { return recovered.size() == 1; }));
    // True means that the missed publications were replayed, so pages need not read everything
    // again.
    EXPECT_TRUE(recovered[0]);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], (Event{NotificationNewEvent{2, std::nullopt}})); // replayed from the stream position

    // A new epoch makes the remembered position useless: the stream can't be continued, and the
    // notice after the next reconnection must say false.
    server.changeEpoch("user:1");
    server.dropAll();
    // The wait has to begin before the clock moves, as time advanced earlier would not count
    // towards it. 500 ms is enough again, so the successful connection has put the back-off to its
    // start.
    ASSERT_TRUE(ui.runUntil([&] { return service->state() == ConnectionState::Connecting; }));
    clock.advance(500ms);
    ASSERT_TRUE(ui.runUntil([&] { return recovered.size() == 2; }));
    EXPECT_FALSE(recovered[1]);
}

TEST_F(ServiceFixture, EachConfirmationOfAWantedChannelIsToldAtEveryConnect) {
    // What a page must read again: the first connect's confirmations come with no recovery notice,
    // and the server's own channel (confirmed by the connect reply) is not among them.
    server.setServerChannels({"user:1"});
    std::vector<std::string> confirmed;
    connections.push_back(service->confirmed.connect([&](const std::string& c) { confirmed.push_back(c); }));
    // Subscribed before anybody signs in: the wish is kept and sent once there is a connection.
    auto game = service->subscribeChannel("game:4", {});
    ASSERT_TRUE(signInAndWait());
    ASSERT_TRUE(ui.runUntil([&] { return confirmed.size() == 2; }));
    // The two confirmations may come in either order, so they are sorted before the comparison.
    std::sort(confirmed.begin(), confirmed.end());
    EXPECT_EQ(confirmed, (std::vector<std::string>{kPublicFeedChannel, "game:4"}));
    EXPECT_TRUE(recovered.empty());

    confirmed.clear();
    server.dropAll();
    ASSERT_TRUE(ui.runUntil([&] { return service->state() == ConnectionState::Connecting; }));
    clock.advance(500ms);
    ASSERT_TRUE(ui.runUntil([&] { return confirmed.size() == 2 && recovered.size() == 1; }));

    // A channel the server ends and the client takes again is confirmed again.
    confirmed.clear();
    // No clock step is needed here: after this push the client subscribes again on the open
    // connection, without a back-off wait.
    server.pushUnsubscribe(kPublicFeedChannel, 2000);
    ASSERT_TRUE(ui.runUntil([&] { return confirmed == std::vector<std::string>{kPublicFeedChannel}; }));

    confirmed.clear();
    auth.set(SignInState::SignedOut);
    ASSERT_TRUE(ui.runUntil([&] { return service->state() == ConnectionState::Disconnected; }));
    ASSERT_TRUE(signInAndWait());
    ASSERT_TRUE(ui.runUntil([&] { return confirmed.size() == 2; }));
    EXPECT_EQ(recovered.size(), 1u) << "a sign-in's first connect is no reconnection";
}

TEST_F(ServiceFixture, SignOutDisconnectsAndSignInSubscribesAfresh) {
    std::vector<bool> flags;
    // The subscription is held through the whole test. The service has to take the channel again
    // after the second sign-in without being asked.
    auto game = service->subscribeChannel("game:2", {{}, [&](bool on) { flags.push_back(on); }});
    ASSERT_TRUE(signInAndWait());
    ASSERT_TRUE(ui.runUntil([&] { return flags.size() == 1; }));
    auth.set(SignInState::SignedOut);
    // Both conditions are needed: the state must be Disconnected, and the subscriber must have
    // been told false.
    ASSERT_TRUE(
        ui.runUntil([&] { return service->state() == ConnectionState::Disconnected && flags.size() == 2; }));
    EXPECT_EQ(states.back(), ConnectionState::Disconnected);
    auth.set(SignInState::Restoring); // neither connects nor disconnects
    ASSERT_TRUE(signInAndWait());
    ASSERT_TRUE(ui.runUntil([&] { return flags.size() == 3; }));
    EXPECT_EQ(flags, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(recovered.empty()); // the first connect after a sign-out is no reconnection
}

TEST_F(ServiceFixture, AFailedTokenFetchIsRetriedWhileASignOutAnswerStaysDisconnected) {
    // Queued before the sign-in, because the token is requested as soon as the state changes. The
    // second request finds the queue empty and gets the working token.
    auth.answers.push_back(Error{0, "network", "The network is unreachable.", ""});
    auth.set(SignInState::SignedIn);
    ASSERT_TRUE(logged("realtime: couldn't get a token (network), retrying"));
    // The retry is timed from the close, so the test waits for this line before it moves the
    // clock.
    ASSERT_TRUE(logged("realtime: closed 1000 Normal closure"));
    clock.advance(500ms);
    ASSERT_TRUE(ui.runUntil([&] { return service->state() == ConnectionState::Connected; }));
    // One failed request and one retry. A higher number would mean that the service asked again
    // without waiting.
    EXPECT_EQ(auth.requests, 2);

    auth.set(SignInState::SignedOut);
    // This error code is told apart from "network": it ends the attempt instead of starting a
    // back-off, so the clock is not advanced here.
    auth.answers.push_back(Error{0, "signed_out", "Nobody is signed in.", ""});
    auth.set(SignInState::SignedIn);
    ASSERT_TRUE(logged("realtime: no session, staying disconnected"));
    ASSERT_TRUE(ui.runUntil([&] { return service->state() == ConnectionState::Disconnected; }));
}

TEST_F(ServiceFixture, NothingReachesListenersAfterDestruction) {
    ASSERT_TRUE(signInAndWait());
    auto game = service->subscribeChannel("game:3", {});
    server.publish(kPublicFeedChannel, json{{"type", "voxlet.new"}});
    // Waits until a task is queued but does not run it. The service is then destroyed with work
    // still pending, and draining runs that work after its end.
    ASSERT_TRUE(ui.waitPending());
    service.reset();
    ui.drain();
    EXPECT_TRUE(events.empty());
    game.reset(); // outliving the service is harmless
}

TEST_F(ServiceFixture, AudioStatusEventsAreForwarded) {
    std::vector<std::pair<std::string, std::string>> notices;
    // Keep the returned value for as long as notices are wanted. The callback refers to the local
    // vector, which is declared first and so outlives it.
    auto forward = forwardAudioStatus(*service, [&](const std::string& id, const std::string& status) {
        notices.emplace_back(id, status);
    });
    ASSERT_TRUE(signInAndWait());
    ui.runUntil([&] { return false; }, 50ms);
    // Has an audio_file_id but another type, so it becomes an event and no notice: the type
    // decides, not the keys.
    server.publish(kPublicFeedChannel, json{{"type", "voxlet.new"}, {"audio_file_id", "x"}});
    server.publish(kPublicFeedChannel,
                   json{{"type", "audio.status"}, {"audio_file_id", "af1"}, {"status", "ready"}});
    // An absent id is passed on as "", while in the next publication an id of the wrong type drops
    // the whole payload.
    server.publish(kPublicFeedChannel, json{{"type", "audio.status"}, {"status", "failed"}});
    server.publish(kPublicFeedChannel,
                   json{{"type", "audio.status"}, {"audio_file_id", 7}, {"status", "ready"}});
    // Marks the end: publications keep their order, so once this one arrives the four before it
    // have been dealt with.
    server.publish(kPublicFeedChannel, json{{"type", "voxlet.delete"}, {"voxlet_public_id", "last"}});
    // The one with a number for its id is dropped before any listener hears it.
    ASSERT_TRUE(ui.runUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events.back().type(), "voxlet.delete");
    EXPECT_EQ(notices, (std::vector<std::pair<std::string, std::string>>{{"af1", "ready"}, {"", "failed"}}));
    EXPECT_TRUE(log.contains("realtime: dropped audio.status: audio_file_id is not a text (number)"));
}

TEST_F(ServiceFixture, PayloadsOfTheWrongShapeAreLoggedOnceAndReachNoListener) {
    std::vector<CommentNewEvent> comments;
    auto typed =
        on<CommentNewEvent>(service->events, [&](const CommentNewEvent& e) { comments.push_back(e); });
    ASSERT_TRUE(signInAndWait());
    ui.runUntil([&] { return false; }, 50ms);
    // The extra texts here and in the notification below are bait: the last loop looks for their
    // words in the log.
    server.publish(kPublicFeedChannel, json{{"type", "comment.new"}, {"text", "a secret comment"}});
    server.publish(kPublicFeedChannel, json{{"type", "comment.new"}, {"voxlet_public_id", 12}});
    server.publish(kPublicFeedChannel,
                   json{{"type", "notification.new"}, {"delta", "seven"}, {"body", "private words"}});
    server.publish(kPublicFeedChannel, json{{"type", "comment.new"}, {"voxlet_public_id", "v9"}});
    server.publish(kPublicFeedChannel, json{{"type", "test.probe"}, {"n", 3}});
    // Five were published and two comments dropped, which leaves three. The notification still
    // counts, since a delta of the wrong type does not drop it.
    ASSERT_TRUE(ui.runUntil([&] { return events.size() == 3; }));

    // The well-formed comment and the notification, its odd delta read as absent, and the
    // unlisted type with its data.
    EXPECT_EQ(comments, std::vector<CommentNewEvent>{CommentNewEvent{"v9"}});
    EXPECT_EQ(events[0], (Event{NotificationNewEvent{std::nullopt, std::nullopt}}));
    EXPECT_EQ(events[1], (Event{CommentNewEvent{"v9"}}));
    ASSERT_NE(events[2].get<OtherEvent>(), nullptr);
    EXPECT_EQ(events[2].type(), "test.probe");
    EXPECT_EQ((*events[2].get<OtherEvent>()->data)["n"], 3);

    // Gathers both kinds of line, for dropped payloads and for keys read as absent, in the order
    // they were logged.
    std::vector<std::string> about;
    for (const auto& line : log.lines())
        if (line.find("realtime: dropped") != std::string::npos ||
            line.find("read as absent") != std::string::npos)
            about.push_back(line);
    // Comparing the whole list shows that each bad payload is logged once and that the good
    // comment and test.probe add nothing.
    EXPECT_EQ(
        about,
        (std::vector<std::string>{
            "[warning] realtime: dropped comment.new: voxlet_public_id is missing",
            "[warning] realtime: dropped comment.new: voxlet_public_id is not a text (number)",
            "[warning] realtime: notification.new: read as absent: delta is not a whole number (string)",
        }));
    // Goes through the whole log and not just the gathered lines, so a payload's text written
    // anywhere else would be found too.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("private"), std::string::npos) << line;
    }
}

} // namespace sonvela::realtime::testing
