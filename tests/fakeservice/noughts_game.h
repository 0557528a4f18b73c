#pragma once
// The local service's scripted game, noughts and crosses for two seats: the table record it keeps,
// the view it renders for one viewer, and the moves that change it. Plain JSON, no locks: the
// routes call these under the data store's lock.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>

namespace sonvela::fakeservice::noughts {

inline constexpr const char* kGameKey = "noughts";

/// A new table between two members ({"id", "full_name"} each) in a venue, at sequence 1.
nlohmann::json newTable(const std::string& publicId, const nlohmann::json& venue, const nlohmann::json& first,
                        const nlohmann::json& second);
/// The summary the table lists show.
nlohmann::json summaryOf(const nlohmann::json& table);
/// The realtime channel on which `userId` hears the table.
std::string channelFor(const nlohmann::json& table, const std::string& userId);
/// The view for the viewer (seat marks, whose turn, the board, the viewer's actions).
nlohmann::json viewFor(const nlohmann::json& table, const std::string& userId);
/// The whole state for GET /games/tables/{id}: events after `since` (or the latest few).
nlohmann::json stateFor(const nlohmann::json& table, const std::string& userId,
                        std::optional<std::int64_t> since);
/// The seat number of the member, or 0.
int seatOf(const nlohmann::json& table, const std::string& userId);

/// Why a move was refused: the HTTP status, code and the sentence for the member.
struct Refusal {
    int status = 409;
    std::string code;
    std::string message;
};

/// Applies the viewer's action; the events it made, or why it was refused. "table.here" changes nothing.
std::variant<nlohmann::json, Refusal> act(nlohmann::json& table, const std::string& userId,
                                          const nlohmann::json& body);
/// Ends the game at a member's request; the events, or a refusal.
std::variant<nlohmann::json, Refusal> end(nlohmann::json& table, const std::string& userId);
/// Takes the member out of their seat, which ends the game; the events, or a refusal.
std::variant<nlohmann::json, Refusal> leave(nlohmann::json& table, const std::string& userId);

/// When a bot seat has the turn, its move; the events it made, else nothing.
std::optional<nlohmann::json> botTurn(nlohmann::json& table);

} // namespace sonvela::fakeservice::noughts
