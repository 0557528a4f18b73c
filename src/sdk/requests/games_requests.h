#pragma once
// Request builders for game tables: a venue's tables, one table (opened, read or caught up), an
// action at a table, ending the game and leaving a seat.

#include "sdk/request.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace sonvela::sdk::models {
struct CreateTableRequest;
}

namespace sonvela::sdk {

/// The version of the server's table descriptions this client renders.
inline constexpr int kGameRenderer = 1;

/// GET "/games/tables" with "hangout_id" when the hangout id is set, else "conversation_id".
Request venueTablesRequest(const std::string& hangoutId, std::int64_t conversationId);

/// GET "/games/tables/{table_id}" with "renderer" and, after the open, "since".
Request gameTableRequest(const std::string& tableId, std::optional<std::int64_t> since = std::nullopt);

/// POST "/games/tables/{table_id}/actions" with the body {"action", "based_on_seq", "client_id"}
/// as given: the typed record cannot carry an action's own fields.
Request gameActionRequest(const std::string& tableId, const nlohmann::json& body);

/// POST "/games/tables/{table_id}/end".
Request endGameRequest(const std::string& tableId);

/// DELETE "/games/tables/{table_id}/join": the member leaves their seat.
Request leaveSeatRequest(const std::string& tableId);

/// GET "/games", the catalogue, with "renderer" when a version is given.
Request listGamesRequest(std::optional<std::int64_t> renderer = kGameRenderer);

/// POST "/games/tables" with the record's JSON; the starters then replace the body whole.
Request postGameTableRequest(const models::CreateTableRequest& body);

/// GET "/games/{game_key}": a game's description and rules.
Request getGameRequest(const std::string& gameKey);

/// GET "/games/tables/mine": the member's own tables.
Request myGameTablesRequest();

} // namespace sonvela::sdk
