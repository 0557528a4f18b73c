// The media server's notices of who joined and left a hangout's room: a member's own leave takes
// them off the stage or out of the audience, so the list's and the peek's counts fall; a connection
// lost without a leave leaves them uncounted until they are back; a notice that isn't the media
// server's, or that no longer holds, changes nothing.

#include "fakeservice/media_token.h"
#include "fakeservice/routes.h"
#include "fakeservice/service_fixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kBookClubPath = "/hangouts/hg-book-club";

json notice(const std::string& event, const std::string& identity, const std::string& reason = {},
            std::optional<std::int64_t> joinedAtMs = std::nullopt) {
    json participant = {{"identity", identity}, {"sid", "PA_" + identity}};
    if (!reason.empty())
        participant["disconnectReason"] = reason;
    if (joinedAtMs)
        participant["joinedAtMs"] = *joinedAtMs;
    return {{"event", event}, {"room", {{"name", "hg-book-club"}}}, {"participant", participant}};
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class LeaveNoticeRoutes : public fixture::TwoMembersServiceTest {
protected:
    void SetUp() override {
        TwoMembersServiceTest::SetUp();
        if (HasFatalFailure())
            return;
        // River hosts from the stage, Mina listens.
        ASSERT_EQ(enter(token), 200);
        ASSERT_EQ(enter(minaToken), 200);
    }

    int enter(const std::string& as) {
        auto res = api->Post(std::string(kBookClubPath) + "/token", {{"Authorization", "Bearer " + as}}, "{}",
                             "application/json");
        return res ? res->status : 0;
    }

    /// Posts the notice as the media server would, signed with `keys` over `signedBody` (the body
    /// itself unless a test changes it after signing).
    int tell(const json& body, std::optional<MediaKeys> keys = std::nullopt,
             std::optional<std::string> signedBody = std::nullopt,
             std::chrono::system_clock::time_point at = std::chrono::system_clock::now()) {
        const auto text = body.dump();
        const auto signature =
            mediaWebhookToken(keys.value_or(service->mediaKeys()), signedBody.value_or(text), at);
        auto res = api->Post(kMediaWebhookPath, {{"Authorization", "Bearer " + signature}}, text,
                             "application/json");
        return res ? res->status : 0;
    }

    json occupancy() {
        auto res = api->Get("/hangouts?visibility=public&status=open&limit=50",
                            {{"Authorization", "Bearer " + token}});
        if (!res || res->status != 200)
            return {};
        return json::parse(res->body)["data"]["hangouts"][0]["occupancy"];
    }
    json peek() {
        auto res = api->Get(std::string(kBookClubPath) + "/peek", {{"Authorization", "Bearer " + minaToken}});
        return res && res->status == 200 ? json::parse(res->body)["data"] : json();
    }
    std::string handOf(const std::string& id) {
        auto res = api->Get(std::string(kBookClubPath) + "/state", {{"Authorization", "Bearer " + token}});
        if (!res || res->status != 200)
            return {};
        const auto state = json::parse(res->body);
        for (const auto& p : state["data"]["participants"])
            if (p["profile"]["id"] == id)
                return p["hand_state"];
        return {};
    }
    std::size_t inState() {
        auto res = api->Get(std::string(kBookClubPath) + "/state", {{"Authorization", "Bearer " + token}});
        return res && res->status == 200 ? json::parse(res->body)["data"]["participants"].size() : 0;
    }
};

json counts(int stage, int audience) {
    return {{"on_stage", stage}, {"audience", audience}};
}

TEST_F(LeaveNoticeRoutes, AMembersOwnLeaveTakesThemOffTheStageOrOutOfTheAudience) {
    ASSERT_EQ(occupancy(), counts(1, 1));
    auto raised = api->Post(std::string(kBookClubPath) + "/hand", {{"Authorization", "Bearer " + minaToken}},
                            R"({"state":"raised"})", "application/json");
    ASSERT_TRUE(raised && raised->status == 200);
    ASSERT_EQ(tell(notice("participant_left", minaId, "CLIENT_INITIATED", nowMs())), 200);
    EXPECT_EQ(occupancy(), counts(1, 0));
    EXPECT_EQ(peek()["audience_count"], 0);
    EXPECT_EQ(inState(), 1u) << "she is no participant any more";

    ASSERT_EQ(tell(notice("participant_left", account.userId, "CLIENT_INITIATED", nowMs())), 200);
    EXPECT_EQ(occupancy(), counts(0, 0));
    EXPECT_EQ(peek()["on_stage"], json::array());

    // Coming back counts her again, in the audience, with the hand she left with.
    ASSERT_EQ(enter(minaToken), 200);
    EXPECT_EQ(occupancy(), counts(0, 1));
    EXPECT_EQ(handOf(minaId), "raised");

    // A removal and the room's end take the member out the same way, keeping nothing for a return.
    ASSERT_EQ(tell(notice("participant_left", minaId, "PARTICIPANT_REMOVED", nowMs())), 200);
    EXPECT_EQ(occupancy(), counts(0, 0));
    ASSERT_EQ(enter(minaToken), 200);
    EXPECT_EQ(handOf(minaId), "none");
    ASSERT_EQ(tell(notice("participant_left", minaId, "PARTICIPANT_REMOVED", nowMs())), 200);
    ASSERT_EQ(enter(token), 200);
    ASSERT_EQ(tell(notice("participant_left", account.userId, "ROOM_DELETED", nowMs())), 200);
    EXPECT_EQ(occupancy(), counts(0, 0));
}

// The member's program rejoins after a lost connection: meanwhile nobody counts them, and they come
// back where they were.
TEST_F(LeaveNoticeRoutes, ALostConnectionLeavesTheMemberUncountedUntilTheyAreBack) {
    const struct {
        const char* reason;
        json whileGone;
    } cases[] = {
        {"SIGNAL_CLOSE", counts(1, 0)},
        {"CONNECTION_TIMEOUT", counts(1, 0)},
        {"SERVER_SHUTDOWN", counts(1, 0)},
        {"DUPLICATE_IDENTITY", counts(1, 1)}, // the same identity is in the room again at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_EQ(tell(notice("participant_left", minaId, c.reason, nowMs())), 200);
        EXPECT_EQ(occupancy(), c.whileGone);
        EXPECT_EQ(inState(), 2u) << "kept for the rejoin";
        ASSERT_EQ(tell(notice("participant_joined", minaId)), 200);
        EXPECT_EQ(occupancy(), counts(1, 1));
    }
    // The host who went without a leave is back on the stage, not in the audience.
    ASSERT_EQ(tell(notice("participant_left", account.userId, "SIGNAL_CLOSE", nowMs())), 200);
    EXPECT_EQ(peek()["on_stage"], json::array());
    ASSERT_EQ(tell(notice("participant_joined", account.userId)), 200);
    EXPECT_EQ(occupancy(), counts(1, 1));
}

TEST_F(LeaveNoticeRoutes, ANoticeNotFromTheMediaServerOrNoLongerTrueChangesNothing) {
    const auto body = notice("participant_left", minaId, "CLIENT_INITIATED", nowMs());
    const struct {
        const char* name;
        std::optional<MediaKeys> keys;
        std::optional<std::string> signedBody;
        std::chrono::system_clock::time_point at;
    } refused[] = {
        {"signed with another secret",
         MediaKeys{service->mediaKeys().apiKey, "not-the-secret"},
         {},
         std::chrono::system_clock::now()},
        {"another key",
         MediaKeys{"other-key", service->mediaKeys().apiSecret},
         {},
         std::chrono::system_clock::now()},
        {"the body changed after signing",
         {},
         notice("participant_left", account.userId).dump(),
         std::chrono::system_clock::now()},
        {"signed two minutes ago", {}, {}, std::chrono::system_clock::now() - 2min},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tell(body, c.keys, c.signedBody, c.at), 401);
        EXPECT_EQ(occupancy(), counts(1, 1));
    }
    auto unsigned_ = api->Post(kMediaWebhookPath, body.dump(), "application/json");
    ASSERT_TRUE(unsigned_);
    EXPECT_EQ(unsigned_->status, 401);

    // A rejoin took a new token before the old connection's leave was heard.
    ASSERT_EQ(tell(notice("participant_left", minaId, "CLIENT_INITIATED", nowMs() - 60000)), 200);
    EXPECT_EQ(occupancy(), counts(1, 1));
    // Someone the hangout doesn't count, another room, or an event of another kind.
    ASSERT_EQ(tell(notice("participant_left", "someone-else", "CLIENT_INITIATED", nowMs())), 200);
    auto elsewhere = notice("participant_left", minaId, "CLIENT_INITIATED", nowMs());
    elsewhere["room"]["name"] = "hg-none";
    ASSERT_EQ(tell(elsewhere), 200);
    ASSERT_EQ(tell(notice("track_published", minaId)), 200);
    EXPECT_EQ(occupancy(), counts(1, 1));
    EXPECT_EQ(tell(json::array()), 400);
}

// The media server holds no client key: its notices pass a service that wants one.
TEST(LeaveNoticeKeys, TheNoticesNeedNoClientKey) {
    auto seed = loadSeedFile(fixture::sampleSeedPath(), std::chrono::system_clock::now());
    ASSERT_TRUE(seed.ok());
    FakeService service(std::move(seed).value(), ClientKeys{"api-key-1", "anon-key-1"});
    ASSERT_TRUE(service.start({}).ok());
    const auto body = notice("participant_joined", "someone").dump();
    httplib::Client client("127.0.0.1", service.ports().api);
    const auto signature = mediaWebhookToken(service.mediaKeys(), body, std::chrono::system_clock::now());
    auto res =
        client.Post(kMediaWebhookPath, {{"Authorization", "Bearer " + signature}}, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

} // namespace
} // namespace sonvela::fakeservice
