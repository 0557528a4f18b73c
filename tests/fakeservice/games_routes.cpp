// Game tables of the local service: a seeded noughts-and-crosses table in a hangout and one in a
// conversation, new tables of any game it seats (noughts and crosses, Crazy Eights, Pig, Ladders
// and Snakes) with bots that take their turns, the table lists of a venue, one table with its
// events since a number, actions checked against the table's sequence number, ending a game and
// leaving a seat. Every change is published as "game.view" on each viewer's channel, with
// "game.turn" and "game.table" for the member's own channel.

#include "fakeservice/routes.h"

#include "fakeservice/api_replies.h"
#include "fakeservice/game_tables.h"
#include "fakeservice/noughts_game.h"
#include "fakeservice/service_state.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace sonvela::fakeservice {

namespace {

using json = nlohmann::json;

/// The hangout and the conversation that start with a table.
constexpr const char* kGamesHangout = "hg-book-club";
// The id is held as 64 bits because the venue list compares conversation ids as std::int64_t.
constexpr std::int64_t kSeedConversation = 101;

using Publications = std::vector<std::pair<std::string, json>>;

// Looks the id up from the first table on and gives null when none has it. The pointer goes into
// the stored array, so it holds only under the store's lock and until a table is added, since a
// push_back may move the elements.
json* tableWithId(json& data, const std::string& id) {
    for (auto& t : data["game_tables"])
        if (t["public_id"] == id)
            return &t;
    return nullptr;
}

// Seeds once: data that already has "game_tables", even an empty list, is left as it is, so moves
// made earlier are not overwritten by new tables.
void seedTables(json& data, const std::string& accountId) {
    if (data.contains("game_tables"))
        return;
    // The list is created before the members are looked up, so a store without the account or Mina
    // still ends up with an empty list and the routes can read it.
    data["game_tables"] = json::array();
    // Stays null until a member with the account's id turns up, which is what the check below
    // tests.
    json account;
    for (const auto& m : data["members"])
        if (m.value("id", "") == accountId)
            account = m;
    const auto other = memberNamed(data, "mina");
    if (account.is_null() || !other)
        return;
    // Both people are marked as not bots, so their turns wait for a request from each of them.
    const tables::SeatFor me{account["id"].get<std::string>(), account.value("full_name", ""), false};
    const tables::SeatFor mina{(*other)["id"].get<std::string>(), other->value("full_name", ""), false};
    // Dereferenced without a null check, so the noughts key must stay one that gameFor knows.
    const auto& game = *tables::gameFor(noughts::kGameKey);
    // The order of the seats decides who starts: the account sits first here and so has the
    // opening move.
    data["game_tables"].push_back(tables::newTable(game, "tbl-hangout-1",
                                                   json{{"type", "hangout"}, {"hangout_id", kGamesHangout}},
                                                   me.userId, me.name, {me, mina}));
    // The seats are the other way round, so in the conversation Mina created the table and moves
    // first, and the account begins by waiting.
    data["game_tables"].push_back(tables::newTable(
        game, "tbl-conversation-1", json{{"type", "conversation"}, {"conversation_id", kSeedConversation}},
        mina.userId, mina.name, {mina, me}));
}

/// What the table's viewers and the member's own channel hear of a change.
Publications publicationsOf(const json& table, const json& events, const std::string& accountId,
                            bool tableChanged) {
    // Holds whole json values rather than references into the table, so the caller can send them
    // after the lock is released and the table has changed again.
    Publications out;
    // A set, because the account usually has a seat too and would otherwise get the same update
    // twice. Starting with the account also keeps it informed of tables where it has no seat.
    std::set<std::string> viewers{accountId};
    for (const auto& s : table["seats"])
        viewers.insert(s["user_id"].get<std::string>());
    // View and events are built anew for each viewer: a hand of cards or a quiet event differs by
    // seat, so one shared message would show a player the wrong side of the table. A viewer
    // without a seat counts as seat 0, the onlooker.
    for (const auto& viewer : viewers)
        out.emplace_back(tables::channelFor(table, viewer),
                         json{{"type", "game.view"},
                              {"table_id", table["public_id"]},
                              {"seq", table["seq"]},
                              {"view", tables::viewFor(table, viewer)},
                              {"events", tables::eventsFor(events, tables::seatOf(table, viewer))}});
    // Only an active table has a turn to announce, and only the account's own turn is sent, on its
    // member channel. After bots have answered, the turn read here is the one they left behind,
    // not the one the member's move set.
    if (table["status"] == "active")
        for (const auto& s : table["seats"])
            if (s["seat"] == table["turn"] && s["user_id"] == accountId)
                out.emplace_back(memberChannel(accountId), json{{"type", "game.turn"},
                                                                {"table_id", table["public_id"]},
                                                                {"game_key", table["game_key"]}});
    // True only when the status changed, for example from "active" to "finished", so an ordinary
    // move sends no "game.table".
    if (tableChanged)
        out.emplace_back(
            memberChannel(accountId),
            json{{"type", "game.table"}, {"venue", table["venue"]}, {"table_id", table["public_id"]}});
    return out;
}

/// Runs one change of a table under the lock, answers with the update and publishes outside it.
template <typename Change>
void changeTable(ServiceState& state, const httplib::Request& req, httplib::Response& res, Change change) {
    // The template takes any callable that gets the table and the user id and returns an Outcome,
    // so tables::end and tables::leave fit as they are. Without a member the route returns with
    // requireMember's answer and the store is never touched.
    const auto member = requireMember(req, res, state);
    if (!member)
        return;
    // The first group of the route's pattern, so every route that calls this must capture the
    // table's id first.
    const std::string id = req.matches[1];
    // Declared outside the lambda so that it outlives the lock. It stays empty after a refusal, an
    // unknown table or a change without events, and then nothing is published.
    Publications publications;
    state.store.with([&](json& data) {
        json* table = tableWithId(data, id);
        if (!table)
            return sendError(res, 404, "NOT_FOUND", "This table doesn't exist.");
        // Copied before the change runs, since the change edits the table in place and the old
        // status could not be read afterwards.
        const std::string statusBefore = (*table)["status"];
        auto outcome = change(*table, member->userId);
        if (auto* refusal = std::get_if<tables::Refusal>(&outcome))
            return sendError(res, refusal->status, refusal->code, refusal->message);
        // Refers into the outcome, which lives until the lambda ends; both the reply and the
        // publications are made from it before then.
        const json& events = std::get<json>(outcome);
        // Built after the change and still under the lock, so the sequence number, view and events
        // all belong to the same moment. The events are those for the caller's seat, as in the
        // published update.
        const json reply = {{"seq", (*table)["seq"]},
                            {"view", tables::viewFor(*table, member->userId)},
                            {"events", tables::eventsFor(events, tables::seatOf(*table, member->userId))}};
        // An action that was already applied comes back with no events: the caller still gets the
        // current view, but the other viewers are not told again.
        if (!events.empty())
            publications =
                publicationsOf(*table, events, state.account.userId, (*table)["status"] != statusBefore);
        sendData(res, reply);
    });
    // Runs after the store's lock is released, so sending does not hold up other requests that
    // need the data.
    for (const auto& [channel, data] : publications)
        state.realtime.publish(channel, data);
}

} // namespace

