// The local service's game tables: member-only, the venue lists, a state since a number, moves
// checked against the sequence number and the turn, and a resent action applied once.

#include "fakeservice/service_fixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <set>

namespace sonvela::fakeservice {
namespace {

using nlohmann::json;

// The fixture's signed-in account is River Okafor, who holds the first seat at the seeded hangout
// table.
class GamesRoutes : public fixture::SignedInServiceTest {
protected:
    // Returns the whole reply, so callers pick "data" or "error" themselves. Parsing does not
    // throw on a body that is no JSON, and the expectation reports a wrong status together with
    // the body.
    json post(const std::string& path, const json& body, int expected) {
        auto res = api->Post(path, bearer(), body.dump(), "application/json");
        EXPECT_TRUE(res && res->status == expected) << path << " " << (res ? res->body : "no answer");
        return res ? json::parse(res->body, nullptr, false) : json();
    }
    // Unlike post, this expects 200 each time and returns only what is under "data".
    json get(const std::string& path) {
        auto res = api->Get(path, bearer());
        EXPECT_TRUE(res && res->status == 200) << path;
        return res ? json::parse(res->body)["data"] : json();
    }
    // Cells count from 0, row by row: 0 is the top left and 4 the centre, so 9 lies outside the
    // board. The sequence number must be the table's current one for the move to be looked at.
    static json move(int cell, std::int64_t seq, const std::string& id) {
        return {{"action", {{"type", "place"}, {"option", cell}}}, {"based_on_seq", seq}, {"client_id", id}};
    }
};

TEST_F(GamesRoutes, VenuesListTheirTablesForMembersOnly) {
    // Sent without the bearer header, so it must be turned away before any table is listed.
    auto anonymous = api->Get("/games/tables?hangout_id=hg-book-club");
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 401);
    EXPECT_EQ(get("/games/tables?hangout_id=hg-book-club")["tables"][0]["public_id"], "tbl-hangout-1");
    EXPECT_EQ(get("/games/tables?conversation_id=101")["tables"][0]["public_id"], "tbl-conversation-1");
    // A conversation without tables is an empty list, not an error.
    EXPECT_TRUE(get("/games/tables?conversation_id=999")["tables"].empty());
}

TEST_F(GamesRoutes, MovesAreCheckedAndAResentActionIsAppliedOnce) {
    const std::string path = "/games/tables/tbl-hangout-1/actions";
    const auto state = get("/games/tables/tbl-hangout-1?renderer=1");
    EXPECT_EQ(state["seq"], 1);
    // The seeding puts the account first at the hangout table, which is why the moves below can
    // start at once.
    EXPECT_EQ(state["my_seat"]["seat"], 1);
    // The channel carries the viewer's id, since each viewer gets a view of their own.
    EXPECT_EQ(state["channel"], "game:tbl-hangout-1:" + account.userId);

    // There is no client id, so the request fails on its shape and never reaches the table.
    post(path, {{"action", {{"type", "place"}}}}, 400);
    // The table stands at 1 and this move was based on 0.
    EXPECT_EQ(post(path, move(4, 0, "a"), 409)["error"]["code"], "STALE");
    // The number is right this time and only the cell is wrong. The client id "a" is used again
    // after a refusal, which is allowed because refused actions are not remembered.
    EXPECT_EQ(post(path, move(9, 1, "a"), 422)["error"]["code"], "ILLEGAL_MOVE");
    // The first accepted move takes the table from 1 to 2; the expectations below depend on that.
    const auto reply = post(path, move(4, 1, "b"), 200)["data"];
    EXPECT_EQ(reply["seq"], 2);
    EXPECT_EQ(reply["events"][0]["text"], "River Okafor placed X in the centre.");
    // The same client id again: answered, not applied a second time.
    EXPECT_EQ(post(path, move(4, 1, "b"), 200)["data"]["seq"], 2);
    // Based on the current number 2 and aimed at a free cell, so the turn, now Mina's, is the only
    // thing left to refuse it.
    EXPECT_EQ(post(path, move(0, 2, "c"), 409)["error"]["code"], "NOT_YOUR_TURN");

    // One move makes two events, the placed mark and the passing of the turn, and both carry
    // number 2, so asking for events since 1 returns the pair.
    const auto since = get("/games/tables/tbl-hangout-1?renderer=1&since=1");
    ASSERT_EQ(since["recent"].size(), 2u);
    EXPECT_EQ(since["recent"][0]["seq"], 2);

    EXPECT_EQ(post("/games/tables/tbl-hangout-1/end", json::object(), 200)["data"]["view"]["status"],
              "finished");
    // It was Mina's turn when the game was ended, yet the answer is GAME_OVER and not
    // NOT_YOUR_TURN.
    EXPECT_EQ(post(path, move(0, 3, "d"), 409)["error"]["code"], "GAME_OVER");
    // An id that no table has gets 404 from the same shared path that actions and leaving use.
    post("/games/tables/nothing/end", json::object(), 404);
}

TEST_F(GamesRoutes, CatalogueRulesAndASoloTableWhoseBotMoves) {
    EXPECT_EQ(get("/games/noughts")["game"]["name"], "Noughts and crosses");
    EXPECT_FALSE(get("/games/noughts")["game"]["rules"]["sections"].empty());
    // This key is not in the catalogue, unlike chess below, which is listed but cannot be played.
    EXPECT_EQ(api->Get("/games/go", bearer())->status, 404);

    // One bot and the member fill the two seats of the game.
    const json solo = {{"game_key", "noughts"},
                       {"renderer", 1},
                       {"venue", {{"type", "solo"}}},
                       {"bots", {{{"skill", "steady"}}}}};
    // No bots are given either, but the game is looked up before the seats are counted, so the
    // code is UNKNOWN_GAME.
    EXPECT_EQ(
        post("/games/tables", {{"game_key", "chess"}, {"venue", {{"type", "solo"}}}}, 422)["error"]["code"],
        "UNKNOWN_GAME");
    // An empty list leaves the member alone, one seat where the game needs more.
    EXPECT_EQ(post("/games/tables",
                   {{"game_key", "noughts"}, {"venue", {{"type", "solo"}}}, {"bots", json::array()}},
                   422)["error"]["code"],
              "SEATS");
    const auto created = post("/games/tables", solo, 201)["data"];
    const std::string id = created["table"]["public_id"];
    ASSERT_FALSE(id.empty());
    // The creator has index 0, so the bot is at index 1.
    EXPECT_TRUE(created["view"]["seats"][1]["is_bot"]);

    // A solo table belongs to no hangout or conversation, so the member finds it through this list
    // of their own seats.
    const auto mine = get("/games/tables/mine");
    bool listed = false;
    for (const auto& table : mine["tables"])
        if (table["public_id"] == id) {
            listed = true;
            EXPECT_EQ(table["place"], "Against bots") << "the games list names where each table is";
        }
    EXPECT_TRUE(listed);

    // The member's move and the bot's answer come back in one update.
    const auto reply = post("/games/tables/" + id + "/actions", move(4, 1, "m1"), 200)["data"];
    // The table began at 1. The member's move and the bot's answer would be two steps if the route
    // did not fold them into one.
    EXPECT_EQ(reply["seq"], 2) << "one update, one sequence number";
    ASSERT_GE(reply["events"].size(), 3u);
    // Index 0 is the member's mark and index 1 the turn passing to the bot, which stays in the
    // list without a text, so the bot's own move is at 2.
    EXPECT_EQ(reply["events"][2]["text"], "Steady bot placed O in the top left.");
}

/// The first move a plain player would make in the view: a selectable piece for the action that
/// takes one, else the first game button.
json firstMove(const json& view) {
    // The pointer goes into the view, which outlives the call. It is null both when the zone is
    // not there and when nothing in it can be selected.
    auto selectable = [&](const std::string& zoneId) -> const json* {
        for (const auto& zone : view["zones"])
            if (zone["id"] == zoneId)
                for (const auto& piece : zone["pieces"])
                    if (piece.value("selectable", false))
                        return &piece;
        return nullptr;
    };
    // Takes the first action, in the view's order, whose zone has a selectable piece. The piece is
    // then sent the way the kind asks: its id in a list, its value as the option, or the ready
    // body of its first move.
    for (const auto& action : view["actions"]) {
        const std::string kind = action.value("kind", "");
        const std::string zone =
            action.contains("constraints") ? action["constraints"].value("zone", "") : "";
        const json* piece = zone.empty() ? nullptr : selectable(zone);
        if (kind == "select_pieces" && piece)
            return {{"type", action["id"]}, {"pieces", {(*piece)["id"]}}};
        if (kind == "choose_option" && piece)
            return {{"type", action["id"]}, {"option", (*piece)["value"]}};
        if (kind == "choose_move" && piece)
            return (*piece)["moves"][0]["body"];
    }
    // Reached only when no piece can be chosen, as when a player must draw or roll. Buttons whose
    // id starts with "table." act on the table and are no game moves, so they are passed over.
    for (const auto& action : view["actions"])
        if (action.value("kind", "") == "button" && action["id"].get<std::string>().rfind("table.", 0) != 0) {
            // The button's own parameters go along with the move; the type is added last, so it is
            // the action's id whatever they hold.
            json body = action.value("params", json::object());
            body["type"] = action["id"];
            return body;
        }
    // A null value says that the view offers no move, which the caller treats as a failure.
    return json();
}

TEST_F(GamesRoutes, EveryGameIsPlayedToItsEndAgainstItsBots) {
    struct Case {
        std::string game;
        int bots;
        std::string surface;
    };
    // Different numbers of bots are used, so both the plain name "Steady bot" and the numbered
    // ones appear. Pig's layout names no surface, hence the empty string.
    for (const auto& c :
         std::vector<Case>{{"crazy-eights", 3, "felt"}, {"pig", 1, ""}, {"ladders", 2, "water"}}) {
        json bots = json::array();
        for (int i = 0; i < c.bots; ++i)
            bots.push_back({{"skill", "steady"}});
        const auto made =
            post("/games/tables",
                 {{"game_key", c.game}, {"renderer", 1}, {"venue", {{"type", "solo"}}}, {"bots", bots}},
                 201)["data"];
        const std::string id = made["table"]["public_id"];
        EXPECT_EQ(made["layout"].value("surface", ""), c.surface) << c.game;
        EXPECT_TRUE(made["sounds"].contains("cues")) << c.game;
        ASSERT_EQ(made["view"]["seats"].size(), static_cast<std::size_t>(c.bots + 1)) << c.game;
        EXPECT_TRUE(made["view"]["seats"][1]["is_bot"]) << c.game;
        EXPECT_FALSE(get("/games/" + c.game)["game"]["rules"]["sections"].empty()) << c.game;

        // View and number are copies that each reply replaces; a move based on an older number
        // would be refused as stale.
        json view = made["view"];
        std::int64_t seq = made["seq"];
        bool won = false;
        std::set<std::string> botsMoved;
        // The limit keeps a game that never ends from hanging the run: the loop stops after 500
        // moves and the check for "finished" below fails.
        for (int step = 0; step < 500 && view["status"] != "finished"; ++step) {
            // Asserted before it is sent, and the view is printed, so a game that leaves the
            // member stuck shows where it happened.
            const json move = firstMove(view);
            ASSERT_FALSE(move.is_null()) << c.game << " offers the member nothing at step " << step << "\n"
                                         << view.dump(1);
            // The step makes each client id new. A repeated one would be answered with no events
            // and the game would stand still.
            const auto reply =
                post("/games/tables/" + id + "/actions",
                     {{"action", move}, {"based_on_seq", seq}, {"client_id", c.game + std::to_string(step)}},
                     200)["data"];
            ASSERT_TRUE(reply.contains("view")) << reply.dump();
            view = reply["view"];
            seq = reply["seq"];
            for (const auto& e : reply["events"]) {
                // Gathered over the whole game, since the winning event may come from the member's
                // move or from a bot's in the same reply.
                won |= e.value("token", "") == "win";
                const std::string text = e.value("text", "");
                // "Steady bot " has 11 characters, so the search for a space starts at the number:
                // "Steady bot 2 draws" is cut to "Steady bot 2". The test later needs only that
                // some bot has moved.
                if (text.rfind("Steady bot", 0) == 0)
                    botsMoved.insert(text.substr(0, text.find(' ', 11)));
                // A bot round is its moves: a bot's turn is no news, since its move follows.
                EXPECT_EQ(text.find("'s turn."), std::string::npos) << c.game << ": " << text;
                // The member's own roll is in their prompt ("You rolled 4. Move to 9.").
                EXPECT_NE(text.rfind("River Okafor rolls", 0) == 0 && c.game == "ladders", true) << text;
            }
            // Ranks read as the hand reads them: "Follow clubs or the Ace", never "or the A".
            const std::string prompt = view["prompt"].value("text", "");
            // The comma belongs to the searched text: " the A," is found where a bare letter
            // stands, while " the Ace," passes.
            for (const char* letter : {"A,", "J,", "Q,", "K,"})
                EXPECT_EQ(prompt.find(std::string(" the ") + letter), std::string::npos) << prompt;
        }
        EXPECT_EQ(view["status"], "finished") << c.game;
        EXPECT_TRUE(won) << c.game << ": the end names a winner";
        EXPECT_FALSE(botsMoved.empty()) << c.game << ": the bots take their turns";
        EXPECT_FALSE(view["prompt"].value("text", "").empty());
        // Every fact of the table still says something once the game is over.
        for (const auto& item : view["info"])
            EXPECT_FALSE(item.value("value", "").empty()) << c.game << ": " << item.dump();
        // The turn entry remains after the end but must no longer name a player.
        for (const auto& item : view["info"]) {
            if (item.value("id", "") == "turn") {
                EXPECT_EQ(item.value("value", ""), "Game over") << c.game;
            }
        }
    }
}

TEST_F(GamesRoutes, EachMoveTellsTheTurnOnceAndInTheViewersOwnPerson) {
    // River holds seat 1 of the seeded hangout table, Mina seat 2.
    const auto mina = post("/dev/games/sign-in", {{"username", "mina"}}, 200)["data"];
    // The post helper sends River's token, so Mina's request is made with these headers and goes
    // out directly.
    const httplib::Headers asMina = {{"Authorization", "Bearer " + mina["access_token"].get<std::string>()}};
    // Drops events without a text, so what remains is exactly what that viewer is told in words.
    auto texts = [](const json& events) {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.contains("text"))
                out.push_back(e["text"]);
        return out;
    };
    const std::string path = "/games/tables/tbl-hangout-1/actions";
    const auto mine = post(path, move(4, 1, "r1"), 200)["data"];
    // Comparing the full list also catches a sentence told twice. Mina is no bot, so River is told
    // that the turn is hers.
    EXPECT_EQ(texts(mine["events"]),
              (std::vector<std::string>{"River Okafor placed X in the centre.", "Mina Castellanos's turn."}));

