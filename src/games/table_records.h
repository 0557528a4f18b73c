#pragma once
// A table's summary and state, the updates that move it on, its event lines and a game's rules
// text, read by hand and leniently from the game server's JSON. Sequence numbers are 64-bit, as
// the server's and the "based_on_seq" of an action are.

#include "games/table_view.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::games {

/// One game table as the server lists it.
struct TableSummary {
    std::string publicId;
    std::string gameKey;
    std::string name;
    std::string status;
    std::string venueType;
    std::string hangoutId;
    std::int64_t conversationId = 0;
    std::string pace;
    std::string creatorId;
    std::string creatorName;
};

/// One thing that happened at the table, worded for announcement and sound.
struct EventLine {
    std::string type;
    std::optional<std::string> text; ///< present exactly when "text" is a string
    std::string cue;
    std::string token;
};

/// An event of a state's "recent" list with its sequence number.
struct RecentEvent {
    std::int64_t seq = 0;
    EventLine line;
};

/// What the server says about one table when it is opened, read or caught up.
struct TableState {
    TableSummary table;
    std::optional<std::string> channel;
    std::int64_t seq = 0;
    View view;
    std::vector<RecentEvent> recent;
    std::optional<std::int32_t> mySeat;
    nlohmann::json sounds; ///< an object, or null
    nlohmann::json layout; ///< an object, or null
};

/// One step of a table: a "game.view" publication or the answer to an action.
struct ViewUpdate {
    std::int64_t seq = 0;
    View view;
    std::vector<EventLine> events;
};

TableSummary readTableSummary(const nlohmann::json& value);
TableState readTableState(const nlohmann::json& value);
ViewUpdate readUpdate(const nlohmann::json& value);
EventLine readEventLine(const nlohmann::json& value);
/// A game's rules object as one plain text: summary, then each section's title and blocks.
std::string readRules(const nlohmann::json& rules);

} // namespace sonvela::games
