// The local service's realtime server as a real one behaves: the frames it sends against the
// protocol's reply shapes, the closes for commands out of order, and the client's paths it drives
// (pings, expiry and refresh, lost history) through the control endpoints.
#include "fakeservice/service_fixture.h"

#include "realtime/centrifuge_client.h"
#include "realtime/websocket_transport.h"
#include "support/manual_clock.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

/// Waits on a condition that other threads change under `mutex`.
struct Waiter {
    // Guards whatever the predicates read, here the fields of RawConnection and the counters of
    // the client tests.
    std::mutex mutex;
    std::condition_variable changed;
    // The change is made under the lock, so it can't fall between a waiter's check and its sleep
    // and go unnoticed. The notice is given after the lock is released, so a woken thread needn't
    // wait for it.
    template <typename Fn> void note(Fn fn) {
        {
            std::lock_guard lock(mutex);
            fn();
        }
        changed.notify_all();
    }
    // The predicate runs with the mutex held: it may read the guarded fields, but must not call
    // note or until, as the mutex can't be locked twice. When the limit runs out the result is
    // what the predicate says then.
    template <typename Pred> bool until(Pred pred, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, pred);
    }
};

/// A bare WebSocket to the realtime server: sends what it is given, keeps what comes back.
class RawConnection : public Waiter {
public:
    // Returns when the socket has opened or closed, or after ten seconds with neither, so callers
    // check opened where it matters. The handlers are set before start, so no early event is
    // missed.
    explicit RawConnection(const std::string& url) : socket(realtime::makeBeastTransport(loopback())) {
        socket->setHandlers({
            [this](const std::string& text) {
                note([&] {
                    frames.push_back(text);
                    std::size_t start = 0;
                    // A frame may carry several objects, one to a line. In a text of two empty
                    // objects with a newline between, 5 characters long, the pieces are 0 to 2 and
                    // 3 to 5; start is then 6 and the loop ends. An empty piece, as after a
                    // closing newline, becomes a value that is no object.
                    while (start <= text.size()) {
                        auto end = std::min(text.find('\n', start), text.size());
                        objects.push_back(json::parse(text.substr(start, end - start), nullptr, false));
                        start = end + 1;
                    }
                });
            },
            [this] { note([&] { opened = true; }); },
            [this](int code, const std::string& reason) { note([&] {
                                                              closed = {code, reason};
                                                          }); },
        });
        socket->configure(url, {});
        socket->start();
        until([&] { return opened || closed.first != 0; });
    }
    // The socket is declared first and so destroyed last, after the lists its handlers write to.
    // It is stopped here while they still exist.
    ~RawConnection() { socket->stop(); }

    void send(const json& command) { socket->send(command.dump()); }
    /// The object that answered the id, waiting for it.
    std::optional<json> reply(int id) {
        // Empty when the connection closed or ten seconds passed without an answer. Ids must be
        // above 0, because an object without one, such as a push, counts as 0.
        std::optional<json> found;
        // The objects are searched before the close is looked at, so an answer that came just
        // ahead of the close is still found.
        until([&] {
            for (const auto& o : objects)
                if (o.is_object() && o.value("id", 0) == id)
                    found = o;
            return found.has_value() || closed.first != 0;
        });
        return found;
    }
    // After ten seconds without a close this gives code 0 and an empty reason, which matches no
    // expected close.
    std::pair<int, std::string> waitClose() {
        until([&] { return closed.first != 0; });
        std::lock_guard lock(mutex);
        return closed;
    }

    std::unique_ptr<realtime::WebSocketTransport> socket;
    bool opened = false;
    // Code 0 stands for not closed yet. The waits watch it so that a lost connection ends them at
    // once.
    std::pair<int, std::string> closed{0, ""};
    // Texts as they came, while objects holds the same content split up; comparing the two sizes
    // shows whether replies were batched.
    std::vector<std::string> frames;
    std::vector<json> objects;

private:
    static realtime::TransportOptions loopback() {
        realtime::TransportOptions options;
        options.allowPlainLoopback = true;
        return options;
    }
};

