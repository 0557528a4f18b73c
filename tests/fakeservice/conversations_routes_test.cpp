// The local service's conversation routes: cursor pages newest first, a direct chat handed back
// when it exists, deletes of one's own messages only, and the join of an invitation.

#include "fakeservice/service_fixture.h"

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

// Sends requests as the signed-in member and checks the status on the way, so that a test states
// only the status it expects and what it wants from the body.
class ConversationRoutes : public fixture::SignedInServiceTest {
protected:
    // EXPECT_TRUE records a failure but goes on, so the early return is what prevents reading a
    // reply that never came. The caller then gets a null value.
    json get(const std::string& path, int status = 200) {
        auto reply = api->Get(path, bearer());
        EXPECT_TRUE(reply);
        if (!reply)
            return {};
        EXPECT_EQ(reply->status, status) << path << " " << reply->body;
        return json::parse(reply->body);
    }
    // Anything other than "DELETE" is sent as a POST, and a DELETE ignores the body argument. An
    // empty reply body gives null, because json::parse would throw on it.
    json send(const std::string& method, const std::string& path, const json& body, int status) {
        auto reply = method == "DELETE" ? api->Delete(path, bearer())
                                        : api->Post(path, bearer(), body.dump(), "application/json");
        EXPECT_TRUE(reply);
        if (!reply)
            return {};
        EXPECT_EQ(reply->status, status) << method << " " << path << " " << reply->body;
        return reply->body.empty() ? json() : json::parse(reply->body);
    }
};

// Conversation 101 holds three messages, so limit 2 gives 101003 and 101002 with a cursor, and the
// second page holds only 101001. The missing next_cursor there is how a client sees the end.
TEST_F(ConversationRoutes, MessagesComeNewestFirstInCursorPages) {
    const auto first = get("/conversations/101/messages?limit=2&sort=newest")["data"];
    ASSERT_EQ(first["items"].size(), 2u);
    EXPECT_EQ(first["items"][0]["id"], 101003);
    EXPECT_EQ(first["items"][1]["id"], 101002);
    EXPECT_TRUE(first["has_more"]);
    const auto older =
        get("/conversations/101/messages?limit=2&cursor=" + first["next_cursor"].get<std::string>());
    ASSERT_EQ(older["data"]["items"].size(), 1u);
    EXPECT_EQ(older["data"]["items"][0]["id"], 101001);
    EXPECT_FALSE(older["data"]["has_more"]);
    EXPECT_FALSE(older["data"].contains("next_cursor"));
    get("/conversations/999/messages", 404);
    // Goes through api directly because the helper would add the bearer header.
    EXPECT_EQ(api->Get("/conversations/101/messages")->status, 401) << "members only";
}

// The member's chat with Mina exists as 101 and must come back instead of a second one. Two
// participants are expected although the row stores one, since the detail adds the member.
TEST_F(ConversationRoutes, ADirectChatIsHandedBackAndNamesBothPeople) {
    const std::string mina = "7d1f2c4e-0002-4a8e-9b1a-5c6d7e8f9002";
    const auto existing =
        send("POST", "/conversations", {{"type", "direct"}, {"participant_ids", {mina}}}, 201);
    EXPECT_EQ(existing["data"]["conversation"]["id"], 101);
    EXPECT_EQ(existing["data"]["conversation"]["participants"].size(), 2u);
    const std::string lupe = "7d1f2c4e-0006-4a8e-9b1a-5c6d7e8f9006";
    const auto made = send("POST", "/conversations", {{"type", "direct"}, {"participant_ids", {lupe}}}, 201);
    const auto id = made["data"]["conversation"]["id"].get<std::int64_t>();
    EXPECT_NE(id, 101);
    EXPECT_EQ(get("/conversations")["data"]["items"][0]["id"], id) << "the new chat leads the list";
    // An empty list fails the check for exactly one id and gives 400, while "nobody" is well
    // formed and fails only at the member lookup, hence 404.
    send("POST", "/conversations", {{"type", "direct"}, {"participant_ids", json::array()}}, 400);
    send("POST", "/conversations", {{"type", "direct"}, {"participant_ids", {"nobody"}}}, 404);
}

