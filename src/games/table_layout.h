#pragma once
// How a table is to be drawn: the "layout" object of a table state read into a TableLayout, each
// zone's layout found by its id or by a prefix pattern, and the small readers that interpret one
// piece for drawing (playing cards, dice, face lines).

#include "games/table_view.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::games {

enum class Surface : std::int32_t { none = 0, felt = 1, board = 2, water = 3 };
enum class Tone : std::int32_t { none = 0, good = 1, bad = 2, special = 3, neutral = 4 };
enum class ZoneArea : std::int32_t { table = 0, mine = 1, side = 2 };
enum class Arrange : std::int32_t { spread = 0, pile = 1, tiles = 2, list = 3, board = 4 };
enum class ZoneSize : std::int32_t { small = 0, normal = 1, large = 2 };
enum class LinkKind : std::int32_t { ladder = 0, snake = 1, plain = 2 };

/// The settings of a zone drawn as a board.
struct BoardLayout {
    std::int32_t fold = 0; ///< below 1: not set
    std::vector<std::string> outside;
    bool captionValue = false;
    std::map<std::string, LinkKind> links;
};

/// How one zone is placed and arranged.
struct ZoneLayout {
    ZoneArea area = ZoneArea::table;
    Arrange arrange = Arrange::spread;
    ZoneSize size = ZoneSize::normal;
    std::int32_t columns = 0; ///< below 1: not set
    std::optional<BoardLayout> board;
};

/// The table's layout object.
struct TableLayout {
    Surface surface = Surface::none;
    nlohmann::json zones; ///< the raw "zones" object, or null
    std::map<std::string, Tone> tones;

    /// The object that lays the zone out: its own key, else the longest matching "prefix*"; or null.
    const nlohmann::json* findZoneLayout(const std::string& zoneId) const;
    /// The tone of the piece's token; none for an empty or unlisted token.
    Tone toneOf(const Piece& piece) const;
};

/// A playing card: rank "A", "2".."10", "J", "Q", "K" and suit 'C', 'D', 'H' or 'S'.
struct CardFace {
    std::string rank;
    char suit = 'S';
};

/// A piece's face text cut into lines.
struct FaceLines {
    std::string first;
    std::vector<std::string> more;
};

TableLayout readTableLayout(const nlohmann::json& layout);
ZoneLayout readZoneLayout(const TableLayout& layout, const Zone& zone, ZoneArea defaultArea);
Arrange arrangeForHint(const std::string& hint);
Tone parseTone(const std::string& word);
std::optional<CardFace> parseCardToken(const Piece& piece);
/// The die's face 1 to 6 of a piece of kind "die" with a whole-number value.
std::optional<std::int32_t> dieFace(const Piece& piece);
FaceLines faceLines(const Piece& piece);
/// The number of code points of valid UTF-8 (bytes that are not continuation bytes).
std::uint64_t charCount(const std::string& text);
/// Fewer than four characters.
bool isShortText(const std::string& text);

} // namespace sonvela::games