/// Where `actual` departs from `shape`: shape leaves "<string>", "<number>", "<bool>", "<object>" (any
/// object) and "<array>" name a type, other leaves are exact values, and a shape object names every
/// member the actual object has. Empty when it matches.
std::string departure(const json& actual, const json& shape, const std::string& path = "") {
    // A string in a shape must not be empty, since its first character decides whether it names a
    // type or is an exact value.
    if (shape.is_string() && shape.get<std::string>().front() == '<') {
        const auto kind = shape.get<std::string>();
        const bool ok = (kind == "<string>" && actual.is_string()) ||
                        (kind == "<number>" && actual.is_number_unsigned()) ||
                        (kind == "<bool>" && actual.is_boolean()) ||
                        (kind == "<object>" && actual.is_object()) ||
                        (kind == "<array>" && actual.is_array());
        return ok ? "" : path + ": " + actual.dump() + " is no " + kind;
    }
    if (shape.is_object()) {
        if (!actual.is_object())
            return path + ": " + actual.dump() + " is no object";
        // Members the shape doesn't know are refused first, so an empty shape object matches only
        // an empty object.
        for (const auto& [key, value] : actual.items())
            if (!shape.contains(key))
                return path + "." + key + ": not in the reply's shape";
        for (const auto& [key, value] : shape.items()) {
            if (!actual.contains(key))
                return path + "." + key + ": missing";
            // The path grows with each level, and the first difference ends the search. An id of 3
            // where the shape has 2 reads ".id: 3 is not 2".
            if (auto d = departure(actual[key], value, path + "." + key); !d.empty())
                return d;
        }
        return "";
    }
    return actual == shape ? "" : path + ": " + actual.dump() + " is not " + shape.dump();
}

// These three members and no others make up a plain subscription. A recovering one has two more,
// so its case below spells out its own shape.
const json kSubscribed = {{"recoverable", "<bool>"}, {"epoch", "<string>"}, {"offset", "<number>"}};

// The id may be any number because the cases fail on different commands; the code must match
// exactly.
json errorShape(int code) {
    return {{"id", "<number>"}, {"error", {{"code", code}, {"message", "<string>"}}}};
}

class RealtimeRoutes : public fixture::SignedInServiceTest {
protected:
    httplib::Result post(const std::string& path, const json& body) {
        return api->Post(path.c_str(), body.dump(), "application/json");
    }
    json stats() {
        auto res = api->Get("/dev/realtime/stats");
        EXPECT_TRUE(res && res->status == 200);
        return json::parse(res->body)["data"];
    }
    /// Polls what no callback announces (the server's counts) until it holds.
    template <typename Pred> bool eventually(Pred pred) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // Takes id 1, so the commands that follow a connect start at 2.
    json connect(const std::string& t) { return {{"id", 1}, {"connect", {{"token", t}, {"name", "test"}}}}; }
};