TEST_F(ConversationRoutes, OnlyOnesOwnMessagesAreDeleted) {
    send("DELETE", "/messages/101002", {}, 403); // Mina's
    send("DELETE", "/messages/101001", {}, 200); // River's own
    send("DELETE", "/messages/424242", {}, 404);
    // The id of a new message isn't fixed, so it is taken from the reply. Deleting it shows that a
    // message just sent counts as the member's own.
    const auto sent = send("POST", "/conversations/102/messages", {{"text_content", "bye"}}, 201);
    send("DELETE", "/messages/" + std::to_string(sent["data"]["id"].get<std::int64_t>()), {}, 200);
    // Text and file together are refused before the store is touched.
    send("POST", "/conversations/102/messages", {{"text_content", "a"}, {"audio_file_id", "af"}}, 400);
}

TEST_F(ConversationRoutes, ALostAnswerComesAfterTheChangeWasMade) {
    // The fault a gateway or a network brings: the service makes the change, its answer never comes.
    httplib::Client dev("127.0.0.1", service->ports().api);
    // Compares the whole text, so a message that merely contains the word, such as "Got it: lost",
    // doesn't add to the count.
    const auto count = [&] {
        int n = 0;
        const auto listed = get("/conversations/102/messages?limit=100");
        for (const auto& message : listed["data"]["items"])
            n += message["content"].value("text", "") == "lost";
        return n;
    };
    // Only the difference to this starting value is checked, so what the conversation already
    // holds doesn't matter.
    const auto before = count();
    for (const char* fault : {"504", "reset"}) {
        SCOPED_TRACE(fault);
        ASSERT_EQ(
            dev.Post("/dev/lost-answers",
                     json{{"fault", fault}, {"count", 1}, {"path", "/conversations/102/messages"}}.dump(),
                     "application/json")
                ->status,
            200);
        // Sent while the fault is armed for the other path: it must be answered as usual and must
        // not use the fault up.
        send("POST", "/conversations/101/read", json::object(), 200); // another path: answered
        // Posts directly because send() expects a reply, and the reset case has none.
        const auto reply = api->Post("/conversations/102/messages", bearer(), R"({"text_content":"lost"})",
                                     "application/json");
        if (std::string(fault) == "504") {
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, 504);
            EXPECT_EQ(reply->get_header_value("Content-Length"), std::to_string(reply->body.size()))
                << "an answer that ends";
            EXPECT_EQ(reply->body.find("\"success\""), std::string::npos)
                << "the gateway's body, not the service's";
        } else {
            EXPECT_FALSE(reply) << "no answer at all";
        }
        // The fault was armed for one request, so nothing may be left. A remaining one would spoil
        // the next round or the last send.
        EXPECT_EQ(json::parse(dev.Get("/dev/lost-answers")->body)["data"]["left"], 0);
    }
    // One message for each of the two faults, although neither request got the service's own
    // answer.
    EXPECT_EQ(count(), before + 2) << "each was made";
    send("POST", "/conversations/102/messages", {{"text_content", "answered"}}, 201);
}

// Follows one invitation through its life: made through the /dev route without a bearer header,
// listed, joined, and then gone from the list.
TEST_F(ConversationRoutes, JoiningAnInvitationMakesTheGroupAConversation) {
    httplib::Client dev("127.0.0.1", service->ports().api);
    ASSERT_EQ(dev.Post("/dev/invitations",
                       json{{"conversation_id", 777}, {"name", "Walkers"}, {"from", "mina"}}.dump(),
                       "application/json")
                  ->status,
              201);
    ASSERT_EQ(get("/conversations/invitations")["data"]["items"].size(), 1u);
    send("POST", "/conversations/invitations/777/join", {}, 200);
    EXPECT_TRUE(get("/conversations/invitations")["data"]["items"].empty());
    // The detail can be fetched only because the join created the row. Its name comes from the
    // title, which was copied from the invitation.
    const auto detail = get("/conversations/777")["data"];
    EXPECT_EQ(detail["type"], "group");
    EXPECT_EQ(detail["name"], "Walkers");
    // The join used the invitation up, so there is nothing left to decline.
    send("DELETE", "/conversations/invitations/777", {}, 404);
}

} // namespace
} // namespace sonvela::fakeservice
