// The local service's comments and voxlet menus: comment pages newest first with their cursor,
// posting (who may, what a comment needs, replies), deleting (author or voxlet owner only),
// reaction toggles, the served audio, the transcript turning ready, reports, pins, edits and
// playlist membership, each read back in the client's own record shapes.

#include "fakeservice/service_fixture.h"

#include "sdk/models/comment.h"
#include "sdk/models/feed.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

// Both ids are plain char pointers, so paths below start with std::string("/voxlets/") before
// adding them: two pointers can't be joined with +.
constexpr const char* kCanal = "vx-canal-dawn";     // River's, two seeded comments
constexpr const char* kBookClub = "vx-book-club-7"; // Mina's

// Requests go through two helpers: data() for calls expected to succeed, which checks the status
// and unwraps the reply, and send() where a refusal or another member's headers are under test.
// The client, the signed-in account and the running service come from the base fixture.
class CommentRoutes : public fixture::SignedInServiceTest {
protected:
    /// Sends a request with the member's token (or `headers`); the answer's status and body.
    std::pair<int, json> send(const std::string& method, const std::string& path, const json& body = nullptr,
                              std::optional<httplib::Headers> headers = std::nullopt) {
        // No headers means the member's own token. An empty Headers{} still counts as a value, so
        // it replaces the token and the request goes out signed out; the 401 checks rely on that
        // difference.
        const auto h = headers.value_or(bearer());
        // A null body is sent as empty text, while json::object() is sent as "{}". Tests of a
        // missing field pass the latter, so the service gets valid JSON that merely lacks the
        // field.
        const std::string text = body.is_null() ? std::string() : body.dump();
        // GET and DELETE drop the body, and a method string other than the four named here is sent
        // as DELETE, so a misspelt one would delete.
        httplib::Result res = method == "GET"     ? api->Get(path, h)
                              : method == "POST"  ? api->Post(path, h, text, "application/json")
                              : method == "PUT"   ? api->Put(path, h, text, "application/json")
                              : method == "PATCH" ? api->Patch(path, h, text, "application/json")
                                                  : api->Delete(path, h);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one. A failed connection then yields status 0, which matches no
        // status a test expects.
        EXPECT_TRUE(res) << method << " " << path;
        if (!res)
            return {0, json()};
        // The false turns parse exceptions off: a body that isn't JSON becomes a discarded value,
        // and the caller can still compare the status.
        return {res->status, json::parse(res->body, nullptr, false)};
    }
    json data(const std::string& method, const std::string& path, const json& body = nullptr,
              int status = 200) {
        // A wrong status is reported with the whole reply but doesn't stop the test.
        auto [got, reply] = send(method, path, body);
        EXPECT_EQ(got, status) << method << " " << path << ": " << reply.dump();
        // A reply without "data" gives null. The reply itself must be an object, since value()
        // throws on anything else.
        return reply.value("data", json());
    }
    /// A session for another seeded member, taken as the service's control endpoint gives one.
    httplib::Headers as(const std::string& username) {
        // The returned headers are handed to send() call by call, so the fixture's own member
        // stays the default for every other request.
        auto res = api->Post("/dev/games/sign-in", json{{"username", username}}.dump(), "application/json");
        EXPECT_TRUE(res && res->status == 200);
        return {{"Authorization", "Bearer " + json::parse(res->body)["data"].value("access_token", "")}};
    }
    std::vector<std::string> ids(const json& page) {
        std::vector<std::string> out;
        // Order is kept, and an item without an id becomes an empty string, so a comparison with
        // the expected list still sees it.
        for (const auto& c : page.value("items", json::array()))
            out.push_back(c.value("public_id", ""));
        return out;
    }
};

