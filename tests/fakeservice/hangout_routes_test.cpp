// The local service's hangouts: member-only, a loopback media token, what a member may and may not
// do by rank, and a closed hangout refusing new tokens.

#include "fakeservice/service_fixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

// Adds one request helper to the shared two-member fixture, so a test can name the verb, path,
// body and caller in a single line and compare the status directly. The tests use two callers:
// token for the account that owns the Book club, and minaToken for Mina.
class HangoutRoutes : public fixture::TwoMembersServiceTest {
protected:
    // Any method other than PUT, PATCH or GET is sent as a POST, so a new verb needs its own
    // branch here. A GET drops the body, which is why callers pass {} for it.
    int send(const std::string& method, const std::string& path, const json& body, const std::string& as,
             json* reply = nullptr) {
        const httplib::Headers headers{{"Authorization", "Bearer " + as}};
        httplib::Result res = method == "PUT"     ? api->Put(path, headers, body.dump(), "application/json")
                              : method == "PATCH" ? api->Patch(path, headers, body.dump(), "application/json")
                              : method == "GET"   ? api->Get(path, headers)
                                                  : api->Post(path, headers, body.dump(), "application/json");
        // With no response there is nothing to dereference. 0 is not an HTTP status, so a failed
        // connection shows up as a mismatch in the caller's check instead of a crash.
        if (!res)
            return 0;
        // Exceptions are off for this parse: a body that isn't JSON leaves a discarded value in
        // reply, and the status is still returned. Each call overwrites the caller's earlier
        // reply.
        if (reply)
            *reply = json::parse(res->body, nullptr, false);
        return res->status;
    }
};

// A plain pointer, so two literals can't be joined with +. Callers wrap it in std::string first,
// unless the other operand is already one, as row.path is.
constexpr const char* kBase = "/hangouts/hg-book-club";

TEST_F(HangoutRoutes, ATokenOpensTheLoopbackRoomAndPutsTheMemberInTheState) {
    // Sent without send(), so the request carries no Authorization header.
    EXPECT_EQ(api->Get(kBase)->status, 401);
    json reply;
    ASSERT_EQ(send("GET", kBase, {}, token, &reply), 200);
    EXPECT_EQ(reply["data"]["owner"]["id"], account.userId);
    ASSERT_EQ(send("POST", std::string(kBase) + "/token", json::object(), minaToken, &reply), 200);
    EXPECT_EQ(reply["data"]["ws_url"], "loopback://hangouts/hg-book-club");
    // rfind with position 0 can match only at the start, so 0 means the token begins with lb1|,
    // Mina's id and a second bar. Whatever follows is left unchecked.
    EXPECT_EQ(reply["data"]["token"].get<std::string>().rfind("lb1|" + minaId + "|", 0), 0u);
    EXPECT_EQ(reply["data"]["ice_servers"][0]["urls"][0], "turn:127.0.0.1:3478");
    ASSERT_EQ(send("GET", std::string(kBase) + "/state", {}, token, &reply), 200);
    // Mina alone is present: asking for a token put her there, while the owner's GET of the
    // hangout added nobody.
    ASSERT_EQ(reply["data"]["participants"].size(), 1u);
    EXPECT_FALSE(reply["data"]["participants"][0]["is_speaker"]);
    EXPECT_EQ(send("GET", "/hangouts/hg-none", {}, token), 404);
}