TEST_F(RealtimeRoutes, FramesMatchTheProtocolsReplyShapes) {
    const std::string own = "user:" + account.userId;
    // Ping 25 and pong true are exact: they are what the service announces while no settings have
    // been posted. The member's own channel is listed although the client never asked for it.
    const json connectShape = {{"id", "<number>"},
                               {"connect",
                                {{"client", "<string>"},
                                 {"version", "<string>"},
                                 {"ping", 25u},
                                 {"pong", true},
                                 {"expires", true},
                                 {"ttl", "<number>"},
                                 {"subs", {{own, kSubscribed}}}}}};
    struct Case {
        const char* name;
        std::vector<json> after; ///< sent after a successful connect
        json shape;              ///< of the reply to the last command
    };
    // Codes 102 to 105 come as replies with an error and leave the connection open, unlike the
    // mistakes in the next test, which close it.
    const std::vector<Case> cases = {
        {"connect", {}, connectShape},
        {"subscribe",
         {{{"id", 2}, {"subscribe", {{"channel", "feed:public"}}}}},
         {{"id", 2u}, {"subscribe", kSubscribed}}},
        {"subscribe twice",
         {{{"id", 2}, {"subscribe", {{"channel", "feed:public"}}}},
          {{"id", 3}, {"subscribe", {{"channel", "feed:public"}}}}},
         errorShape(105)},
        {"unknown namespace", {{{"id", 2}, {"subscribe", {{"channel", "nowhere:1"}}}}}, errorShape(102)},
        {"server-side namespace",
         {{{"id", 2}, {"subscribe", {{"channel", "user:someone"}}}}},
         errorShape(103)},
        {"recovery with any epoch",
         {{{"id", 2},
           {"subscribe", {{"channel", "feed:public"}, {"recover", true}, {"epoch", ""}, {"offset", 0}}}}},
         {{"id", 2u},
          {"subscribe",
           {{"recoverable", "<bool>"},
            {"epoch", "<string>"},
            {"offset", "<number>"},
            {"was_recovering", true},
            {"recovered", true}}}}},
        {"unsubscribe",
         {{{"id", 2}, {"subscribe", {{"channel", "feed:public"}}}},
          {{"id", 3}, {"unsubscribe", {{"channel", "feed:public"}}}}},
         {{"id", 3u}, {"unsubscribe", json::object()}}},
        {"refresh",
         {{{"id", 2}, {"refresh", {{"token", token}}}}},
         {{"id", 2u}, {"refresh", {{"expires", true}, {"ttl", "<number>"}}}}},
        {"unknown method", {{{"id", 2}, {"rpc", {{"method", "x"}}}}}, errorShape(104)},
    };
    for (const auto& c : cases) {
        // A new connection for each case, so a channel held in one can't turn the next case's
        // subscribe into error 105.
        RawConnection raw(service->realtimeUrl());
        ASSERT_TRUE(raw.opened) << c.name;
        raw.send(connect(token));
        auto reply = raw.reply(1);
        ASSERT_TRUE(reply) << c.name;
        // Stays 1 when nothing follows the connect, so the first case checks the connect reply
        // itself.
        int last = 1;
        for (const auto& command : c.after) {
            raw.send(command);
            last = command["id"];
        }
        reply = raw.reply(last);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(departure(*reply, c.shape), "") << c.name << ": " << reply->dump();
    }

    // Publications come as pushes of their own shape.
    RawConnection raw(service->realtimeUrl());
    raw.send(connect(token));
    ASSERT_TRUE(raw.reply(1));
    ASSERT_EQ(post("/dev/realtime/publish", {{"data", {{"type", "x"}}}})->status, 200);
    // The connect reply is the first object and the push the second. The publish named no channel
    // and so went to the member's own.
    ASSERT_TRUE(raw.until([&] { return raw.objects.size() == 2; }));
    // Declared after raw and therefore released before it, so the lock isn't held while the socket
    // stops.
    std::lock_guard lock(raw.mutex);
    EXPECT_EQ(departure(raw.objects[1],
                        {{"push",
                          {{"channel", own}, {"pub", {{"data", {{"type", "x"}}}, {"offset", "<number>"}}}}}}),
              "");
}

TEST_F(RealtimeRoutes, CommandsOutOfOrderAndBadTokensClose) {
    struct Case {
        const char* name;
        std::vector<json> commands;
        int code;
        const char* reason;
    };
    const json subscribe = {{"id", 2}, {"subscribe", {{"channel", "feed:public"}}}};
    // Code 3501 answers a command out of order or without an id, and 3500 a token the check
    // refuses, whether it comes with a connect or a refresh.
    const std::vector<Case> cases = {
        {"subscribe before connect", {subscribe}, 3501, "bad request"},
        {"refresh before connect", {{{"id", 1}, {"refresh", {{"token", token}}}}}, 3501, "bad request"},
        {"second connect",
         {connect(token), {{"id", 2}, {"connect", {{"token", token}}}}},
         3501,
         "bad request"},
        {"command without an id",
         {connect(token), {{"subscribe", {{"channel", "feed:public"}}}}},
         3501,
         "bad request"},
        {"unknown token", {connect("not-a-session")}, 3500, "invalid token"},
        {"empty token", {connect("")}, 3500, "invalid token"},
        {"refresh with a bad token",
         {connect(token), {{"id", 2}, {"refresh", {{"token", "nope"}}}}},
         3500,
         "invalid token"},
    };
    for (const auto& c : cases) {
        RawConnection raw(service->realtimeUrl());
        ASSERT_TRUE(raw.opened) << c.name;
        // Sent back to back without waiting for replies; what counts is the close that the last
        // one brings.
        for (const auto& command : c.commands)
            raw.send(command);
        EXPECT_EQ(raw.waitClose(), (std::pair<int, std::string>{c.code, c.reason})) << c.name;
    }
}

