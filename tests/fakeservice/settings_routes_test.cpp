// The local service's settings and account: member-only, values answered clamped, wrong types
// refused, the deletion only with the PIN it sent, and the blocked people in pages of 50.

#include "fakeservice/service_fixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

// Requests made through these helpers carry the signed-in member's bearer header; a test that
// needs an anonymous request calls api directly.
class SettingsRoutes : public fixture::SignedInServiceTest {
protected:
    // Any method other than PUT, PATCH and DELETE goes out as POST. The result is empty when no
    // response came, so it needs a check before its status is read wherever that can happen.
    httplib::Result send(const std::string& method, const std::string& path, const json& body) {
        if (method == "PUT")
            return api->Put(path, bearer(), body.dump(), "application/json");
        if (method == "PATCH")
            return api->Patch(path, bearer(), body.dump(), "application/json");
        if (method == "DELETE")
            return api->Delete(path, bearer(), body.dump(), "application/json");
        return api->Post(path, bearer(), body.dump(), "application/json");
    }
    json get(const std::string& path) {
        auto res = api->Get(path, bearer());
        // An EXPECT is used because a fatal ASSERT can't stand in a function that returns a value.
        // Without a response, the caller gets null.
        EXPECT_TRUE(res && res->status == 200) << path;
        return res ? json::parse(res->body)["data"] : json();
    }
};

TEST_F(SettingsRoutes, DefinitionsAndValuesAreForMembersOnly) {
    for (const char* path : {"/settings/definitions", "/settings", "/blocks"}) {
        auto res = api->Get(path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << path;
    }
    const auto definitions = get("/settings/definitions");
    std::set<std::string> types;
    for (const auto& d : definitions)
        types.insert(d["value_type"].get<std::string>());
    // Comparing whole sets fails both when a kind is missing and when an unknown one appears;
    // several definitions of the same kind count once.
    EXPECT_EQ(types, (std::set<std::string>{"bool", "enum", "int", "float", "string", "json"}));
}

TEST_F(SettingsRoutes, ASavedValueIsAnsweredAsKept) {
    // A refused case has null as its kept value, which is not looked at, since the comparison runs
    // for status 200 alone.
    struct Case {
        const char* key;
        json sent;
        int status;
        json kept;
    };
    // The cases share one service and run in order, and the check after the loop depends on it.
    // For the skip length, 30 is saved, then 500 is clamped to 60, then the string "30" is refused
    // and must leave the 60 in place.
    const std::vector<Case> cases{
        {"playback.skip_seconds", 30, 200, 30},
        {"playback.skip_seconds", 500, 200, 60},
        {"playback.skip_seconds", "30", 400, nullptr},
        {"playback.speed", 0.1, 200, 0.5},
        {"privacy.default_visibility", "followers", 200, "followers"},
        {"privacy.default_visibility", "strangers", 400, nullptr},
        {"playback.autoplay", false, 200, false},
        {"no.such", 1, 404, nullptr},
    };
    for (const auto& c : cases) {
        // Adds the key and the sent value to a failure message, as the same assertions run for
        // every case.
        SCOPED_TRACE(std::string(c.key) + " " + c.sent.dump());
        auto res = send("PUT", std::string("/settings/") + c.key, {{"value", c.sent}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        if (c.status == 200) {
            EXPECT_EQ(json::parse(res->body)["data"]["value"], c.kept);
        }
    }
    for (const auto& s : get("/settings")) {
        if (s["key"] == "playback.skip_seconds") {
            // This reads the value back through another route, showing that the clamped number was
            // stored and not just answered.
            EXPECT_EQ(s["value"], 60);
        }
    }
}

TEST_F(SettingsRoutes, TheAccountIsDeletedOnlyWithThePinItSent) {
    // The steps build on each other: the right PIN fails until a deletion has been asked for, and
    // the two failed tries after that must not use it up, or the last one would fail.
    EXPECT_EQ(send("DELETE", "/account", {{"pin", "864200"}})->status, 400) << "no PIN asked for yet";
    EXPECT_EQ(send("POST", "/account/delete-request", json::object())->status, 200);
    EXPECT_EQ(send("DELETE", "/account", {{"pin", "000000"}})->status, 400);
    EXPECT_EQ(send("DELETE", "/account", {{"pin", 864200}})->status, 400) << "the PIN is a string";
    EXPECT_EQ(send("DELETE", "/account", {{"pin", "864200"}})->status, 200);
    EXPECT_EQ(send("PATCH", "/account/email", {{"email", "new@example.org"}})->status, 200);
    // A number is refused by its type, before any search for an "@".
    EXPECT_EQ(send("PATCH", "/account/email", {{"email", 5}})->status, 400);
}

TEST_F(SettingsRoutes, BlockedPeopleComeInOffsetPages) {
    // The sample member blocked a handful of named people; a long list is made up on demand.
    const auto seeded = get("/blocks?limit=50&offset=0");
    // The later numbers rest on these three seeded people: 3 + 48 made up = 51, one more than a
    // page holds.
    ASSERT_EQ(seeded["total"], 3);
    EXPECT_EQ(seeded["items"][0]["full_name"], "Dexter Rowe");
    ASSERT_EQ(send("POST", "/dev/blocks", {{"made_up", 48}})->status, 200);
    // A refused count adds nobody, so the total below is still 51.
    EXPECT_EQ(send("POST", "/dev/blocks", {{"made_up", 0}})->status, 400);

    const auto first = get("/blocks?limit=50&offset=0");
    EXPECT_EQ(first["items"].size(), 50u);
    EXPECT_EQ(first["total"], 51);
    const auto second = get("/blocks?limit=50&offset=50");
    ASSERT_EQ(second["items"].size(), 1u);
    // Made-up people come after the seeded ones, so the single entry on the second page is the
    // last one made.
    EXPECT_EQ(second["items"][0]["id"], "blocked-48");
    ASSERT_EQ(send("POST", "/dev/blocks/remove", {{"id", "blocked-1"}})->status, 200);
    EXPECT_EQ(get("/blocks?limit=50&offset=0")["total"], 50);
    // The profile area's unblock takes the person off this list as well, seeded or made up.
    ASSERT_EQ(send("DELETE", "/profiles/blocked-2/block", json::object())->status, 200);
    ASSERT_EQ(send("DELETE", "/profiles/7d1f2c4e-0009-4a8e-9b1a-5c6d7e8f9009/block", json::object())->status,
              200);
    const auto after = get("/blocks?limit=50&offset=0");
    // Of the 50 left, one made-up and one seeded person were unblocked, which leaves 48.
    EXPECT_EQ(after["total"], 48);
    EXPECT_EQ(after["items"][0]["full_name"], "Quinn Vale");
    // Two seeded people now hold indexes 0 and 1, and the first two made-up ones are gone, so the
    // third is next.
    EXPECT_EQ(after["items"][2]["id"], "blocked-3");
}

} // namespace
} // namespace sonvela::fakeservice