TEST_F(HangoutRoutes, WhatEachRankMayDo) {
    // Mina joins before the table runs, since later rows raise her hand and bring her to the
    // stage.
    ASSERT_EQ(send("POST", std::string(kBase) + "/token", json::object(), minaToken), 200);
    const json target = {{"target_profile_id", minaId}};
    const json owner = {{"target_profile_id", account.userId}};
    struct Row {
        const char* name;
        std::string method, path;
        json body;
        bool asOwner;
        int status;
    };
    // The rows run in order against one hangout and build on each other. Mina must be made a mod
    // before the ban row can show what a mod may not do, and the close must come just before the
    // token row, which expects 410 instead of the 200 Mina got above.
    const Row rows[] = {
        {"a member can't bring anyone up", "POST", "/approve", owner, false, 403},
        {"the owner brings a member up", "POST", "/approve", target, true, 200},
        {"a member raises their hand", "POST", "/hand", {{"state", "raised"}}, false, 200},
        {"a hand is raised or not", "POST", "/hand", {{"state", "up"}}, false, 400},
        {"a member can't end the hangout", "POST", "/close", json::object(), false, 403},
        {"a member can't rename it", "PATCH", "", {{"title", "Mine"}}, false, 403},
        {"the owner renames it", "PATCH", "", {{"title", "Reading group"}}, true, 200},
        {"roles are member, mod or admin",
         "PUT",
         "/role",
         {{"target_profile_id", minaId}, {"role", "owner"}},
         true,
         400},
        {"the owner makes a mod",
         "PUT",
         "/role",
         {{"target_profile_id", minaId}, {"role", "mod"}},
         true,
         200},
        {"a mod can't ban", "POST", "/ban", owner, false, 403},
        {"a chat line needs text", "POST", "/chat", {{"content", ""}}, false, 400},
        {"a chat line", "POST", "/chat", {{"content", "Hello"}}, false, 200},
        {"the owner ends it", "POST", "/close", json::object(), true, 200},
        {"no token after the end", "POST", "/token", json::object(), false, 410},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty path addresses the hangout itself, as the two rename rows need.
        EXPECT_EQ(send(row.method, kBase + row.path, row.body, row.asOwner ? token : minaToken), row.status);
    }
    // Memberships can still be read after the close, and Mina's role from the table has outlasted
    // it.
    json reply;
    ASSERT_EQ(send("GET", std::string(kBase) + "/memberships", {}, token, &reply), 200);
    bool minaIsMod = false;
    for (const auto& m : reply["data"]["memberships"])
        minaIsMod |= m["profile_id"] == minaId && m["role"] == "mod";
    EXPECT_TRUE(minaIsMod);
}

TEST_F(HangoutRoutes, TheListCountsTheStageAndThePeekNamesWhoIsOnIt) {
    // The owner's token puts them on the stage and Mina's puts her in the audience, giving the 1
    // and 1 checked below.
    ASSERT_EQ(send("POST", std::string(kBase) + "/token", json::object(), token), 200);
    ASSERT_EQ(send("POST", std::string(kBase) + "/token", json::object(), minaToken), 200);
    json reply;
    ASSERT_EQ(send("GET", "/hangouts?visibility=public&status=open&limit=50", {}, token, &reply), 200);
    ASSERT_EQ(reply["data"]["hangouts"].size(), 2u) << "the Book club and the weather desk";
    // A reference into reply, valid only until the next send() with &reply replaces the document.
    const auto& listed = reply["data"]["hangouts"][0];
    EXPECT_EQ(listed["id"], "hg-book-club");
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(listed["occupancy"], (json{{"on_stage", 1}, {"audience", 1}}));
    EXPECT_EQ(reply["data"]["hangouts"][1]["id"], "hg-weather-desk");
    EXPECT_EQ(reply["data"]["pagination"]["limit"], 50);
    ASSERT_EQ(send("GET", std::string(kBase) + "/peek", {}, minaToken, &reply), 200);
    EXPECT_EQ(reply["data"]["on_stage_count"], 1);
    EXPECT_EQ(reply["data"]["audience_count"], 1);
    ASSERT_EQ(reply["data"]["on_stage"].size(), 1u);
    EXPECT_EQ(reply["data"]["on_stage"][0]["id"], account.userId);
    EXPECT_EQ(send("GET", "/hangouts/hg-none/peek", {}, token), 404);
    EXPECT_EQ(send("GET", "/hangouts?limit=many", {}, token), 400);
}

