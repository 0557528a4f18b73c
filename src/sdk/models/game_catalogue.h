#pragma once
// The game catalogue, a game's detail, its rules, sound table and table layout.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::sdk::models {

/// One game that can be played.
struct GameCatalogueEntry {
    std::map<std::string, nlohmann::json> action_schema;
    std::string key;
    std::int64_t max_seats = 0;
    std::int64_t min_renderer_version = 0;
    std::int64_t min_seats = 0;
    std::string name;
    std::map<std::string, nlohmann::json> options_schema;
    std::int64_t rules_version = 0;
    bool simultaneous = false;
    std::string status;
    std::string summary;
    bool supports_host = false;
    bool supports_spectators = false;

    bool operator==(const GameCatalogueEntry&) const = default;
};
void from_json(const nlohmann::json& j, GameCatalogueEntry& v);
void to_json(nlohmann::json& j, const GameCatalogueEntry& v);

/// The payload of the catalogue.
struct GameCatalogue {
    std::vector<GameCatalogueEntry> games;

    bool operator==(const GameCatalogue&) const = default;
};
void from_json(const nlohmann::json& j, GameCatalogue& v);
void to_json(nlohmann::json& j, const GameCatalogue& v);

/// The reply of GET /games.
struct GameCatalogueResponse {
    GameCatalogue data;
    bool success = false;

    bool operator==(const GameCatalogueResponse&) const = default;
};
void from_json(const nlohmann::json& j, GameCatalogueResponse& v);
void to_json(nlohmann::json& j, const GameCatalogueResponse& v);

/// The board of a zone laid out as a board.
struct GameBoardLayout {
    std::optional<std::string> caption;
    std::optional<std::int64_t> fold;
    std::optional<std::map<std::string, std::string>> links;
    std::optional<std::vector<std::string>> outside;

    bool operator==(const GameBoardLayout&) const = default;
};
void from_json(const nlohmann::json& j, GameBoardLayout& v);
void to_json(nlohmann::json& j, const GameBoardLayout& v);

/// How one zone is laid out.
struct GameZoneLayout {
    std::optional<std::string> area;
    std::optional<std::string> arrange;
    std::optional<GameBoardLayout> board;
    std::optional<std::int64_t> columns;
    std::optional<std::string> size;

    bool operator==(const GameZoneLayout&) const = default;
};
void from_json(const nlohmann::json& j, GameZoneLayout& v);
void to_json(nlohmann::json& j, const GameZoneLayout& v);

/// How a table of the game is laid out.
struct GameTableLayout {
    std::string surface;
    std::optional<std::map<std::string, std::string>> tones;
    std::map<std::string, GameZoneLayout> zones;

    bool operator==(const GameTableLayout&) const = default;
};
void from_json(const nlohmann::json& j, GameTableLayout& v);
void to_json(nlohmann::json& j, const GameTableLayout& v);

/// One paragraph or list of a rules section.
struct GameRulesBlock {
    std::string kind;
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> items;

    bool operator==(const GameRulesBlock&) const = default;
};
void from_json(const nlohmann::json& j, GameRulesBlock& v);
void to_json(nlohmann::json& j, const GameRulesBlock& v);

/// One titled section of a game's rules.
struct GameRulesSection {
    std::vector<GameRulesBlock> body;
    std::string id;
    std::string title;

    bool operator==(const GameRulesSection&) const = default;
};
void from_json(const nlohmann::json& j, GameRulesSection& v);
void to_json(nlohmann::json& j, const GameRulesSection& v);

/// How the game is played, in words.
struct GameRules {
    std::vector<GameRulesSection> sections;
    std::string summary;

    bool operator==(const GameRules&) const = default;
};
void from_json(const nlohmann::json& j, GameRules& v);
void to_json(nlohmann::json& j, const GameRules& v);

/// One raw sound value per cue; a null cue is not written.
struct GameSoundCues {
    nlohmann::json bad;
    nlohmann::json draw;
    nlohmann::json end;
    nlohmann::json good;
    nlohmann::json play;
    nlohmann::json turn;

    bool operator==(const GameSoundCues&) const = default;
};
void from_json(const nlohmann::json& j, GameSoundCues& v);
void to_json(nlohmann::json& j, const GameSoundCues& v);

/// Sounds that the client makes on its own.
struct GameLocalSounds {
    std::optional<std::string> countdown;
    std::optional<std::string> refused;

    bool operator==(const GameLocalSounds&) const = default;
};
void from_json(const nlohmann::json& j, GameLocalSounds& v);
void to_json(nlohmann::json& j, const GameLocalSounds& v);

/// Which sounds a game's events make.
struct GameSoundTable {
    std::int64_t bank = 0;
    GameSoundCues cues;
    std::map<std::string, nlohmann::json> events;
    GameLocalSounds local;
    std::map<std::string, nlohmann::json> tokens;

    bool operator==(const GameSoundTable&) const = default;
};
void from_json(const nlohmann::json& j, GameSoundTable& v);
void to_json(nlohmann::json& j, const GameSoundTable& v);

/// One game in detail: the catalogue entry's members, then its layout, rules and sounds.
struct GameDetail {
    std::map<std::string, nlohmann::json> action_schema;
    std::string key;
    std::int64_t max_seats = 0;
    std::int64_t min_renderer_version = 0;
    std::int64_t min_seats = 0;
    std::string name;
    std::map<std::string, nlohmann::json> options_schema;
    std::int64_t rules_version = 0;
    bool simultaneous = false;
    std::string status;
    std::string summary;
    bool supports_host = false;
    bool supports_spectators = false;
    GameTableLayout layout;
    GameRules rules;
    GameSoundTable sounds;

    bool operator==(const GameDetail&) const = default;
};
void from_json(const nlohmann::json& j, GameDetail& v);
void to_json(nlohmann::json& j, const GameDetail& v);

/// The payload of a game's detail.
struct GameDetailData {
    GameDetail game;

    bool operator==(const GameDetailData&) const = default;
};
void from_json(const nlohmann::json& j, GameDetailData& v);
void to_json(nlohmann::json& j, const GameDetailData& v);

/// The reply of GET /games/{game_key}.
struct GameDetailResponse {
    GameDetailData data;
    bool success = false;

    bool operator==(const GameDetailResponse&) const = default;
};
void from_json(const nlohmann::json& j, GameDetailResponse& v);
void to_json(nlohmann::json& j, const GameDetailResponse& v);

} // namespace sonvela::sdk::models
