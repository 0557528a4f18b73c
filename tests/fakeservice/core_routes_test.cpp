/*
 * Drives the fake service over HTTP and a realtime connection, and reads most replies through the
 * client's own SDK models, so a reply whose shape drifts from the client fails here. The expected
 * figures are the seed's, so a test must begin with unchanged seed data. The live test posts to a
 * /dev endpoint, waits for the publication to reach a listener and then asks for the summary
 * again, which checks the event and the stored data against each other. Realtime callbacks and the
 * test body share the listener's state under one mutex.
 */
#include "fakeservice/service_fixture.h"

#include "api/api_errors.h"
#include "realtime/centrifuge_client.h"
#include "realtime/websocket_transport.h"
#include "sdk/models/audio_file.h"
#include "sdk/models/game_catalogue.h"
#include "sdk/models/message.h"
#include "sdk/models/reaction_type.h"
#include "sdk/models/summary.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <mutex>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

// Listens on the realtime server as the signed-in member; publications are collected.
class RealtimeListener {
public:
    RealtimeListener(const std::string& url, std::string token) {
        realtime::TransportOptions transport;
        transport.allowPlainLoopback = true;
        realtime::ClientSeams seams;
        seams.socket = realtime::makeBeastTransport(transport);
        realtime::CentrifugeClient::Callbacks callbacks;
        // The lambdas capture this, so the listener has to stay at one address for as long as the
        // client can call them.
        callbacks.onPublication = [this](const std::string& channel, const json& data) {
            std::lock_guard lock(m_mutex);
            m_seen.emplace_back(channel, data);
            m_changed.notify_all();
        };
        callbacks.onState = [this](realtime::ConnectionState state) {
            std::lock_guard lock(m_mutex);
            // A state other than Connected clears the flag again, so a connection that has dropped
            // doesn't go on counting as an earlier success.
            m_connected = state == realtime::ConnectionState::Connected;
            m_changed.notify_all();
        };
        // The token is captured by value because the client may ask for it after the constructor
        // has returned.
        m_client = std::make_unique<realtime::CentrifugeClient>(
            realtime::CentrifugeClient::Options{url, "test", "1"},
            [token](realtime::CentrifugeClient::TokenCallback done) { done(token); }, std::move(callbacks),
            std::move(seams));
        m_client->connect();
    }

    bool connected() {
        std::lock_guard lock(m_mutex);
        return m_connected;
    }
    std::size_t seen() {
        std::lock_guard lock(m_mutex);
        return m_seen.size();
    }

    bool waitConnected() {
        std::unique_lock lock(m_mutex);
        // The predicate is checked before sleeping, so a connection made before this call isn't
        // missed. A timeout comes back as false, leaving the caller to assert on it.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_connected; });
    }

    /// The first publication of that type, waiting up to ten seconds.
    std::optional<std::pair<std::string, json>> waitFor(const std::string& type) {
        // Seen publications are kept, and the whole list is scanned on each wake, so one that
        // arrived before the call still counts and other types in between do no harm. After a
        // timeout the result is empty.
        std::unique_lock lock(m_mutex);
        std::optional<std::pair<std::string, json>> found;
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const auto& seen : m_seen)
                if (seen.second.value("type", "") == type)
                    found = seen;
            return found.has_value();
        });
        return found;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_connected = false;
    std::vector<std::pair<std::string, json>> m_seen;
    // Declared last so that it is destroyed first, while the mutex, the condition variable and the
    // list its callbacks use still exist.
    std::unique_ptr<realtime::CentrifugeClient> m_client;
};

class CoreRoutes : public fixture::SignedInServiceTest {
protected:
    // Uses EXPECT, since the ASSERT macros return without a value and can't be used in a function
    // that returns one.
    sdk::models::Summary summary(bool signedIn) {
        auto res = signedIn ? api->Get("/summary", bearer()) : api->Get("/summary");
        EXPECT_TRUE(res && res->status == 200);
        return json::parse(res->body).get<sdk::models::SummaryResponse>().data;
    }

