/*
 * Builds the requests for the game catalogue and for game tables. Calls on one table share a local
 * helper that fills the table id; the others start from makeRequest. Reading a table states the
 * renderer version each time, while listing the games lets the caller leave it out.
 */
#include "sdk/requests/games_requests.h"

#include "sdk/models/game_requests.h"

#include <nlohmann/json.hpp>

namespace sonvela::sdk {

namespace {

Request tableRequest(std::string method, const std::string& pathTemplate, const std::string& tableId) {
    auto request = makeRequest(std::move(method), pathTemplate);
    request.setPathParam("{table_id}", tableId);
    return request;
}

} // namespace

// Sends exactly one of the two ids, and a hangout id wins. With "h1" and 7 the query is
// hangout_id=h1 and the 7 is ignored; with "" and 7 it is conversation_id=7. The conversation id
// must therefore be meaningful whenever the hangout id is empty.
Request venueTablesRequest(const std::string& hangoutId, std::int64_t conversationId) {
    auto request = makeRequest("GET", "/games/tables");
    if (!hangoutId.empty())
        addQuery(request, "hangout_id", hangoutId);
    else
        addQuery(request, "conversation_id", conversationId);
    return request;
}

Request gameTableRequest(const std::string& tableId, std::optional<std::int64_t> since) {
    auto request = tableRequest("GET", "/games/tables/{table_id}", tableId);
    addQuery(request, "renderer", kGameRenderer);
    addQuery(request, "since", since);
    return request;
}

// The caller supplies the whole JSON, including the action's name and its own fields.
Request gameActionRequest(const std::string& tableId, const nlohmann::json& body) {
    auto request = tableRequest("POST", "/games/tables/{table_id}/actions", tableId);
    // The record fixes the shape of the request; the body itself is ours, with the action's fields.
    setBody(request, models::SendGameActionRequest{});
    // This has to come after setBody, so that the caller's JSON is what remains as the body.
    request.body = body;
    return request;
}

Request endGameRequest(const std::string& tableId) {
    return tableRequest("POST", "/games/tables/{table_id}/end", tableId);
}

// Leaving is a DELETE on the table's "join" path, so there is no separate path for it.
Request leaveSeatRequest(const std::string& tableId) {
    return tableRequest("DELETE", "/games/tables/{table_id}/join", tableId);
}

// Leaving the argument out sends renderer=1, the header's default. Passing std::nullopt explicitly
// is how a caller asks without a version.
Request listGamesRequest(std::optional<std::int64_t> renderer) {
    auto request = makeRequest("GET", "/games");
    addQuery(request, "renderer", renderer);
    return request;
}

Request postGameTableRequest(const models::CreateTableRequest& body) {
    auto request = makeRequest("POST", "/games/tables");
    setBody(request, body);
    return request;
}

Request getGameRequest(const std::string& gameKey) {
    auto request = makeRequest("GET", "/games/{game_key}");
    request.setPathParam("{game_key}", gameKey);
    return request;
}

Request myGameTablesRequest() {
    return makeRequest("GET", "/games/tables/mine");
}

} // namespace sonvela::sdk