TEST_F(CommentRoutes, PagesComeNewestFirstBehindTheirCursor) {
    // Posted oldest to newest on top of the two seeded comments, making five. With limit=2 the
    // pages must be fifth and fourth, then third and cm-canal-2, then cm-canal-1 alone.
    for (const char* text : {"third", "fourth", "fifth"})
        data("POST", std::string("/voxlets/") + kCanal + "/comments", {{"text_content", text}}, 201);

    const auto first = data("GET", std::string("/voxlets/") + kCanal + "/comments?limit=2");
    const auto page = first.get<sdk::models::CommentsPage>();
    ASSERT_EQ(page.items.size(), 2u);
    EXPECT_EQ(page.items[0].content.text, "fifth");
    EXPECT_EQ(page.items[1].content.text, "fourth");
    ASSERT_TRUE(page.has_more);
    ASSERT_TRUE(page.next_cursor.has_value());

    const auto second =
        data("GET", std::string("/voxlets/") + kCanal + "/comments?limit=2&cursor=" + *page.next_cursor);
    EXPECT_EQ(second["items"][0]["content"]["text"], "third");
    EXPECT_EQ(second["items"][1]["public_id"], "cm-canal-2");
    const auto last = data("GET", std::string("/voxlets/") + kCanal +
                                      "/comments?limit=2&cursor=" + second.value("next_cursor", ""));
    EXPECT_EQ(ids(last), std::vector<std::string>{"cm-canal-1"});
    // The fallback is the opposite of the expected value, so a missing field fails instead of
    // passing unnoticed. The flags checked in later tests use the same trick.
    EXPECT_FALSE(last.value("has_more", true));
    // On the last page the cursor is left out altogether, not sent as null or empty text.
    EXPECT_FALSE(last.contains("next_cursor"));

    // Seeded comments read as the client's records: authors as profiles, the reply's answered comment.
    const auto seeded = data("GET", "/comments/cm-canal-2").get<sdk::models::Comment>();
    EXPECT_EQ(seeded.author.username, "asha");
    ASSERT_TRUE(seeded.replied_to.has_value());
    EXPECT_EQ(seeded.replied_to->author.username, "mina");
    EXPECT_EQ(send("GET", "/voxlets/vx-nowhere/comments").first, 404);
}

TEST_F(CommentRoutes, PostingNeedsAMemberAndTextOrAudio) {
    const std::string path = std::string("/voxlets/") + kCanal + "/comments";
    struct Case {
        const char* name;
        std::string path;
        json body;
        std::optional<httplib::Headers> headers;
        int status;
    };
    // Each refused row breaks one thing and keeps the rest valid, so its status has a single
    // cause. The audio row stays last because the check after the loop expects it to be the newest
    // comment.
    const Case cases[] = {
        {"signed out", path, {{"text_content", "hi"}}, httplib::Headers{}, 401},
        {"nothing said", path, json::object(), std::nullopt, 400},
        {"empty text", path, {{"text_content", ""}}, std::nullopt, 400},
        {"text of the wrong type", path, {{"text_content", 5}}, std::nullopt, 400},
        {"an unknown voxlet", "/voxlets/vx-nowhere/comments", {{"text_content", "hi"}}, std::nullopt, 404},
        {"text", path, {{"text_content", "Heard it"}}, std::nullopt, 201},
        {"audio", path, {{"audio_file_id", "af-1"}}, std::nullopt, 201},
    };
    for (const auto& c : cases) {
        auto [status, reply] = send("POST", c.path, c.body, c.headers);
        EXPECT_EQ(status, c.status) << c.name << ": " << reply.dump();
    }
    // Read from the voxlet's own record: 2 seeded + 2 accepted = 4. A refused row that still
    // stored a comment here would raise it.
    const auto voxlet = data("GET", std::string("/voxlets/") + kCanal);
    EXPECT_EQ(voxlet.value("comment_count", 0), 4) << "two seeded and the two that went through";
    const auto newest = data("GET", path + "?limit=1")["items"][0].get<sdk::models::Comment>();
    // The request named neither a type nor an author: the type follows from audio_file_id, the
    // author from the token.
    EXPECT_EQ(newest.content.type, "audio");
    EXPECT_EQ(newest.author.id, account.userId);
}

TEST_F(CommentRoutes, AReplyCarriesTheCommentItAnswers) {
    const auto reply = data("POST", std::string("/voxlets/") + kCanal + "/comments",
                            {{"text_content", "On purpose, yes"}, {"parent_comment_id", "cm-canal-1"}}, 201)
                           .get<sdk::models::Comment>();
    // The request field is parent_comment_id, but the record comes back with
    // parent_comment_public_id.
    EXPECT_EQ(reply.parent_comment_public_id, "cm-canal-1");
    ASSERT_TRUE(reply.replied_to.has_value());
    EXPECT_EQ(reply.replied_to->public_id, "cm-canal-1");
    EXPECT_EQ(reply.replied_to->author.username, "mina");
    EXPECT_EQ(reply.replied_to->content_preview, "The heron at the end! Was that on purpose?");
}

