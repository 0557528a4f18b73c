/*
 * Runs a small built-in seed, and then the sample file, through the loader with a fixed clock.
 * Tests that need a variation change their own copy of the small seed and dump it to text, so it
 * takes the same way through parsing and expansion as a file's content.
 */
#include "fakeservice/seed_loader.h"
#include "fakeservice/service_fixture.h"

#include <gtest/gtest.h>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

// 06:00 UTC on 15 December 2026. Being fixed, it lets the expected times be written out: "@-2d" is
// 06:00 on the 13th and "@-90m" is 04:30 on the 15th.
const std::chrono::system_clock::time_point kNow =
    std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + std::chrono::hours{6};

// Gives a new tree on each call, so a test may alter it freely. It has no "status", "updated_at"
// or "read_at", which lets the loader's defaults show in the results.
json smallSeed() {
    return json::parse(R"({
      "account": {"email": "a@example.test", "code": "111222", "username": "ann"},
      "members": [{"id": "u-ann", "username": "ann", "full_name": "Ann"},
                  {"id": "u-bo", "username": "bo", "created_at": "@-2d"}],
      "voxlets": [{"public_id": "vx-1", "author": "bo", "title": "Hi", "created_at": "@-90m"}],
      "conversations": [{"id": 7, "participants": ["ann", "bo"], "unread_count": 1,
                         "messages": [{"sender": "bo", "text": "Hello there", "created_at": "@-5m"}]}],
      "notifications": [{"id": "n-1", "type": "reaction", "actors": ["bo"],
                         "target": {"type": "voxlet", "id": "vx-1"}}]
    })");
}

TEST(SeedLoader, ExpandsMembersAndRelativeTimesIntoApiRecords) {
    auto seed = parseSeed(smallSeed().dump(), kNow);
    ASSERT_TRUE(seed.ok()) << seed.error().message;
    EXPECT_EQ(seed.value().account.userId, "u-ann");
    EXPECT_EQ(seed.value().account.code, "111222");
    const json& data = seed.value().data;

    const json& voxlet = data["voxlets"][0];
    EXPECT_EQ(voxlet["author"]["id"], "u-bo");
    // Shows that times are replaced before member records are copied into voxlets.
    EXPECT_EQ(voxlet["author"]["created_at"], "2026-12-13T06:00:00.000000+00:00");
    EXPECT_EQ(voxlet["created_at"], "2026-12-15T04:30:00.000000+00:00");
    EXPECT_EQ(voxlet["updated_at"], voxlet["created_at"]);
    EXPECT_EQ(voxlet["status"], "published");

    // The signed-in member is not among a conversation's other participants.
    const json& conversation = data["conversations"][0];
    ASSERT_EQ(conversation["other_participants"].size(), 1u);
    EXPECT_EQ(conversation["other_participants"][0]["user_id"], "u-bo");
    EXPECT_EQ(conversation["last_message"]["preview"], "Hello there");
    // The seed gives the conversation no time of its own, so it takes that of its last message,
    // five minutes before kNow.
    EXPECT_EQ(conversation["updated_at"], "2026-12-15T05:55:00.000000+00:00");
    // The messages are keyed by the conversation's id as text, not by a list position.
    const json& message = data["messages"]["7"][0];
    EXPECT_EQ(message["sender"]["username"], "bo");
    EXPECT_EQ(message["content"]["text"], "Hello there");
    EXPECT_EQ(message["conversation_id"], 7);

    const json& notification = data["notifications"][0];
    EXPECT_EQ(notification["actors"][0]["id"], "u-bo");
    EXPECT_EQ(notification["target_entities"]["voxlet"]["public_id"], "vx-1");
    EXPECT_TRUE(notification["read_at"].is_null());
}

// Each case puts one wrong value into a seed that otherwise loads, so the refusal can only come
// from that value.
TEST(SeedLoader, RefusesBrokenSeedsNamingThePlace) {
    struct Case {
        const char* pointer;
        json value;
        // Part of the message, looked for anywhere in it.
        const char* expected;
    };
    const Case cases[] = {
        {"/voxlets/0/author", "nobody", "voxlets[0].author: no member named \"nobody\""},
        {"/conversations/0/participants/1", "ghost",
         "conversations[0].participants: no member named \"ghost\""},
        {"/conversations/0/messages/0/sender", 5, "conversations[0].messages[0].sender: a member is named"},
        {"/notifications/0/target/id", "vx-missing", "notifications[0].target: no voxlet \"vx-missing\""},
        {"/account/username", "zed", "account.username: no member named \"zed\""},
        {"/account/code", 111222, "\"account\" needs"},
        {"/members/1/id", nullptr, "string \"id\" and \"username\""},
        {"/voxlets", json::object(), "\"voxlets\" must be a list"},
    };
    for (const auto& c : cases) {
        json seed = smallSeed();
        // The pointer addresses a single value: "/conversations/0/participants/1" replaces "bo"
        // with "ghost" and leaves "ann" in place.
        seed[json::json_pointer(c.pointer)] = c.value;
        auto result = parseSeed(seed.dump(), kNow);
        ASSERT_FALSE(result.ok()) << c.pointer;
        EXPECT_EQ(result.error().code, "seed");
        EXPECT_NE(result.error().message.find(c.expected), std::string::npos)
            << c.pointer << ": " << result.error().message;
    }
    // The first text is valid JSON but not an object, the second doesn't parse; both must come
    // back as errors, not exceptions.
    EXPECT_FALSE(parseSeed("[1, 2]", kNow).ok());
    EXPECT_FALSE(parseSeed("{not json", kNow).ok());
}

// The pattern must match the whole text: "x" is not one of its units, and the description has
// words before the "@".
TEST(SeedLoader, LeavesTextsThatOnlyLookRelativeAlone) {
    json seed = smallSeed();
    seed["voxlets"][0]["title"] = "@-3x";
    seed["voxlets"][0]["description"] = "see you @-5m";
    auto result = parseSeed(seed.dump(), kNow);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().data["voxlets"][0]["title"], "@-3x");
    EXPECT_EQ(result.value().data["voxlets"][0]["description"], "see you @-5m");
}

// The sample seed that scripts/run uses must stay loadable as it is edited.
TEST(SeedLoader, SampleSeedLoads) {
    auto seed = loadSeedFile(fixture::sampleSeedPath(), kNow);
    ASSERT_TRUE(seed.ok()) << seed.error().message;
    EXPECT_EQ(seed.value().account.email, "river@sonvela.test");
    // Lower bounds, so the sample can gain entries without a change here.
    EXPECT_GE(seed.value().data["voxlets"].size(), 5u);
    EXPECT_GE(seed.value().data["conversations"].size(), 2u);
    EXPECT_FALSE(loadSeedFile("/nonexistent/seed.json", kNow).ok());
}

} // namespace
} // namespace sonvela::fakeservice