TEST_F(RealtimeRoutes, ControlEndpointsPushCloseAndBatch) {
    // Set before the connection is made: the delay lets objects gather, and the check that frames
    // are fewer than objects depends on it.
    ASSERT_EQ(post("/dev/realtime/settings", {{"write_delay_ms", 30}})->status, 200);
    {
        RawConnection raw(service->realtimeUrl());
        raw.send(connect(token));
        raw.send({{"id", 2}, {"subscribe", {{"channel", "feed:public"}}}});
        // The subscription must stand before the server is told to end it, or there would be
        // nothing to push.
        ASSERT_TRUE(raw.reply(2));
        ASSERT_EQ(post("/dev/realtime/unsubscribe", {{"channel", "feed:public"}, {"code", 2500}})->status,
                  200);
        ASSERT_EQ(
            post("/dev/realtime/close", {{"code", 3005}, {"reason", "expired"}, {"advice", true}})->status,
            200);
        // Both pushes go out ahead of the close, so after this wait they must be among the
        // objects.
        EXPECT_EQ(raw.waitClose(), (std::pair<int, std::string>{3005, "expired"}));
        std::lock_guard lock(raw.mutex);
        EXPECT_LT(raw.frames.size(), raw.objects.size()); // several objects shared a frame
        // Each push is looked for among all the objects, so replies in between don't matter.
        bool unsubscribed = false, advised = false;
        for (const auto& o : raw.objects) {
            unsubscribed |=
                departure(o, {{"push",
                               {{"channel", "feed:public"},
                                {"unsubscribe", {{"code", 2500}, {"reason", "<string>"}}}}}}) == "";
            advised |=
                departure(o, {{"push", {{"disconnect", {{"code", 3005}, {"reason", "expired"}}}}}}) == "";
        }
        EXPECT_TRUE(unsubscribed) << json(raw.objects).dump();
        EXPECT_TRUE(advised);
    }
    // One code below the range, none at all, and one given as a string.
    for (const json& bad : {json{{"code", 1000}}, json{{"reason", "no code"}}, json{{"code", "3001"}}})
        EXPECT_EQ(post("/dev/realtime/close", bad)->status, 400) << bad;
    EXPECT_EQ(post("/dev/realtime/settings", {{"ping_interval_ms", -1}})->status, 400);
    // An epoch alone isn't enough; the channel must be named.
    EXPECT_EQ(post("/dev/realtime/history", {{"epoch", true}})->status, 400);
}

