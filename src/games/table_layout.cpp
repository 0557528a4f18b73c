/*
 * Reads a table's layout JSON into typed settings and interprets single pieces for drawing.
 * readTableLayout keeps the zones as raw JSON; readZoneLayout later resolves one zone against them
 * through findZoneLayout, laying the settings it finds over defaults from the caller and the
 * zone's own hint. Unknown words select a default instead of failing. The piece readers stand
 * apart from this and return nothing when a piece is not of their kind.
 */
#include "games/table_layout.h"

#include "games/json_access.h"

#include <cmath>
#include <regex>

namespace sonvela::games {

namespace {

using json = nlohmann::json;

constexpr std::size_t kLongestCardToken = 24;

Surface parseSurface(const std::string& word) {
    if (word == "felt")
        return Surface::felt;
    if (word == "board")
        return Surface::board;
    if (word == "water")
        return Surface::water;
    return Surface::none;
}

BoardLayout readBoard(const json& value) {
    BoardLayout board;
    if (const json* fold = memberAt(value, "fold"); fold && fold->is_number_integer())
        board.fold = toInt32(*fold, 0);
    for (const auto& id : arrayAt(value, "outside"))
        if (id.is_string())
            board.outside.push_back(id.get<std::string>());
    board.captionValue = stringAt(value, "caption") == "value";
    if (const json* links = objectAt(value, "links")) {
        for (const auto& [token, word] : links->items()) {
            // A link whose value is not a string is skipped, while an unknown word still makes a
            // plain link.
            if (!word.is_string())
                continue;
            const auto& w = word.get_ref<const std::string&>();
            board.links[token] = w == "ladder"  ? LinkKind::ladder
                                 : w == "snake" ? LinkKind::snake
                                                : LinkKind::plain;
        }
    }
    return board;
}

} // namespace

Tone parseTone(const std::string& word) {
    if (word == "good")
        return Tone::good;
    if (word == "bad")
        return Tone::bad;
    if (word == "special")
        return Tone::special;
    if (word == "neutral")
        return Tone::neutral;
    return Tone::none;
}

// Hints use other words than the "arrange" setting: "grid" here is "tiles" there, and "stack" is
// "pile". An unknown hint gives spread.
Arrange arrangeForHint(const std::string& hint) {
    if (hint == "grid")
        return Arrange::tiles;
    if (hint == "stack")
        return Arrange::pile;
    if (hint == "list")
        return Arrange::list;
    if (hint == "board")
        return Arrange::board;
    return Arrange::spread;
}

TableLayout readTableLayout(const json& layout) {
    TableLayout result;
    if (!layout.is_object())
        return result;
    result.surface = parseSurface(stringAt(layout, "surface"));
    // Copied unparsed, because which key applies depends on a zone id that is known only later.
    if (const json* zones = objectAt(layout, "zones"))
        result.zones = *zones;
    if (const json* tones = objectAt(layout, "tones"))
        for (const auto& [token, word] : tones->items())
            if (word.is_string())
                result.tones[token] = parseTone(word.get<std::string>());
    return result;
}

// The pointer refers into zones, so it lasts only while this TableLayout lives and its zones stay
// unchanged.
const json* TableLayout::findZoneLayout(const std::string& zoneId) const {
    // Guards the loop below, since it.key() throws on a JSON value that is not an object.
    if (!zones.is_object())
        return nullptr;
    // An exact key whose value is not an object does not count, and the patterns are tried
    // instead.
    if (const auto own = zones.find(zoneId); own != zones.end() && own->is_object())
        return &*own;
    const json* candidate = nullptr;
    std::size_t candidateLength = 0;
    for (auto it = zones.begin(); it != zones.end(); ++it) {
        const std::string& key = it.key();
        if (key.empty() || key.back() != '*' || !it->is_object())
            continue;
        // The length without the star. For zone "hand.2", the keys "*", "hand*" and "hand.*" all
        // match with lengths 0, 4 and 5, so "hand.*" wins.
        const std::size_t prefix = key.size() - 1;
        if (zoneId.size() < prefix || zoneId.compare(0, prefix, key, 0, prefix) != 0)
            continue;
        // The null test lets a lone "*" be taken, as its length 0 is not greater than the initial
        // 0. Two matching keys cannot tie: equal prefixes of one id are the same key.
        if (!candidate || prefix > candidateLength) {
            candidate = &*it;
            candidateLength = prefix;
        }
    }
    return candidate;
}

Tone TableLayout::toneOf(const Piece& piece) const {
    if (piece.token.empty())
        return Tone::none;
    const auto it = tones.find(piece.token);
    return it == tones.end() ? Tone::none : it->second;
}

// Fills in defaults first, then overrides them setting by setting. An unrecognised "area" or
// "arrange" word therefore leaves the default in place, while an unrecognised "size" gives normal.
ZoneLayout readZoneLayout(const TableLayout& layout, const Zone& zone, ZoneArea defaultArea) {
    ZoneLayout result;
    result.area = defaultArea;
    result.arrange = arrangeForHint(zone.layout);
    const json* object = layout.findZoneLayout(zone.id);
    if (!object)
        return result;
    const std::string area = stringAt(*object, "area");
    if (area == "table")
        result.area = ZoneArea::table;
    else if (area == "mine")
        result.area = ZoneArea::mine;
    else if (area == "side")
        result.area = ZoneArea::side;
    const std::string arrange = stringAt(*object, "arrange");
    if (arrange == "spread")
        result.arrange = Arrange::spread;
    else if (arrange == "pile")
        result.arrange = Arrange::pile;
    else if (arrange == "tiles")
        result.arrange = Arrange::tiles;
    else if (arrange == "list")
        result.arrange = Arrange::list;
    else if (arrange == "board")
        result.arrange = Arrange::board;
    const std::string size = stringAt(*object, "size");
    result.size = size == "small" ? ZoneSize::small : size == "large" ? ZoneSize::large : ZoneSize::normal;
    if (const json* columns = memberAt(*object, "columns"); columns && columns->is_number_integer())
        result.columns = toInt32(*columns, 0);
    if (const json* board = objectAt(*object, "board"))
        result.board = readBoard(*board);
    return result;
}

// Accepts a rank and suit with an optional "#" and digits, which are matched but not returned:
// "10H#2" gives rank "10" and suit 'H', and "1H" is refused.
std::optional<CardFace> parseCardToken(const Piece& piece) {
    if (piece.kind != "card" || !piece.value.is_string())
        return std::nullopt;
    // Every piece of a zone is tested on each paint, so the pattern is compiled once.
    static const std::regex pattern("^(A|[2-9]|10|J|Q|K)([CDHS])(?:#\\d+)?$", std::regex::ECMAScript);
    std::smatch match;
    const auto& value = piece.value.get_ref<const std::string&>();
    // The library's matcher recurses once per character: a long run of digits after "#" would
    // exhaust the stack. No card name comes near this length.
    if (value.size() > kLongestCardToken)
        return std::nullopt;
    if (!std::regex_match(value, match, pattern))
        return std::nullopt;
    return CardFace{match[1].str(), match[2].str()[0]};
}

std::optional<std::int32_t> dieFace(const Piece& piece) {
    if (piece.kind != "die" || !piece.value.is_number())
        return std::nullopt;
    const double v = piece.value.get<double>();
    // The range is checked on the double, before the cast, so a huge value never reaches it. A
    // value of 3.0 passes as 3, while 3.5 and 7 are refused.
    if (v != std::floor(v) || v < 1 || v > 6)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// A face that is set wins over the label even when it is empty. Empty text gives an empty first
// line and no more; "a\n" gives "a" and one empty further line.
FaceLines faceLines(const Piece& piece) {
    const std::string& text = piece.face ? *piece.face : piece.label;
    FaceLines lines;
    std::size_t start = 0;
    bool first = true;
    for (;;) {
        const auto end = text.find('\n', start);
        std::string segment = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (first)
            lines.first = std::move(segment);
        else
            lines.more.push_back(std::move(segment));
        first = false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

std::uint64_t charCount(const std::string& text) {
    std::uint64_t count = 0;
    for (const char c : text) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and break the
        // comparison. The two bytes 0xC3 0xA9 of "é" count once, for the lead byte.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80 || b > 0xBF)
            ++count;
    }
    return count;
}

bool isShortText(const std::string& text) {
    return charCount(text) < 4;
}

} // namespace sonvela::games