TEST_F(CommentRoutes, OnlyTheAuthorOrTheVoxletsOwnerDeletes) {
    const auto mina = as("mina");
    auto [posted, minaComment] = send("POST", std::string("/voxlets/") + kBookClub + "/comments",
                                      {{"text_content", "Chapter nine!"}}, mina);
    // Fatal, because without a posted comment the id below would be empty and the delete cases
    // would hit the wrong path.
    ASSERT_EQ(posted, 201);
    const std::string minas = minaComment["data"].value("public_id", "");
    const std::string mine =
        data("POST", std::string("/voxlets/") + kBookClub + "/comments", {{"text_content", "Mine"}}, 201)
            .value("public_id", "");

    struct Case {
        const char* name;
        std::string id;
        int status;
    };
    // Rows run in order and share state: "one already gone" reuses the id deleted by the row
    // before it, so it has to follow that row.
    const Case cases[] = {
        {"another's comment on another's voxlet", minas, 403},
        {"a comment on my voxlet", "cm-canal-1", 200},
        {"my own comment on another's voxlet", mine, 200},
        {"one already gone", mine, 404},
        {"an unknown one", "cm-nowhere", 404},
    };
    for (const auto& c : cases) {
        auto [status, reply] = send("DELETE", "/comments/" + c.id);
        EXPECT_EQ(status, c.status) << c.name << ": " << reply.dump();
    }
    EXPECT_EQ(send("GET", "/comments/cm-canal-1").first, 404);
    EXPECT_EQ(send("GET", "/comments/" + minas).first, 200) << "a refused delete leaves the comment";
}

TEST_F(CommentRoutes, AReactionIsAddedChangedAndRemoved) {
    struct Step {
        const char* reaction;
        json outcome;
        json counts;
    };
    // Mina's comment starts with two likes, none of them the member's.
    const Step steps[] = {
        {"love", {{"action", "added"}, {"reaction_type", "love"}}, {{"like", 2}, {"love", 1}}},
        {"like", {{"action", "changed"}, {"reaction_type", "like"}}, {{"like", 3}}},
        {"like", {{"action", "removed"}}, {{"like", 2}}},
    };
    // Each step starts from the state the last one left. From like 2, love gives like 2 and love
    // 1; like then moves the member's single reaction, giving like 3; the same like again
    // withdraws it, back to 2. Whole objects are compared, so a reaction that drops to zero must
    // disappear from the counts, and "removed" must carry no reaction_type.
    for (const auto& s : steps) {
        EXPECT_EQ(data("PUT", "/comments/cm-canal-1/reaction", {{"reaction_type", s.reaction}}), s.outcome)
            << s.reaction;
        EXPECT_EQ(data("GET", "/comments/cm-canal-1")["reaction_counts"], s.counts) << s.reaction;
    }
    EXPECT_EQ(send("PUT", "/comments/cm-canal-1/reaction", json::object()).first, 400);
    EXPECT_EQ(send("PUT", "/comments/cm-nowhere/reaction", {{"reaction_type", "like"}}).first, 404);
}

TEST_F(CommentRoutes, AnAudioCommentsAddressServesAWaveFile) {
    const auto audio = data("GET", "/comments/cm-canal-1/audio");
    const std::string url = audio.value("signedUrl", "");
    const std::string base = "http://127.0.0.1:" + std::to_string(service->ports().api);
    // rfind from position 0 matches only at the start, so this is a prefix check. It is fatal
    // because the next call cuts that prefix off to get a path for the client, which already knows
    // the host.
    ASSERT_EQ(url.rfind(base, 0), 0u) << url;
    auto file = api->Get(url.substr(base.size()));
    ASSERT_TRUE(file && file->status == 200);
    EXPECT_EQ(file->get_header_value("Content-Type"), "audio/wav");
    // A RIFF header holds "RIFF" in bytes 0 to 3, a size in bytes 4 to 7 and "WAVE" in bytes 8 to
    // 11, hence the second offset of 8.
    EXPECT_EQ(file->body.substr(0, 4), "RIFF");
    EXPECT_EQ(file->body.substr(8, 4), "WAVE");
    EXPECT_EQ(send("GET", "/comments/cm-nowhere/audio").first, 404);
}

