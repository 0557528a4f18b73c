// The bubble and playlist endpoints the screens meet: who gets in how, who may moderate whom, and
// that a new playlist order must hold exactly the playlist's voxlets.

#include "fakeservice/service_fixture.h"
#include "sdk/models/bubble.h"
#include "sdk/models/bubble_pages.h"
#include "sdk/models/feed.h"
#include "sdk/models/playlist.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

// Requests that pass bearer() are made as the signed-in member; a Get without it carries no bearer
// header and stands for a guest. The tests build on the seeded bubbles, members and playlist, so
// the ids in them must match the seed.
class BubbleRoutes : public fixture::SignedInServiceTest {
protected:
    // The body defaults to an empty object, so action endpoints such as join still get valid JSON.
    // A result without a reply converts to false, and its status must not be read then.
    httplib::Result post(const std::string& path, const json& body = json::object()) {
        return api->Post(path, bearer(), body.dump(), "application/json");
    }
    // EXPECT is used because the ASSERT macros return without a value and so need a void function.
    // With no reply the caller gets an empty Bubble, after the failure has been recorded.
    sdk::models::Bubble created(const std::string& visibility) {
        auto reply = post("/bubbles", {{"name", "Night walks"}, {"visibility", visibility}});
        EXPECT_TRUE(reply && reply->status == 201) << (reply ? reply->body : "no answer");
        return reply ? json::parse(reply->body).get<sdk::models::BubbleResponse>().data
                     : sdk::models::Bubble{};
    }
};

// The steps share one service state, so their order counts: the same join answers 200 while the
// open mic exists and 404 once it has been closed.
TEST_F(BubbleRoutes, JoiningFollowsTheVisibilityAndAGoneBubbleIsNotFound) {
    // The seeded member belongs to the private book club only; the open mic is public.
    auto mine = api->Get("/bubbles/mine", bearer());
    ASSERT_TRUE(mine && mine->status == 200);
    const auto items = json::parse(mine->body).get<sdk::models::ListMyBubblesResponse>().data.items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].public_id, "bb-book-club");

    auto joined = post("/bubbles/bb-open-mic/join");
    ASSERT_TRUE(joined && joined->status == 200);
    const auto bubble = json::parse(joined->body).get<sdk::models::BubbleResponse>().data;
    // Comparing with a filled optional makes a missing field fail the check, where reading its
    // value directly would not be valid.
    EXPECT_EQ(bubble.my_status, std::optional<std::string>("active"));
    EXPECT_EQ(bubble.my_role, std::optional<std::string>("member"));

    // Browsing hides private bubbles, most members first.
    auto browse = api->Get("/bubbles?limit=25&sort=popular");
    ASSERT_TRUE(browse && browse->status == 200);
    const auto page = json::parse(browse->body).get<sdk::models::ListBubblesResponse>().data;
    // One item, not two: the member's own book club is private and stays out, and joining the open
    // mic does not take it off the list.
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0].public_id, "bb-open-mic");

    ASSERT_TRUE(post("/dev/bubbles/bb-open-mic/close"));
    auto gone = post("/bubbles/bb-open-mic/join");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);
}

// Follows two people through one private bubble: Mina is invited and later uninvited, Noor asks to
// join and is approved. Only the second ends as a member.
TEST_F(BubbleRoutes, InvitationsRequestsAndModerationByRank) {
    const auto bubble = created("private");
    const std::string base = "/bubbles/" + bubble.public_id;
    // These are seeded member ids. The control endpoint below names Noor by username, and the
    // pending list must give back this id.
    constexpr const char* kMina = "7d1f2c4e-0002-4a8e-9b1a-5c6d7e8f9002";
    constexpr const char* kNoor = "7d1f2c4e-0008-4a8e-9b1a-5c6d7e8f9008";
    auto invite = post(base + "/invites", {{"user_id", kMina}});
    ASSERT_TRUE(invite && invite->status == 201);
    auto again = post(base + "/invites", {{"user_id", kMina}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409) << "one invitation per person";

    ASSERT_TRUE(post("/dev/bubbles/" + bubble.public_id + "/join-requests", {{"from", "noor"}}));
    auto pending = api->Get(base + "/members?status=pending", bearer());
    ASSERT_TRUE(pending && pending->status == 200);
    const auto people = json::parse(pending->body).get<sdk::models::BubbleMembersResponse>().data.items;
    // Exactly one, so Mina's open invitation is not counted as a pending request.
    ASSERT_EQ(people.size(), 1u);
    EXPECT_EQ(people[0].profile.id, kNoor);

    // `remove` chooses DELETE over POST, and `what` names the step in a failure.
    struct Step {
        const char* what;
        std::string path;
        bool remove;
        int status;
    };
    // Each step needs the state the one before it left. Noor can't be muted while still a request;
    // approving uses the request up, so a second approval finds none; promoting needs the
    // membership that approval made. The invitation can be deleted once.
    const std::vector<Step> steps{
        {"mute a request", base + "/members/" + kNoor + "/mute", false, 404},
        {"approve", base + "/members/" + kNoor + "/approve", false, 200},
        {"approve twice", base + "/members/" + kNoor + "/approve", false, 404},
        {"promote", base + "/members/" + kNoor + "/promote", false, 200},
        {"cancel the invite", base + "/members/" + kMina, true, 200},
        {"cancel it again", base + "/members/" + kMina, true, 404},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        auto reply = step.remove ? api->Delete(step.path, bearer()) : post(step.path);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, step.status) << reply->body;
    }
    auto active = api->Get(base + "/members?status=active", bearer());
    ASSERT_TRUE(active && active->status == 200);
    // The bubble's creator and Noor make two; Mina's invitation was cancelled before it became a
    // membership.
    EXPECT_EQ(json::parse(active->body).get<sdk::models::BubbleMembersResponse>().data.items.size(), 2u);
}