TEST_F(RealtimeRoutes, StatsCountTheConnectionsThatHoldEachChannel) {
    const std::string own = "user:" + account.userId;
    // Asks the service anew on each call, so it can be polled.
    const auto holders = [&] { return stats()["channels"]; };
    EXPECT_EQ(stats()["member_channel"], own);
    EXPECT_EQ(holders(), json::object());
    {
        RawConnection first(service->realtimeUrl());
        first.send(connect(token));
        ASSERT_TRUE(first.reply(1));
        EXPECT_EQ(holders(), (json{{own, 1}})) << "the server subscribes the member's channel itself";

        // Seen as held means delivered: the count is taken before the reply goes out, and every
        // publication after it follows the reply on the connection.
        int id = 2;
        // A round uses id and id + 1, beginning with 2 and 3, so id is 12 after the five rounds.
        // Ids must not repeat, since reply would take an old answer for the new one.
        for (int round = 0; round < 5; ++round, id += 2) {
            first.send({{"id", id}, {"subscribe", {{"channel", "feed:public"}}}});
            // The subscribe reply isn't awaited: the publish goes out as soon as the count shows
            // the channel.
            ASSERT_TRUE(eventually([&] { return holders().contains("feed:public"); })) << round;
            // A tag of its own for each round, because publications from earlier rounds are still
            // in the list.
            const auto tag = "round " + std::to_string(round);
            ASSERT_EQ(post("/dev/realtime/publish", {{"channel", "feed:public"}, {"data", {{"type", tag}}}})
                          ->status,
                      200);
            EXPECT_TRUE(first.until([&] {
                for (const auto& o : first.objects) {
                    // The defaults let replies, which have no push, come out as an empty type. The
                    // object check comes first because value throws on anything else.
                    const auto pub = o.is_object()
                                         ? o.value("push", json::object()).value("pub", json::object())
                                         : json::object();
                    if (pub.value("data", json::object()).value("type", "") == tag)
                        return true;
                }
                return false;
            })) << tag;
            first.send({{"id", id + 1}, {"unsubscribe", {{"channel", "feed:public"}}}});
            // Once this reply is here the count has already dropped, so the next line reads it
            // without polling.
            ASSERT_TRUE(first.reply(id + 1));
            EXPECT_EQ(holders(), (json{{own, 1}})) << round;
        }

        first.send({{"id", id}, {"subscribe", {{"channel", "feed:public"}}}});
        ASSERT_TRUE(first.reply(id));
        RawConnection second(service->realtimeUrl());
        second.send(connect(token));
        ASSERT_TRUE(second.reply(1));
        // Both connections hold the member's channel, but only the first one the feed.
        EXPECT_EQ(holders(), (json{{"feed:public", 1}, {own, 2}}));

        // A subscription the server ends, and a refused second subscribe, count as nothing more.
        ASSERT_EQ(post("/dev/realtime/unsubscribe", {{"channel", own}, {"code", 2500}})->status, 200);
        // The member's channel ends on both connections at once, and its entry disappears rather
        // than staying at 0.
        ASSERT_TRUE(eventually([&] { return holders() == json{{"feed:public", 1}}; })) << holders();
        // The channel is still held, so this one is refused and the count stays at 1.
        first.send({{"id", id + 1}, {"subscribe", {{"channel", "feed:public"}}}});
        ASSERT_TRUE(first.reply(id + 1));
        EXPECT_EQ(holders(), (json{{"feed:public", 1}}));
    }
    // Polled, because the server may notice the closed sockets a little later.
    EXPECT_TRUE(eventually([&] { return holders() == json::object(); })) << "closed connections hold nothing";
}

/// The program's own client against the local service, on a manual clock.
class RealtimeClientRoutes : public RealtimeRoutes {
protected:
    void makeClient() {
        realtime::TransportOptions transport;
        transport.allowPlainLoopback = true;
        realtime::ClientSeams seams;
        seams.socket = realtime::makeBeastTransport(transport);
        // The client's time moves only when a test advances this clock. The server doesn't follow
        // it: its pings arrive without any advance.
        seams.clock = &clock;
        seams.tick = std::chrono::milliseconds(2);
        // A fixed draw in place of a random one, so waits that depend on it are the same in each
        // run.
        seams.uniform = [] { return 0.0; };
        realtime::CentrifugeClient::Callbacks callbacks;
        callbacks.onPublication = [this](const std::string&, const json&) {
            w.note([&] { ++publications; });
        };
        // Adds 1 when a channel comes on and 0 when it goes off, so a reconnect brings the count
        // to 2.
        callbacks.onChannelState = [this](const std::string&, bool on) { w.note([&] { confirms += on; }); };
        callbacks.onRecovered = [this](bool all) { w.note([&] { recovered.push_back(all); }); };
        callbacks.onLog = [this](const std::string& line) { w.note([&] { log.push_back(line); }); };
        // The token callback answers with the fixture's one token each time, so after a logout the
        // client still offers the revoked one.
        client = std::make_unique<realtime::CentrifugeClient>(
            realtime::CentrifugeClient::Options{service->realtimeUrl(), "test", "1"},
            [this](realtime::CentrifugeClient::TokenCallback done) { done(token); }, std::move(callbacks),
            std::move(seams));
        client->subscribe("feed:public");
        client->connect();
    }
    // The callbacks write to this fixture and the client uses its clock, so the client goes first.
    void TearDown() override { client.reset(); }
    // Searches all lines since the start of the test, so the text must fit just the event that is
    // meant.
    bool logged(const std::string& text) {
        return w.until([&] {
            for (const auto& line : log)
                if (line.find(text) != std::string::npos)
                    return true;
            return false;
        });
    }
    // The state is read again when a callback wakes the wait, and once more when the limit runs
    // out.
    bool connected() {
        return w.until([&] { return client->state() == realtime::ConnectionState::Connected; });
    }

    test::ManualClock clock;
    Waiter w;
    int publications = 0;
    int confirms = 0;
    std::vector<bool> recovered;
    std::vector<std::string> log;
    std::unique_ptr<realtime::CentrifugeClient> client;
};

