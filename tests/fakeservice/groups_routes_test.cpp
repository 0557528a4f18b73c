// The local service's group routes: a group start adds or invites, the detail carries roles,
// handing over ownership makes the old owner an admin, muting needs an explicit "until", and a
// left group is gone.

#include "fakeservice/service_fixture.h"

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

using fixture::kKwame;
using fixture::kMina;

// Sends requests with the fixture's bearer token and unwraps the "data" of the answers.
class GroupRoutes : public fixture::SignedInServiceTest {
protected:
    httplib::Result send(const std::string& method, const std::string& path, const json& body = json()) {
        // A null body is sent as empty text, while json::object() is sent as "{}"; the mute check
        // below depends on that difference.
        const std::string text = body.is_null() ? std::string() : body.dump();
        if (method == "POST")
            return api->Post(path, bearer(), text, "application/json");
        if (method == "PUT")
            return api->Put(path, bearer(), text, "application/json");
        if (method == "PATCH")
            return api->Patch(path, bearer(), text, "application/json");
        if (method == "DELETE")
            return api->Delete(path, bearer());
        return api->Get(path, bearer());
    }
    // Expects a reply that arrived and holds JSON: json::parse throws on anything else.
    json data(const httplib::Result& reply) { return json::parse(reply->body)["data"]; }
};

TEST_F(GroupRoutes, AGroupIsStartedChangedAndLeft) {
    // One start covers both outcomes: Mina is added at once, and Kwame, who asks for approval, is
    // invited.
    auto started = send("POST", "/conversations",
                        {{"type", "group"}, {"name", "Walkers"}, {"participant_ids", {kMina, kKwame}}});
    ASSERT_TRUE(started);
    ASSERT_EQ(started->status, 201) << started->body;
    const auto outcome = data(started);
    EXPECT_EQ(outcome["added"], json::array({kMina}));
    EXPECT_EQ(outcome["invited"], json::array({kKwame}));
    const auto id = outcome["conversation"]["id"].get<std::int64_t>();
    const std::string base = "/conversations/" + std::to_string(id);

    auto detail = data(send("GET", base));
    EXPECT_EQ(detail["name"], "Walkers");
    EXPECT_EQ(detail["my_role"], "owner");
    ASSERT_EQ(detail["invitations"].size(), 1u);
    EXPECT_EQ(detail["invitations"][0]["user"]["user_id"], kKwame);

    // Has to run while the account is still the owner, since an admin can't hand the group over.
    EXPECT_EQ(send("PUT", base + "/members/" + kMina + "/role", {{"role", "owner"}})->status, 200);
    detail = data(send("GET", base));
    EXPECT_EQ(detail["my_role"], "admin") << "the old owner stays as an admin";
    for (const auto& p : detail["participants"]) {
        if (p["user_id"] == kMina) {
            EXPECT_EQ(p["role"], "owner");
        }
    }

    EXPECT_EQ(send("PUT", base + "/mute", json::object())->status, 400) << "an empty body changes nothing";
    auto muted = send("PUT", base + "/mute", {{"until", "always"}});
    EXPECT_EQ(data(muted)["muted_until"], "always");
    auto unmuted = send("PUT", base + "/mute", {{"until", nullptr}});
    EXPECT_TRUE(data(unmuted)["muted_until"].is_null());

    // The answer is 400 and not 403 because the account, now an admin, still passes the managers'
    // check.
    EXPECT_EQ(send("PATCH", base, {{"name", ""}})->status, 400);
    EXPECT_EQ(send("DELETE", base + "/invitations/" + kKwame)->status, 200);
    EXPECT_TRUE(data(send("GET", base))["invitations"].empty());

    // Comes last, as the group is out of the list afterwards and the other routes would no longer
    // find it.
    EXPECT_EQ(send("POST", base + "/leave")->status, 200);
    EXPECT_EQ(send("GET", base)->status, 404);
}

} // namespace
} // namespace sonvela::fakeservice
