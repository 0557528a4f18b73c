/*
 * Piece sizes are decided in two steps: pieceShape sorts a piece into a class, then measurePiece
 * applies that class's rule. Cards, dice and chips scale with the zone's width between fixed
 * limits, while tiles and plates grow with their text. Rules are written in DIP and results come
 * out in pixels, so conversion has to happen exactly once on each path.
 */
#include "ui/games/table_canvas_metrics.h"

#include <algorithm>
#include <cmath>

namespace sonvela::ui {
namespace {

// A share of the scale width, held between lo and hi, both in DIP.
struct SizeRule {
    double factor;
    int lo;
    int hi;
};

int byRule(const SizeRule (&rules)[3], games::ZoneSize size, int scaleWidth) {
    // The enum's numeric value selects the row, so the rule tables must keep its order. A value
    // beyond the table falls back to the middle row.
    auto index = static_cast<std::size_t>(size);
    if (index > 2)
        index = 1;
    return scaled(rules[index].factor, rules[index].lo, rules[index].hi, scaleWidth);
}

int linesTall(const TableMeasure& m, const std::string& text, const TableFontSpec& font, int maxWidth) {
    return static_cast<int>(wrapText(m, text, font, maxWidth).size()) * m.textHeight(font);
}

wxSize measureTile(const TableMeasure& m, const games::FaceLines& lines, games::ZoneSize size, int contentW) {
    const int minSide = m.fromDip(size == games::ZoneSize::small   ? 44
                                  : size == games::ZoneSize::large ? 72
                                                                   : 52);
    if (games::isShortText(lines.first) && lines.more.empty()) {
        // A short face gives a square that widens with its text, so it can exceed the minimum
        // side.
        const int side = std::max(minSide, m.textWidth(lines.first, {22, true}) + m.fromDip(16));
        return {side, side};
    }
    const TableFontSpec face{size == games::ZoneSize::large ? 19 : 16, true};
    const TableFontSpec more{13};
    int xw = m.textWidth(lines.first, face);
    for (const auto& line : lines.more)
        xw = std::max(xw, m.textWidth(line, more));
    const int xh = m.textHeight(face) + m.textHeight(more) * static_cast<int>(lines.more.size());
    // The width stops at the content width but the height does not shrink, and long lines are not
    // wrapped here.
    return {std::min(xw + m.fromDip(28), contentW), std::max(minSide, xh + m.fromDip(16))};
}

wxSize measurePlate(const TableMeasure& m, const games::FaceLines& lines, bool list, int contentW) {
    const TableFontSpec face{14, true};
    const TableFontSpec more{13};
    int xw = m.textWidth(lines.first, face);
    for (const auto& line : lines.more)
        xw = std::max(xw, m.textWidth(line, more));
    const int xh = m.textHeight(face) + m.textHeight(more) * static_cast<int>(lines.more.size());
    const int height = std::max(m.fromDip(36), xh + m.fromDip(12));
    // In a list a plate takes the full content width, so its text affects only the other
    // arrangements.
    return {list ? contentW : std::min(xw + m.fromDip(24), contentW), height};
}

} // namespace

int scaled(double factor, int lo, int hi, int basis) {
    const auto value = std::lround(static_cast<double>(basis) * factor);
    // Clamping comes before the cast. With factor 0.095 and limits 50 to 72, a basis of 600 gives
    // 57, 300 is raised to 50 and 900 is cut to 72.
    return static_cast<int>(std::clamp<long>(value, lo, hi));
}

int cardWidth(games::ZoneSize size, int scaleWidth) {
    static const SizeRule rules[3] = {{0.065, 38, 52}, {0.095, 50, 72}, {0.12, 60, 92}};
    return byRule(rules, size, scaleWidth);
}

int textCardWidth(games::ZoneSize size, int scaleWidth) {
    static const SizeRule rules[3] = {{0.105, 64, 80}, {0.13, 76, 100}, {0.15, 88, 116}};
    return byRule(rules, size, scaleWidth);
}

int dieSize(games::ZoneSize size, int scaleWidth) {
    static const SizeRule rules[3] = {{0.06, 36, 44}, {0.09, 48, 60}, {0.115, 56, 76}};
    return byRule(rules, size, scaleWidth);
}

int chipSize(int scaleWidth) {
    return scaled(0.08, 40, 52, scaleWidth);
}

// Builds lines greedily: a word joins the current line if the joined text still fits. If "red
// blue" fits but "red blue green" does not, the result is "red blue" and "green".
std::vector<std::string> wrapText(const TableMeasure& measure, const std::string& text,
                                  const TableFontSpec& font, int maxWidth) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    // Start may equal the text size, so an empty text passes through once, and a trailing space
    // yields an empty word that is skipped. Runs of spaces collapse the same way.
    while (start <= text.size()) {
        auto end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty())
            continue;
        if (line.empty()) {
            line = std::move(word);
            continue;
        }
        std::string joined = line + " " + word;
        if (measure.textWidth(joined, font) <= maxWidth) {
            line = std::move(joined);
        } else {
            lines.push_back(std::move(line));
            // The word opens a line without being measured, which is how one wider than maxWidth
            // gets through whole.
            line = std::move(word);
        }
    }
    if (!line.empty() || lines.empty())
        lines.push_back(std::move(line));
    return lines;
}