    // Based on 2, the number River's move left behind; this one takes the table to 3.
    auto minas = api->Post(path, asMina, move(0, 2, "m1").dump(), "application/json");
    ASSERT_TRUE(minas && minas->status == 200) << (minas ? minas->body : "no answer");
    // Mina hears that it is River's turn; River hears it from his prompt, "Your turn. You are X."
    EXPECT_EQ(
        texts(json::parse(minas->body)["data"]["events"]),
        (std::vector<std::string>{"Mina Castellanos placed O in the top left.", "River Okafor's turn."}));
    // Asks for what came after River's own move, so it returns Mina's move and the turn coming
    // back, as River sees them.
    const auto since = get("/games/tables/tbl-hangout-1?renderer=1&since=2");
    EXPECT_EQ(texts(since["recent"]),
              (std::vector<std::string>{"Mina Castellanos placed O in the top left."}));
    // The turn event had no text for River, so the prompt is the one place that tells him.
    EXPECT_EQ(since["view"]["prompt"]["text"], "Your turn. You are X.");
    for (const auto& e : since["recent"])
        EXPECT_FALSE(e.contains("quiet_for")) << "the service's own marks stay with it";
}

TEST_F(GamesRoutes, NewGamesCheckTheirSeatsAndTheirMoves) {
    // Opens a solo table with the given number of bots and returns the whole reply, so it serves
    // both refusals and new tables.
    auto table = [&](const std::string& game, int bots, int expected) {
        json list = json::array();
        for (int i = 0; i < bots; ++i)
            list.push_back({{"skill", "steady"}});
        return post("/games/tables", {{"game_key", game}, {"venue", {{"type", "solo"}}}, {"bots", list}},
                    expected);
    };
    // Four bots and the member make five, more than the game seats.
    EXPECT_EQ(table("pig", 4, 422)["error"]["code"], "SEATS");
    // The member alone is one seat, below the lower bound, and the message gives both bounds.
    EXPECT_EQ(table("crazy-eights", 0, 422)["error"]["message"], "Crazy Eights needs 2 to 6 players.");
    // The sentence uses the catalogue's "Chess", not the key that was sent.
    EXPECT_EQ(table("chess", 1, 422)["error"]["message"], "The local service doesn't play Chess.");

    const auto cards = table("crazy-eights", 1, 201)["data"];
    const std::string id = cards["table"]["public_id"];
    // Points into the reply above, which is constant and lives to the end of the test.
    const json* hand = nullptr;
    for (const auto& zone : cards["view"]["zones"]) {
        if (zone["id"] == "hand")
            hand = &zone;
        // The number in the zone's id is the seat: this is the hand of the bot in seat 2, and its
        // last piece carries the seat mark.
        if (zone["id"] == "hand-2") {
            EXPECT_FALSE(zone["pieces"][0]["face_up"]) << "the bot's cards are backs";
            EXPECT_EQ(zone["pieces"].back()["seats"], json::array({2}));
        }
    }
    ASSERT_NE(hand, nullptr);
    // A card that follows neither suit nor rank is refused with the reason.
    for (const auto& piece : (*hand)["pieces"])
        if (!piece.value("selectable", false)) {
            // The new table is at 1 and the member has the turn, so the card itself is the only
            // reason to refuse.
            const auto refused = post("/games/tables/" + id + "/actions",
                                      {{"action", {{"type", "play"}, {"pieces", {piece["id"]}}}},
                                       {"based_on_seq", 1},
                                       {"client_id", "x"}},
                                      422);
            EXPECT_NE(refused["error"]["message"].get<std::string>().find("doesn't follow the pile"),
                      std::string::npos);
            // One refused card is enough.
            break;
        }

    const auto race = table("ladders", 1, 201)["data"];
    const auto& cells = race["view"]["zones"][0]["pieces"];
    // The indexes used below rely on this size, so it is asserted before they are read.
    ASSERT_EQ(cells.size(), 31u);
    // Piece 2 is the foot of a link: it names both the cell it leads to and the link's token.
    EXPECT_EQ(cells[2]["to"], "c11");
    EXPECT_EQ(cells[2]["token"], "L1");
    EXPECT_EQ(race["layout"]["zones"]["board"]["board"]["links"]["S1"], "snake");
    EXPECT_EQ(race["layout"]["tones"]["W1"], "neutral");
    // Nobody has rolled yet, so both seats are still on the last piece of the list.
    EXPECT_EQ(cells[30]["seats"], json::array({1, 2}));
    const std::string raceId = race["table"]["public_id"];
    // The number and the turn are both right, so the refusal shows that a move needs a roll before
    // it.
    EXPECT_EQ(post("/games/tables/" + raceId + "/actions",
                   {{"action", {{"type", "move"}, {"to", "c4"}}}, {"based_on_seq", 1}, {"client_id", "m"}},
                   409)["error"]["code"],
              "ROLL_FIRST");
}

} // namespace
} // namespace sonvela::fakeservice