    // Sends no Authorization header: the control endpoints are called here without signing in.
    httplib::Result postJson(const std::string& path, const json& body) {
        return api->Post(path.c_str(), body.dump(), "application/json");
    }
};

TEST_F(CoreRoutes, SummaryCountsTheSeedForTheMemberAndOnlyHangoutsForOthers) {
    const auto mine = summary(true);
    EXPECT_EQ(mine.active_hangouts, 2);
    EXPECT_EQ(mine.unread_notifications, 2);
    EXPECT_EQ(mine.unread_messages, 3);
    EXPECT_EQ(mine.pending_follow_requests, 1);

    // Signed out, the route answers with the hangout count and an empty role, so the unread fields
    // are absent instead of zero.
    const auto anyone = summary(false);
    EXPECT_EQ(anyone.active_hangouts, 2);
    EXPECT_FALSE(anyone.unread_notifications.has_value());
    EXPECT_FALSE(anyone.unread_messages.has_value());

    // An unknown token is treated like no token: the signed-out summary comes back, without the
    // member's counts.
    auto stale = api->Get("/summary", httplib::Headers{{"Authorization", "Bearer stale"}});
    ASSERT_TRUE(stale);
    EXPECT_FALSE(json::parse(stale->body)["data"].contains("unread_notifications"));
}

TEST_F(CoreRoutes, AnswersInTheShapesTheClientReads) {
    auto types = api->Get("/reaction-types");
    ASSERT_TRUE(types && types->status == 200);
    const auto list = json::parse(types->body).get<sdk::models::ReactionTypesListResponse>();
    EXPECT_TRUE(list.success);
    ASSERT_EQ(list.data.reaction_types.size(), 5u);
    EXPECT_EQ(list.data.reaction_types[0].name, "like");

    auto games = api->Get("/games?renderer=1", bearer());
    ASSERT_TRUE(games && games->status == 200);
    const auto catalogue = json::parse(games->body).get<sdk::models::GameCatalogueResponse>().data;
    // Only what the service deals: the seeded Chess and Dots and Boxes would be refused.
    std::vector<std::string> keys;
    for (const auto& game : catalogue.games)
        keys.push_back(game.key);
    // Comparing whole vectors pins the order as well as the choice: the route filters the seeded
    // list in place order, and the client shows it as it comes.
    EXPECT_EQ(keys, (std::vector<std::string>{"crazy-eights", "noughts", "pig", "ladders"}));
    EXPECT_EQ(catalogue.games[0].name, "Crazy Eights");

    auto audio = api->Get("/voxlets/vx-canal-dawn/audio", bearer());
    ASSERT_TRUE(audio && audio->status == 200);
    const auto address = json::parse(audio->body).get<sdk::models::AudioUrlSuccessResponse>().data;
    // The route builds the address from the request's Host header, so it has to lead back to the
    // server that was asked.
    const std::string prefix = service->apiUrl() + "/dev/audio/";
    ASSERT_EQ(address.signedUrl.rfind(prefix, 0), 0u) << address.signedUrl;
    // Cutting off the server's base URL leaves the path, which is what the HTTP client takes.
    auto wav = api->Get(address.signedUrl.substr(service->apiUrl().size()).c_str());
    ASSERT_TRUE(wav && wav->status == 200);
    EXPECT_EQ(wav->body.substr(0, 4), "RIFF");
    // A 44-byte WAV header and 94 × 8000 samples of two bytes give 1,504,044 bytes.
    EXPECT_EQ(wav->body.size(), 44u + 94u * 8000u * 2u); // the seeded 94 s, mono 16-bit 8 kHz

    // Missing things answer with the API's error body, which the client turns into its own error.
    for (const char* path : {"/voxlets/vx-nothing/audio", "/no/such/endpoint"}) {
        // The first path matches a route that finds no voxlet; the second matches no route. Both
        // must give the same kind of error body.
        auto missing = api->Get(path);
        ASSERT_TRUE(missing) << path;
        const Error error = api::httpError(missing->status, missing->body);
        EXPECT_EQ(error.status, 404) << path;
        EXPECT_EQ(error.code, "NOT_FOUND") << path;
        EXPECT_FALSE(error.message.empty()) << path;
    }
}