TEST_F(CommentRoutes, ATranscriptIsPendingThenReadyWithItsWords) {
    const std::string path = std::string("/voxlets/") + kCanal + "/transcript";
    // The first read answers pending and the very next one is done, so an extra read before this
    // line would break the test. The outer parentheses keep the macro from splitting the braces at
    // their comma.
    EXPECT_EQ(data("GET", path), (json{{"status", "pending"}}));
    const auto ready = data("GET", path);
    EXPECT_EQ(ready["status"], "done");
    const std::string text = ready.value("text", "");
    EXPECT_EQ(text, "Coots arguing, a rowing crew, and the first bus over the bridge.");
    ASSERT_FALSE(ready["words"].empty());
    EXPECT_EQ(ready["words"][0]["w"], "Coots");
    // One entry for each of the twelve space-separated words in the text above.
    EXPECT_EQ(ready["words"].size(), 12u);
    // Starting at -1 lets the first word begin at 0; after that, two words with the same start
    // fail.
    double previous = -1;
    for (const auto& w : ready["words"]) {
        EXPECT_GT(w.value("start", 0.0), previous) << "words in time order";
        previous = w.value("start", 0.0);
    }
    EXPECT_EQ(send("GET", "/voxlets/vx-nowhere/transcript").first, 404);
}

TEST_F(CommentRoutes, ReportsNeedAReasonAndATarget) {
    const auto reasons = data("GET", "/reports/reasons");
    ASSERT_EQ(reasons.size(), 4u);
    EXPECT_FALSE(reasons[2].value("is_active", true))
        << "a retired reason is listed for the client to leave out";

    struct Case {
        const char* name;
        json body;
        int status;
    };
    // The refused rows are the complete one with a field missing or, for the reason, sent as text
    // instead of a number.
    const Case cases[] = {
        {"no reason", {{"target_id", "cm-canal-1"}, {"target_type", "comment"}}, 400},
        {"a reason as text",
         {{"reason_id", "1"}, {"target_id", "cm-canal-1"}, {"target_type", "comment"}},
         400},
        {"no target", {{"reason_id", 1}, {"target_type", "comment"}}, 400},
        {"complete",
         {{"reason_id", 1}, {"target_id", "cm-canal-1"}, {"target_type", "comment"}, {"details", "ads"}},
         201},
    };
    for (const auto& c : cases) {
        auto [status, reply] = send("POST", "/reports", c.body);
        EXPECT_EQ(status, c.status) << c.name << ": " << reply.dump();
        // The outer status is the HTTP code; the one inside "data" is the report's own state,
        // present only when a report was made.
        if (status == 201) {
            EXPECT_EQ(reply["data"].value("status", ""), "open");
        }
    }
    // Every field is filled in, so only the missing token can explain the 401.
    EXPECT_EQ(send("POST", "/reports", {{"reason_id", 1}, {"target_id", "x"}, {"target_type", "voxlet"}},
                   httplib::Headers{})
                  .first,
              401);
}

TEST_F(CommentRoutes, PinningTogglesTheProfilesPinsAndSaysWhichItIs) {
    const auto pinned = [&] {
        std::vector<std::string> out;
        // The page needs a name: looping directly over data(...)["items"] would leave a reference
        // into a temporary that is already destroyed.
        const auto page = data("GET", "/profiles/" + account.userId + "/pins");
        for (const auto& v : page["items"])
            out.push_back(v.value("public_id", ""));
        return out;
    };
    // The list goes from canal, to empty, to book club, to book club and canal, and finally to
    // book club. POST flips the pin and reports the new state, while DELETE unpins.
    const std::string canal = std::string("/voxlets/") + kCanal + "/pin";
    ASSERT_EQ(pinned(), std::vector<std::string>{kCanal}) << "the seed pins it";
    EXPECT_EQ(data("POST", canal).value("is_pinned", true), false) << "pinned already, so this unpins";
    EXPECT_TRUE(pinned().empty());
    EXPECT_EQ(data("POST", std::string("/voxlets/") + kBookClub + "/pin").value("is_pinned", false), true);
    EXPECT_EQ(data("POST", canal).value("is_pinned", false), true);
    // A new pin goes to the end, so canal loses its earlier place by being unpinned and pinned
    // again.
    EXPECT_EQ(pinned(), (std::vector<std::string>{kBookClub, kCanal}));
    EXPECT_EQ(data("DELETE", canal).value("is_pinned", true), false);
    EXPECT_EQ(pinned(), std::vector<std::string>{kBookClub});
    EXPECT_EQ(send("POST", "/voxlets/vx-nowhere/pin").first, 404);
    EXPECT_EQ(send("POST", canal, nullptr, httplib::Headers{}).first, 401);
}