// The limit counts approval and private bubbles together: one of the first kind already blocks one
// of the second, while the public bubble made afterwards still goes through.
TEST_F(BubbleRoutes, ThePlanLimitsPrivateBubblesAndAnEmptiedDescriptionIsCleared) {
    created("approval"); // the free plan's one approval or private bubble
    auto refused = post("/bubbles", {{"name", "Another"}, {"visibility", "private"}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    // The client tells this refusal from other 403 answers by its code.
    EXPECT_EQ(json::parse(refused->body)["error"]["code"], "BUBBLE_PRIVATE_LIMIT_REACHED");

    auto bubble = created("public");
    // A description is set first so that there is something to clear. Both patches send the same
    // name and visibility, so only the description differs between them.
    auto described =
        api->Patch("/bubbles/" + bubble.public_id, bearer(),
                   json{{"name", "Walks"}, {"description", "Long"}, {"visibility", "public"}}.dump(),
                   "application/json");
    ASSERT_TRUE(described && described->status == 200);
    auto cleared =
        api->Patch("/bubbles/" + bubble.public_id, bearer(),
                   json{{"name", "Walks"}, {"description", nullptr}, {"visibility", "public"}}.dump(),
                   "application/json");
    ASSERT_TRUE(cleared && cleared->status == 200);
    // Null has to read back as no value; an empty string would fail here.
    EXPECT_FALSE(json::parse(cleared->body).get<sdk::models::BubbleResponse>().data.description.has_value());
}

TEST_F(BubbleRoutes, APlaylistsNewOrderMustListEachOfItsVoxletsOnce) {
    // The voxlet goes to the end, so the playlist now holds vx-rain-market, then vx-canal-dawn.
    ASSERT_TRUE(post("/playlists/pl-walks/items", {{"voxlet_public_id", "vx-canal-dawn"}}));
    const auto reorder = [&](const json& ids) {
        return api->Patch("/playlists/pl-walks/items/reorder", bearer(),
                          json{{"voxlet_public_ids", ids}}.dump(), "application/json");
    };
    struct Case {
        const char* what;
        json ids;
        int status;
    };
    // The second and third lists have the right length, two, so a check of the count alone would
    // let them pass. The accepted order comes last, after the refusals have had their chance to
    // change the list.
    for (const auto& c :
         std::vector<Case>{{"one missing", {"vx-canal-dawn"}, 400},
                           {"one twice", {"vx-canal-dawn", "vx-canal-dawn"}, 400},
                           {"a stranger", {"vx-canal-dawn", "vx-sofrito"}, 400},
                           {"the same two, swapped", {"vx-canal-dawn", "vx-rain-market"}, 200}}) {
        SCOPED_TRACE(c.what);
        auto reply = reorder(c.ids);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
    }
    auto detail = api->Get("/playlists/pl-walks", bearer());
    ASSERT_TRUE(detail && detail->status == 200);
    const auto read = json::parse(detail->body).get<sdk::models::PlaylistDetailResponse>().data;
    ASSERT_EQ(read.items.size(), 2u);
    // vx-canal-dawn was added last, so finding it first shows that the new order was stored.
    EXPECT_EQ(read.items[0].public_id, "vx-canal-dawn");
    EXPECT_TRUE(read.playlist.is_owner);
    auto guest = api->Get("/playlists/pl-walks");
    ASSERT_TRUE(guest);
    EXPECT_EQ(guest->status, 404) << "a private playlist is its owner's alone";
}

} // namespace
} // namespace sonvela::fakeservice
