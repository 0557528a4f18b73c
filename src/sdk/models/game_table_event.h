#pragma once
// Publications of a game table channel as records.

#include "sdk/models/game.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// The viewer of a game table publication.
struct GameTableEventViewer {
    std::string kind;
    std::optional<std::int64_t> seat;
    bool operator==(const GameTableEventViewer&) const = default;
};
void from_json(const nlohmann::json& j, GameTableEventViewer& v);
void to_json(nlohmann::json& j, const GameTableEventViewer& v);

/// One publication of a game table channel.
struct GameTableEvent {
    std::string at;
    std::vector<GameEvent> events;
    std::int64_t seq = 0;
    GameView view;
    GameTableEventViewer viewer;
    std::string table_id;
    std::string type;
    bool operator==(const GameTableEvent&) const = default;
};
void from_json(const nlohmann::json& j, GameTableEvent& v);
void to_json(nlohmann::json& j, const GameTableEvent& v);

} // namespace sonvela::sdk::models