TEST_F(RealtimeClientRoutes, PingsAreAnsweredAndAServerThatStopsIsLeft) {
    // Posted before the client exists, so the connection has the short interval from its start.
    ASSERT_EQ(post("/dev/realtime/settings", {{"ping_interval_ms", 20}})->status, 200);
    makeClient();
    ASSERT_TRUE(connected());
    ASSERT_TRUE(eventually([&] { return stats()["pongs"].get<int>() >= 3; }));
    // The connection itself stays open, so it is up to the client to notice the silence and leave.
    ASSERT_EQ(post("/dev/realtime/settings", {{"pinging", false}})->status, 200);
    // Every ping sent has been answered, so none is still on its way to land after the clock moves.
    ASSERT_TRUE(eventually([&] {
        // Both counts come from one answer; two requests could have a ping between them.
        const json now = stats();
        return now["pongs"].get<int>() >= now["pings"].get<int>();
    }));
    clock.advance(11s + 1ms); // the announced second plus the grace
    ASSERT_TRUE(logged("realtime: closed 4001 no ping"));
}

TEST_F(RealtimeClientRoutes, TheTokenIsRefreshedBeforeItExpiresAndARevokedOneEndsTheConnection) {
    // The lifetime of 36 and the step of 6 belong together: the client is due to refresh with 30
    // seconds left. Ping 0 announces no pings, so moving the clock can't end the connection for
    // want of one.
    ASSERT_EQ(post("/dev/realtime/settings", {{"token_lifetime", 36}, {"ping", 0}})->status, 200);
    makeClient();
    ASSERT_TRUE(connected());
    clock.advance(6s);
    ASSERT_TRUE(eventually([&] { return stats()["refreshes"] == 1; }));
    EXPECT_TRUE(w.until([&] { return client->state() == realtime::ConnectionState::Connected; }));

    httplib::Client auth("127.0.0.1", service->ports().auth);
    // Revokes the session while the connection stays up; the client meets it at its next refresh.
    ASSERT_EQ(auth.Post("/auth/v1/logout", bearer(), "", "application/json")->status, 204);
    // The refresh gave another 36 seconds, so the next one is due after 6 more.
    clock.advance(6s);
    // A refused token is final, unlike the 3001 in the next test, after which the client connects
    // again.
    ASSERT_TRUE(logged("realtime: closed for good (3500 invalid token)"));
    EXPECT_EQ(client->state(), realtime::ConnectionState::Disconnected);
}

TEST_F(RealtimeClientRoutes, ForgottenHistoryIsReportedOnceAsNotRecovered) {
    makeClient();
    // The subscription must be confirmed before the publish, so that the client receives the event
    // and has a position to recover from.
    ASSERT_TRUE(w.until([&] { return confirms == 1; }));
    ASSERT_EQ(post("/dev/realtime/publish", {{"channel", "feed:public"}, {"data", {{"type", "a"}}}})->status,
              200);
    ASSERT_TRUE(w.until([&] { return publications == 1; }));

    ASSERT_EQ(post("/dev/realtime/close", {{"code", 3001}, {"reason", "shutdown"}})->status, 200);
    ASSERT_TRUE(logged("realtime: closed 3001 shutdown"));
    // Published while the client is away, since its reconnect waits for the clock. Forgetting the
    // history afterwards leaves a gap the server can't fill.
    ASSERT_EQ(post("/dev/realtime/publish", {{"channel", "feed:public"}, {"data", {{"type", "b"}}}})->status,
              200);
    ASSERT_EQ(post("/dev/realtime/history", {{"channel", "feed:public"}})->status, 200);
    // Brings the clock to the reconnect, whose delay is fixed by the draw of 0.
    clock.advance(500ms);
    // One report and a second confirmation: the channel is held again even though events were
    // lost.
    ASSERT_TRUE(w.until([&] { return recovered.size() == 1 && confirms == 2; }));
    std::lock_guard lock(w.mutex);
    EXPECT_FALSE(recovered[0]);
    // The second event never arrived; the client learns of it only through the report.
    EXPECT_EQ(publications, 1);
}

} // namespace
} // namespace sonvela::fakeservice