bool hasShortFace(const games::Piece& piece) {
    const auto lines = games::faceLines(piece);
    return lines.more.empty() && games::isShortText(lines.first);
}

// The order of the tests decides. A board overrides everything else, and the face-down test comes
// before the die test, so a hidden die gets a plain back.
PieceShape pieceShape(const games::Piece& piece, const games::ZoneLayout& layout) {
    if (layout.arrange == games::Arrange::board)
        return PieceShape::BoardPiece;
    // A face-down card token falls through: it becomes a card back if its kind is "card",
    // otherwise a piece back.
    if (games::parseCardToken(piece) && piece.faceUp)
        return PieceShape::CardFace;
    if (piece.kind == "card")
        return piece.faceUp ? PieceShape::TextCard : PieceShape::CardBack;
    if (!piece.faceUp)
        return PieceShape::PieceBack;
    if (games::dieFace(piece))
        return PieceShape::Die;
    if (piece.kind == "option" || layout.arrange == games::Arrange::tiles)
        return PieceShape::Tile;
    // Short faces in a list stay plates, so that their rows keep the full width.
    if (hasShortFace(piece) && layout.arrange != games::Arrange::list)
        return PieceShape::Chip;
    return PieceShape::Plate;
}

std::optional<std::string> pieceCaption(const games::Piece& piece) {
    const bool hasFace = piece.face && !piece.face->empty();
    // Card tokens and dice are captioned with their face text whether or not they are face up.
    if (games::parseCardToken(piece) || games::dieFace(piece))
        return hasFace ? std::optional<std::string>(*piece.face) : std::nullopt;
    if (piece.faceUp)
        return std::nullopt;
    if (hasFace)
        return *piece.face;
    // A face-down piece without face text falls back to its label, except a card: one labelled
    // "Bag" shows "Bag" unless its kind is "card".
    if (piece.kind == "card" || piece.label.empty())
        return std::nullopt;
    return piece.label;
}

wxSize measurePiece(const TableMeasure& measure, const games::Piece& piece, const games::ZoneLayout& layout,
                    int scaleWidth, int contentW) {
    const auto& m = measure;
    const auto lines = games::faceLines(piece);
    switch (pieceShape(piece, layout)) {
    case PieceShape::CardFace:
    case PieceShape::CardBack: {
        const int cw = cardWidth(layout.size, scaleWidth);
        // Cards keep a 5 to 7 ratio, worked out in whole DIP before conversion: a width of 57
        // gives a height of 79.
        return {m.fromDip(cw), m.fromDip(cw * 7 / 5)};
    }
    case PieceShape::PieceBack: {
        const int cw = cardWidth(layout.size, scaleWidth);
        // A back is 6 DIP larger each way than a card of the same zone size.
        return {m.fromDip(cw + 6), m.fromDip(cw * 7 / 5 + 6)};
    }
    case PieceShape::TextCard: {
        const int tw = m.fromDip(textCardWidth(layout.size, scaleWidth));
        const int wrapWidth = tw - m.fromDip(10);
        int textH = m.fromDip(14) + linesTall(m, lines.first, {14, true}, wrapWidth);
        for (const auto& line : lines.more)
            textH += linesTall(m, line, {11}, wrapWidth);
        // The card ratio is only a minimum here; wrapped text that needs more height makes the
        // card taller. Unlike the plain card, tw is already in pixels.
        return {tw, std::max(tw * 7 / 5, textH + m.fromDip(10))};
    }
    case PieceShape::Die: {
        const int side = m.fromDip(dieSize(layout.size, scaleWidth));
        return {side, side};
    }
    case PieceShape::Tile:
        return measureTile(m, lines, layout.size, contentW);
    case PieceShape::Chip: {
        const int side = m.fromDip(chipSize(scaleWidth));
        return {side, side};
    }
    case PieceShape::Plate:
    // layoutBoardZone takes its rectangles from the grid cells and does not use this size for
    // board pieces.
    case PieceShape::BoardPiece:
        return measurePlate(m, lines, layout.arrange == games::Arrange::list, contentW);
    }
    return {0, 0};
}

} // namespace sonvela::ui