TEST_F(CoreRoutes, ControlEndpointsChangeTheDataAndTellTheMemberLive) {
    // Started before the real listener and checked at the end, so it has had the whole test in
    // which to connect or receive something.
    RealtimeListener stranger(service->realtimeUrl(), "not-a-session");
    RealtimeListener listener(service->realtimeUrl(), token);
    // Posting waits for the connection, as an event published earlier could pass the listener by.
    ASSERT_TRUE(listener.waitConnected());

    auto added = postJson("/dev/notifications", {{"actor", "mina"}, {"voxlet", "vx-book-club-7"}});
    ASSERT_TRUE(added && added->status == 201);
    const auto notified = listener.waitFor("notification.new");
    ASSERT_TRUE(notified);
    EXPECT_EQ(notified->first, "user:" + account.userId);
    EXPECT_EQ(notified->second["delta"], 1);
    // The event said delta 1 and the recount goes from the seed's 2 to 3, so a client adding
    // deltas agrees with one that asks again.
    EXPECT_EQ(summary(true).unread_notifications, 3);

    auto sent = postJson("/dev/messages",
                         {{"conversation_id", 103}, {"sender", "jonas.b"}, {"text", "Storm at six"}});
    ASSERT_TRUE(sent && sent->status == 201);
    const auto messaged = listener.waitFor("message.new");
    ASSERT_TRUE(messaged);
    EXPECT_EQ(messaged->second["conversation_id"], 103);
    EXPECT_EQ(messaged->second["delta"], 1);
    const auto message = messaged->second["message"].get<sdk::models::Message>();
    EXPECT_EQ(message.content.text, "Storm at six");
    EXPECT_EQ(message.sender.username, "jonas.b");
    // The seed's 3 unread messages and this one.
    EXPECT_EQ(summary(true).unread_messages, 4);

    // The body names no channel, and the publication still reaches the signed-in member, with its
    // fields passed through.
    auto raw = postJson("/dev/realtime/publish", {{"data", {{"type", "hangout.new"}, {"id", "h-1"}}}});
    ASSERT_TRUE(raw && raw->status == 200);
    const auto published = listener.waitFor("hangout.new");
    ASSERT_TRUE(published);
    EXPECT_EQ(published->second["id"], "h-1");

    // Only a signed-in member's token opens the realtime connection.
    EXPECT_FALSE(stranger.connected());
    EXPECT_EQ(stranger.seen(), 0u);
}

TEST_F(CoreRoutes, ControlEndpointsRefuseBadInputAndChangeNothing) {
    // Entries pair a path with a body that has one wrong value among good ones. The second has a
    // known actor and an unknown voxlet, so a handler that stored before checking everything would
    // show up in the counts below.
    const json bad[][2] = {
        {"/dev/notifications", {{"actor", "nobody"}}},
        {"/dev/notifications", {{"actor", "mina"}, {"voxlet", "vx-nothing"}}},
        {"/dev/messages", {{"conversation_id", 999}, {"sender", "mina"}, {"text", "x"}}},
        {"/dev/messages", {{"conversation_id", 101}, {"sender", "nobody"}, {"text", "x"}}},
        {"/dev/realtime/publish", {{"data", "not an object"}}},
    };
    for (const auto& [path, body] : bad) {
        auto res = postJson(path.get<std::string>(), body);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 400) << path << " " << body;
        EXPECT_EQ(api::httpError(res->status, res->body).code, "VALIDATION_ERROR") << path;
    }
    auto notJson = api->Post("/dev/notifications", "{oops", "application/json");
    ASSERT_TRUE(notJson);
    EXPECT_EQ(notJson->status, 400);

    // Still the seed's figures, so the refused requests left nothing behind.
    const auto after = summary(true);
    EXPECT_EQ(after.unread_notifications, 2);
    EXPECT_EQ(after.unread_messages, 3);
}

} // namespace
} // namespace sonvela::fakeservice