TEST_F(CommentRoutes, OnlyItsAuthorEditsOrDeletesAVoxlet) {
    // The request succeeds even though it includes play_count; that field is ignored rather than
    // refused.
    const auto edited =
        data("PATCH", std::string("/voxlets/") + kCanal,
             {{"title", "Dusk on the canal"}, {"visibility", "followers"}, {"play_count", 9}});
    EXPECT_EQ(edited["title"], "Dusk on the canal");
    EXPECT_EQ(edited["visibility"], "followers");
    EXPECT_NE(edited.value("play_count", 0), 9) << "only the editable fields change";
    EXPECT_EQ(data("GET", std::string("/voxlets/") + kCanal)["title"], "Dusk on the canal");

    EXPECT_EQ(send("PATCH", std::string("/voxlets/") + kBookClub, {{"title", "Mine now"}}).first, 403);
    EXPECT_EQ(send("DELETE", std::string("/voxlets/") + kBookClub).first, 403);
    EXPECT_EQ(data("GET", std::string("/voxlets/") + kBookClub)["title"].get<std::string>().empty(), false);
    // The owner's delete comes after the edits, because they need this voxlet to exist.
    EXPECT_EQ(send("DELETE", std::string("/voxlets/") + kCanal).first, 200);
    EXPECT_EQ(send("GET", std::string("/voxlets/") + kCanal).first, 404);
    EXPECT_EQ(send("PATCH", "/voxlets/vx-nowhere", {{"title", "x"}}).first, 404);
}

TEST_F(CommentRoutes, PlaylistMembershipFollowsItsItems) {
    // Empty means the playlist isn't listed at all, which differs from listed but not containing
    // the voxlet. An empty optional never equals false, so the checks below tell the two apart.
    const auto contains = [&](const std::string& voxlet, const std::string& playlist) -> std::optional<bool> {
        const auto lists = data("GET", "/voxlets/" + voxlet + "/playlists");
        for (const auto& p : lists["items"])
            if (p.value("public_id", "") == playlist)
                return p.value("contains", false);
        return std::nullopt;
    };
    EXPECT_EQ(contains("vx-rain-market", "pl-walks"), true);
    EXPECT_EQ(contains(kCanal, "pl-walks"), false);

    // pl-walks begins with one item, so adding canal gives 2, adding it again stays at 2, and
    // removing it returns to 1. Adding an item answers 200, unlike creating a playlist, which
    // answers 201.
    EXPECT_EQ(data("POST", "/playlists/pl-walks/items", {{"voxlet_public_id", kCanal}})["item_count"], 2);
    EXPECT_EQ(data("POST", "/playlists/pl-walks/items", {{"voxlet_public_id", kCanal}})["item_count"], 2)
        << "adding twice keeps one";
    EXPECT_EQ(contains(kCanal, "pl-walks"), true);
    EXPECT_EQ(data("DELETE", std::string("/playlists/pl-walks/items/") + kCanal)["item_count"], 1);
    EXPECT_EQ(contains(kCanal, "pl-walks"), false);

    const auto made = data("POST", "/playlists", {{"name", "Mornings"}}, 201);
    EXPECT_EQ(made["name"], "Mornings");
    EXPECT_EQ(made["item_count"], 0);
    // "contains" only makes sense relative to a voxlet, so a new playlist lacks it, while the
    // voxlet's own listing shows it as false.
    EXPECT_FALSE(made.contains("contains"));
    EXPECT_EQ(contains(kCanal, made.value("public_id", "")), false);

    EXPECT_EQ(send("POST", "/playlists", {{"name", ""}}).first, 400);
    EXPECT_EQ(send("POST", "/playlists/pl-walks/items", json::object()).first, 400);
    EXPECT_EQ(send("POST", "/playlists/pl-nowhere/items", {{"voxlet_public_id", kCanal}}).first, 404);
}

} // namespace
} // namespace sonvela::fakeservice
