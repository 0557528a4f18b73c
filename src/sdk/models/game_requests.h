#pragma once
// The bodies that create a game table and send a game action. Callers that need more than these
// records hold replace the written body with their own object of the same keys.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One bot to seat at the new table.
struct TableBot {
    std::string skill;

    bool operator==(const TableBot&) const = default;
};
void from_json(const nlohmann::json& j, TableBot& v);
void to_json(nlohmann::json& j, const TableBot& v);

/// Where the new table lives.
struct CreateTableVenue {
    std::string type;
    std::optional<std::string> hangout_id;
    std::optional<std::int64_t> conversation_id;

    bool operator==(const CreateTableVenue&) const = default;
};
void from_json(const nlohmann::json& j, CreateTableVenue& v);
void to_json(nlohmann::json& j, const CreateTableVenue& v);

/// The body of POST /games/tables.
struct CreateTableRequest {
    std::optional<std::vector<TableBot>> bots;
    std::string game_key;
    std::optional<std::map<std::string, nlohmann::json>> options;
    std::optional<std::string> pace;
    std::int64_t renderer = 0;
    CreateTableVenue venue;

    bool operator==(const CreateTableRequest&) const = default;
};
void from_json(const nlohmann::json& j, CreateTableRequest& v);
void to_json(nlohmann::json& j, const CreateTableRequest& v);

/// The action object as this record models it.
struct GameActionBody {
    std::string type;

    bool operator==(const GameActionBody&) const = default;
};
void from_json(const nlohmann::json& j, GameActionBody& v);
void to_json(nlohmann::json& j, const GameActionBody& v);

/// The body of POST /games/tables/{table_id}/actions.
struct SendGameActionRequest {
    GameActionBody action;
    std::int64_t based_on_seq = 0;
    std::string client_id;

    bool operator==(const SendGameActionRequest&) const = default;
};
void from_json(const nlohmann::json& j, SendGameActionRequest& v);
void to_json(nlohmann::json& j, const SendGameActionRequest& v);

} // namespace sonvela::sdk::models