// The tables are seeded before the first route is added, so the handlers find the list in place.
void registerGameRoutes(httplib::Server& server, ServiceState& state) {
    state.store.with([&state](json& data) { seedTables(data, state.account.userId); });

    server.Get("/games/tables", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        // When both parameters are given the hangout decides and the conversation is ignored; with
        // neither the answer is 400.
        const bool byHangout = req.has_param("hangout_id");
        if (!byHangout && !req.has_param("conversation_id"))
            return sendError(res, 400, "VALIDATION_ERROR", "Name a hangout or a conversation.");
        const std::string hangout = req.get_param_value("hangout_id");
        const std::int64_t conversation =
            queryInt(req, "conversation_id", -1, std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max());
        // The summaries are returned by value, so the reply can be sent once the lock is gone.
        const json tables = state.store.with([&](json& data) {
            json list = json::array();
            // The newest table first: it is the one the venue shows.
            for (auto it = data["game_tables"].rbegin(); it != data["game_tables"].rend(); ++it) {
                const json& venue = (*it)["venue"];
                const bool here = byHangout
                                      ? venue.value("hangout_id", "") == hangout
                                      : venue.value("conversation_id", std::int64_t{-1}) == conversation;
                if (here)
                    list.push_back(tables::summaryOf(*it));
            }
            return list;
        });
        sendData(res, json{{"tables", tables}});
    });

    // Before the table route, which would take "mine" for an id.
    server.Get("/games/tables/mine", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const json tables = state.store.with([&](json& data) {
            json list = json::array();
            // Walks backwards for the same newest-first order as the venue list. A seat number of
            // 0 means the member does not play at that table, so it is left out.
            for (auto it = data["game_tables"].rbegin(); it != data["game_tables"].rend(); ++it)
                if (tables::seatOf(*it, member->userId) != 0) {
                    json summary = tables::summaryOf(*it);
                    const std::string venue = (*it)["venue"].value("type", "");
                    // A venue type other than the two named falls to the last label, which is the
                    // one a "solo" table gets.
                    summary["place"] = venue == "hangout"        ? "In a hangout"
                                       : venue == "conversation" ? "In a conversation"
                                                                 : "Against bots";
                    list.push_back(std::move(summary));
                }
            return list;
        });
        sendData(res, json{{"tables", tables}});
    });

    // The group takes one path segment, so this would also match /games/tables with "tables" as
    // the key. Handlers are tried in the order they were added, so the table list must stay
    // registered above it.
    server.Get(R"(/games/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        if (!requireMember(req, res, state))
            return;
        const std::string key = req.matches[1];
        // Returns a copy of the catalogue entry, so the rules added below go into the reply and
        // not into the stored data.
        auto game = state.store.with([&key](json& data) -> std::optional<json> {
            for (const auto& g : data.value("games", json::array()))
                if (g.value("key", "") == key)
                    return g;
            return std::nullopt;
        });
        if (!game)
            return sendError(res, 404, "NOT_FOUND", "There is no such game.");
        // A catalogue game that the service cannot seat is still shown, just without rules from a
        // TableGame.
        if (const auto* playable = tables::gameFor(key))
            (*game)["rules"] = playable->rules();
        sendData(res, json{{"game", *game}});
    });

    server.Post("/games/tables", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const std::string gameKey = body->value("game_key", "");
        const auto* game = tables::gameFor(gameKey);
        if (!game) {
            // A game may be in the catalogue and yet not be playable here. The refusal then uses
            // its display name, "Chess" for the key "chess", and falls back to the key itself for
            // an unknown game.
            const std::string name = state.store.with([&gameKey](json& data) {
                for (const auto& g : data.value("games", json::array()))
                    if (g.value("key", "") == gameKey)
                        return g.value("name", gameKey);
                return gameKey;
            });
            return sendError(res, 422, "UNKNOWN_GAME", "The local service doesn't play " + name + ".");
        }
        // A venue that is no object gives an empty type, which the check below refuses like any
        // other unknown one.
        const json venue = body->value("venue", json::object());
        const std::string type = venue.is_object() ? venue.value("type", "") : "";
        const json bots = body->value("bots", json::array());
        if (type != "solo" && type != "hangout" && type != "conversation")
            return sendError(res, 422, "VALIDATION_ERROR", "Name a venue for the table.");
        if (!bots.is_array())
            return sendError(res, 422, "VALIDATION_ERROR", "\"bots\" must be a list.");
        // A venue seats the member and Mina, a solo table the member and its bots.
        const auto seats = static_cast<int>(bots.size()) + (type == "solo" ? 1 : 2);
        // With "pig" and four bots at a solo table this counts 1 + 4 = 5 seats, which is refused.
        // The message gives a range such as "2 to 6", or a single number when both bounds are
        // equal.
        if (seats < game->minSeats() || seats > game->maxSeats())
            return sendError(
                res, 422, "SEATS",
                game->name() + " needs " + std::to_string(game->minSeats()) +
                    (game->minSeats() == game->maxSeats() ? "" : " to " + std::to_string(game->maxSeats())) +
                    " players.");
        // Comes back empty when the member's record or Mina is not in the data; both cases get the
        // 409 below, and no table has been added by then.
        const auto reply = state.store.with([&](json& data) -> std::optional<json> {
            json account;
            for (const auto& m : data["members"])
                if (m.value("id", "") == member->userId)
                    account = m;
            if (account.is_null())
                return std::nullopt;
            // The number follows from the length of the list, so ids stay distinct only while
            // tables are added and never removed. After the two seeded tables the next one is
            // "tbl-3".
            const std::string id = "tbl-" + std::to_string(data["game_tables"].size() + 1);
            // The creator takes the first seat and therefore moves first; Mina, if the venue has
            // her, comes next and the bots follow.
            std::vector<tables::SeatFor> seated{{member->userId, account.value("full_name", ""), false}};
            if (type != "solo") {
                const auto other = memberNamed(data, "mina");
                if (!other)
                    return std::nullopt;
                seated.push_back({(*other)["id"].get<std::string>(), other->value("full_name", ""), false});
            }
            // A lone bot has no number in its name, while three are called "Steady bot 1" to
            // "Steady bot 3". The ids start again at "bot-1" for each table, so they identify a
            // bot only within its table.
            for (std::size_t i = 0; i < bots.size(); ++i)
                seated.push_back({"bot-" + std::to_string(i + 1),
                                  bots.size() == 1 ? "Steady bot" : "Steady bot " + std::to_string(i + 1),
                                  true});
            json table =
                tables::newTable(*game, id, venue, member->userId, account.value("full_name", ""), seated);
            data["game_tables"].push_back(table);
            return tables::stateFor(table, member->userId, std::nullopt);
        });
        if (!reply)
            return sendError(res, 409, "NO_OPPONENT", "There is nobody to play against.");
        sendData(res, *reply, 201);
    });

    server.Get(R"(/games/tables/([^/]+))", [&state](const httplib::Request& req, httplib::Response& res) {
        const auto member = requireMember(req, res, state);
        if (!member)
            return;
        const std::string id = req.matches[1];
        // Left empty when the parameter is absent, which asks for the latest few events; a given
        // number, even 0, asks for those after it.
        std::optional<std::int64_t> since;
        if (req.has_param("since"))
            since = queryInt(req, "since", 0, 0, std::numeric_limits<std::int64_t>::max());
        // The state is put together under the lock and returned by value, so a move made meanwhile
        // cannot mix into it.
        const auto reply = state.store.with([&](json& data) -> std::optional<json> {
            const json* table = tableWithId(data, id);
            if (!table)
                return std::nullopt;
            return tables::stateFor(*table, member->userId, since);
        });
        if (!reply)
            return sendError(res, 404, "NOT_FOUND", "This table doesn't exist.");
        sendData(res, *reply);
    });

    server.Post(
        R"(/games/tables/([^/]+)/actions)", [&state](const httplib::Request& req, httplib::Response& res) {
            auto body = jsonBody(req, res);
            if (!body)
                return;
            if (!body->contains("client_id") || !(*body)["client_id"].is_string() ||
                !body->contains("action") || !(*body)["action"].is_object())
                return sendError(res, 400, "VALIDATION_ERROR", "An action needs a client id and an action.");
            // The body is captured by reference, which holds because changeTable runs the change
            // before it returns.
            changeTable(state, req, res, [&body](json& table, const std::string& userId) {
                // A resent action (same member, same client id) is answered, never applied twice.
                const std::string key = userId + "/" + (*body)["client_id"].get<std::string>();
                // The key includes the user id, so two players may use the same client id. This
                // check comes before act, which would refuse the repeat as stale, since the first
                // sending has already raised the sequence number.
                if (table.contains("applied") && table["applied"].contains(key))
                    return std::variant<json, tables::Refusal>(json::array());
                auto outcome = tables::act(table, userId, *body);
                // Only an action that made events is remembered. One that was refused can be sent
                // again under the same client id and is then judged afresh.
                if (std::holds_alternative<json>(outcome) && !std::get<json>(outcome).empty()) {
                    table["applied"][key] = true;
                    // A solo table's bots answer at once, in the same update: one sequence number
                    // for both moves, or the member's client would see a gap and read it again.
                    const json seq = table["seq"];
                    // The number above is a copy taken before the bots move, because their turns
                    // may raise the one in the table. When no bot is due, as at a table of two
                    // members, there is nothing to merge.
                    if (auto botEvents = tables::botTurns(table)) {
                        for (auto& e : *botEvents)
                            std::get<json>(outcome).push_back(std::move(e));
                        // If the member's move went from 1 to 2 and the bots went on to 3, the
                        // table returns to 2 here and the history below follows. An entry left at
                        // 3 would be sent again to a client that asks for events since 2.
                        table["seq"] = seq;
                        for (auto& kept : table["history"])
                            if (kept["seq"] > seq)
                                kept["seq"] = seq;
                    }
                }
                return outcome;
            });
        });

    // No body is read: the path names the table, and tables::end decides whether this member may
    // end it.
    server.Post(R"(/games/tables/([^/]+)/end)",
                [&state](const httplib::Request& req, httplib::Response& res) {
                    changeTable(state, req, res, tables::end);
                });

    // Giving up a seat ends the game, so the status usually changes and "game.table" goes out with
    // the view.
    server.Delete(R"(/games/tables/([^/]+)/join)",
                  [&state](const httplib::Request& req, httplib::Response& res) {
                      changeTable(state, req, res, tables::leave);
                  });

    // A session for any seeded member, so a second client can take the other seat: {"username"}.
    server.Post("/dev/games/sign-in", [&state](const httplib::Request& req, httplib::Response& res) {
        auto body = jsonBody(req, res);
        if (!body)
            return;
        const auto member =
            state.store.with([&](json& data) { return memberNamed(data, body->value("username", "")); });
        // An unknown or absent username stops here, before a session is issued.
        if (!member)
            return sendError(res, 404, "NOT_FOUND", "\"username\" must name a seeded member");
        const auto session =
            state.sessions.issue((*member)["id"], body->value("username", "") + "@sonvela.test");
        sendData(res, json{{"access_token", session.accessToken}, {"user_id", session.userId}});
    });
}

} // namespace sonvela::fakeservice