TEST_F(HangoutRoutes, ACreatedHangoutIsListedAndAClosedOneIsNot) {
    json reply;
    EXPECT_EQ(send("POST", "/hangouts", {{"title", ""}}, token), 400);
    ASSERT_EQ(
        send("POST", "/hangouts", {{"title", "Night owls"}, {"visibility", "public"}}, minaToken, &reply),
        201);
    // Copied out as a string because reply is reused for the list below.
    const std::string id = reply["data"]["id"];
    EXPECT_EQ(reply["data"]["owner_profile_id"], minaId);
    ASSERT_EQ(send("POST", std::string(kBase) + "/close", json::object(), token), 200);
    ASSERT_EQ(send("GET", "/hangouts?visibility=public&status=open&limit=50", {}, token, &reply), 200);
    // Two seeded hangouts plus the new one, less the closed Book club, leaves two.
    ASSERT_EQ(reply["data"]["hangouts"].size(), 2u) << "the weather desk and the new one, not the closed one";
    const auto& created = reply["data"]["hangouts"][0];
    EXPECT_EQ(created["id"], id);
    // Creating a hangout doesn't place its creator in the room, so both counts are 0 until someone
    // takes a token.
    EXPECT_EQ(created["occupancy"], (json{{"on_stage", 0}, {"audience", 0}}));
    EXPECT_EQ(reply["data"]["hangouts"][1]["id"], "hg-weather-desk");
}

// The seeded weather desk is another member's: River joins its audience, raises a hand, and its
// host brings them to the stage; River may not bring anyone up there, nor end it.
TEST_F(HangoutRoutes, OnTheWeatherDeskRiverListensAndItsHostBringsThemUp) {
    const std::string desk = "/hangouts/hg-weather-desk";
    json reply;
    ASSERT_EQ(send("GET", desk, {}, token, &reply), 200);
    EXPECT_EQ(reply["data"]["owner"]["username"], "jonas.b");
    httplib::Client control("127.0.0.1", service->ports().api);
    const auto host =
        control.Post("/dev/games/sign-in", json{{"username", "jonas.b"}}.dump(), "application/json");
    // The first half guards the second: without a response, reading the status would dereference
    // nothing.
    ASSERT_TRUE(host && host->status == 200);
    const std::string jonas = json::parse(host->body)["data"]["access_token"];

    ASSERT_EQ(send("POST", desk + "/token", json::object(), token), 200);
    // Fetches the state anew on each call, so every check sees the effect of the request before
    // it. If River isn't among the participants it returns a null value, which equals neither
    // "raised" nor "none". The status check is an EXPECT because ASSERT can't be used in a
    // function that returns a value.
    const auto river = [&] {
        json state;
        EXPECT_EQ(send("GET", desk + "/state", {}, token, &state), 200);
        for (const auto& p : state["data"]["participants"])
            if (p["profile"]["id"] == account.userId)
                return p;
        return json();
    };
    EXPECT_FALSE(river()["is_speaker"]) << "in the audience";
    const json me = {{"target_profile_id", account.userId}};
    // The same body succeeds below with the host's token, so the caller's rank decides the result.
    EXPECT_EQ(send("POST", desk + "/approve", me, token), 403);
    EXPECT_EQ(send("POST", desk + "/close", json::object(), token), 403);
    ASSERT_EQ(send("POST", desk + "/hand", {{"state", "raised"}}, token), 200);
    EXPECT_EQ(river()["hand_state"], "raised");
    ASSERT_EQ(send("POST", desk + "/approve", me, jonas), 200);
    EXPECT_TRUE(river()["is_speaker"]) << "on the stage";
    // Approval also lowers the hand: it goes from "raised" to "none" without another /hand
    // request.
    EXPECT_EQ(river()["hand_state"], "none");
}

} // namespace

// A hangout other than a public one gives its room's key only to its members.
TEST_F(HangoutRoutes, AHangoutGivesATokenOnlyToAMemberItAdmits) {
    json reply;
    ASSERT_EQ(send("POST", "/hangouts", {{"title", "Family"}, {"visibility", "private"}}, minaToken, &reply),
              201);
    // Built before the next call, which overwrites reply with the error body.
    const std::string base = "/hangouts/" + reply["data"]["id"].get<std::string>();
    EXPECT_EQ(send("POST", base + "/token", json::object(), token, &reply), 403);
    EXPECT_EQ(reply["error"]["code"], "FORBIDDEN") << reply.dump();
    EXPECT_EQ(send("POST", base + "/token", json::object(), minaToken), 200) << "the host";
    EXPECT_EQ(send("POST", std::string(kBase) + "/token", json::object(), minaToken), 200) << "a public one";
}

} // namespace sonvela::fakeservice
