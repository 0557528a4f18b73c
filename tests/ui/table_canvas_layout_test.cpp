// The table canvas's layout and piece metrics with a fake measurer: every character is half the
// font's DIP size wide and a line is the size plus 4 DIP tall, at a chosen DPI.
#include "ui/games/table_canvas_layout.h"
#include "ui/games/table_canvas_metrics.h"

#include "games/table_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sonvela::ui {
namespace {

// Builds the measurer every test lays out with. Pixel sizes are DIP sizes times dpi / 96, rounded:
// at 144 DPI 59 DIP gives 88.5, so 89 px. toDip is the way back, so a layout can work in DIP
// whatever the canvas is measured in.
TableMeasure fakeMeasure(int dpi = 96) {
    TableMeasure m;
    m.fromDip = [dpi](int dip) { return static_cast<int>(std::lround(dip * dpi / 96.0)); };
    m.toDip = [dpi](int px) { return static_cast<int>(std::lround(px * 96.0 / dpi)); };
    // The lambda copies m as it stands here, so fromDip has to be set first; a copy taken earlier
    // would hold an empty function and throw when text is measured. sizeDip / 2 is an integer
    // division, so an odd size loses its half, and the whole width is scaled once instead of per
    // character.
    m.textWidth = [m](const std::string& text, const TableFontSpec& font) {
        return m.fromDip(static_cast<int>(games::charCount(text)) * (font.sizeDip / 2));
    };
    m.textHeight = [m](const TableFontSpec& font) { return m.fromDip(font.sizeDip + 4); };
    return m;
}

// A piece with the fields that shape, caption and size depend on. Without a face argument the face
// stays unset, which is not the same as an empty text; seats, position, label and selectable are
// set afterwards by the tests that need them.
games::Piece piece(std::string id, std::string kind, nlohmann::json value,
                   std::optional<std::string> face = {}, bool faceUp = true) {
    games::Piece p;
    p.id = std::move(id);
    p.kind = std::move(kind);
    p.value = std::move(value);
    p.face = std::move(face);
    p.faceUp = faceUp;
    return p;
}

games::ZoneLayout arranged(games::Arrange arrange, games::ZoneSize size = games::ZoneSize::normal) {
    games::ZoneLayout layout;
    layout.arrange = arrange;
    layout.size = size;
    return layout;
}

// Wraps pieces in a captioned zone outside a strip. The pieces keep their order, and the tests
// rely on it: target i in the layout is piece i here.
ZoneScene scene(games::ZoneLayout layout, std::vector<games::Piece> pieces) {
    ZoneScene s;
    s.layout = std::move(layout);
    s.zone.id = "z";
    s.zone.label = "Zone";
    s.zone.pieces = std::move(pieces);
    return s;
}

// Lays out one zone with no players and no info items. The width is in pixels at the given DPI, so
// 900 at 144 means the same canvas as 600 at 96.
CanvasLayout layZone(const ZoneScene& s, int width, int dpi = 96) {
    return layoutCanvas(fakeMeasure(dpi), TableCanvasKind::Zone, width, s, 0, {});
}

TEST(WrapText, CutsAtSpacesAndKeepsLongWordsWhole) {
    const auto m = fakeMeasure();
    const TableFontSpec font{10}; // 5 px a character
    struct Case {
        std::string text;
        int maxWidth;
        std::vector<std::string> lines;
    };
    // Five characters are exactly 25 px, so "aa bb" just fits at 25 and is cut at 24: the limit is
    // inclusive, and the space between words counts towards the line.
    const std::vector<Case> cases = {
        {"aa bb cc", 25, {"aa bb", "cc"}},
        {"aa  bb cc", 25, {"aa bb", "cc"}}, // two spaces wrap like one
        {"", 25, {""}},                     // no words: one empty line
        {"   ", 25, {""}},
        {"abcdefghij xy", 25, {"abcdefghij", "xy"}}, // a word wider than the width stays whole
        {"aa\tbb cc", 25, {"aa\tbb", "cc"}},         // only U+0020 separates words
        {"aa bb", 24, {"aa", "bb"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapText(m, c.text, font, c.maxWidth), c.lines) << "'" << c.text << "'";
}

TEST(PieceShape, FirstMatchingRuleDecides) {
    using games::Arrange;
    struct Case {
        games::Piece piece;
        Arrange arrange;
        PieceShape shape;
    };
    // The order of the rules shows where several could apply. A board wins over a card's value,
    // and face down wins over a value that is no known card. A die whose value is not a whole
    // number from 1 to 6 falls through to the rules for text, where up to three characters make a
    // chip and "four" a plate. Options and words are tiles whatever the text's length, even in a
    // list.
    const std::vector<Case> cases = {
        {piece("a", "card", "QH"), Arrange::board, PieceShape::BoardPiece},
        {piece("a", "card", "QH"), Arrange::spread, PieceShape::CardFace},
        {piece("a", "card", "10S#2"), Arrange::pile, PieceShape::CardFace},
        {piece("a", "card", "QH", {}, false), Arrange::spread, PieceShape::CardBack},
        {piece("a", "card", "Wild", {}, false), Arrange::spread, PieceShape::CardBack},
        {piece("a", "card", "Wild"), Arrange::spread, PieceShape::TextCard},
        {piece("a", "token", "QH"), Arrange::spread, PieceShape::Chip}, // never a card of another kind
        {piece("a", "token", "x", {}, false), Arrange::spread, PieceShape::PieceBack},
        {piece("a", "die", 4), Arrange::spread, PieceShape::Die},
        {piece("a", "die", 7, "7"), Arrange::spread, PieceShape::Chip},
        {piece("a", "die", 0, "0"), Arrange::spread, PieceShape::Chip},
        {piece("a", "die", 2.5, "2.5"), Arrange::spread, PieceShape::Chip},
        {piece("a", "die", "four", "four"), Arrange::spread, PieceShape::Plate},
        {piece("a", "option", nullptr, "Pass the turn"), Arrange::spread, PieceShape::Tile},
        {piece("a", "option", nullptr, "Pass"), Arrange::list, PieceShape::Tile},
        {piece("a", "word", nullptr, "Longer"), Arrange::tiles, PieceShape::Tile},
        {piece("a", "mark", nullptr, "X"), Arrange::spread, PieceShape::Chip},
        {piece("a", "mark", nullptr, "X"), Arrange::list, PieceShape::Plate},
        {piece("a", "mark", nullptr, "Ab\nc"), Arrange::spread, PieceShape::Plate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pieceShape(c.piece, arranged(c.arrange)), c.shape)
            << c.piece.kind << " " << c.piece.value.dump() << " arrange " << static_cast<int>(c.arrange);
}

TEST(PieceCaption, ShowsHiddenTextsAndCardFaces) {
    auto labelled = [](games::Piece p, std::string label) {
        p.label = std::move(label);
        return p;
    };
    struct Case {
        games::Piece piece;
        std::optional<std::string> caption;
    };
    // A caption carries what the drawing itself doesn't show. For a face-down piece the face text
    // comes before the label, and the label is used when there is no face; a face-up mark already
    // shows its text and gets none. The label on a hidden card must not come through, or it would
    // tell the players about the card.
    const std::vector<Case> cases = {
        {piece("a", "card", "QH", "Queen of hearts"), "Queen of hearts"},
        {piece("a", "card", "QH"), std::nullopt},
        {piece("a", "die", 3, "three"), "three"},
        {labelled(piece("a", "mark", nullptr, "X"), "Mark"), std::nullopt}, // its text is on it
        {labelled(piece("a", "mark", nullptr, {}, false), "Mark"), "Mark"}, // face down: its label
        {labelled(piece("a", "mark", nullptr, "Hidden", false), "Mark"), "Hidden"},
        {labelled(piece("a", "card", "Wild", {}, false), "Card"), std::nullopt}, // a hidden card says nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(pieceCaption(c.piece), c.caption) << c.piece.kind << " " << c.piece.value.dump();
}

TEST(PieceMetrics, CardsFollowTheCanvasWidthAndBacksAreLarger) {
    // The second argument is the layout's scale width, which is the canvas width in DIP plus 16:
    // 616 belongs to a 600 DIP canvas, as the layout tests below show with 200 and 216.
    EXPECT_EQ(cardWidth(games::ZoneSize::normal, 616), 59);
    EXPECT_EQ(cardWidth(games::ZoneSize::small, 576), 38);
    EXPECT_EQ(cardWidth(games::ZoneSize::large, 2000), 92);
    const auto m = fakeMeasure();
    const auto layout = arranged(games::Arrange::spread);
    // A card is 1.4 times as high as wide, cut to whole units: 59 gives 82.6, so 82. The back of
    // another kind of piece is 6 larger each way, 65 by 88.
    EXPECT_EQ(measurePiece(m, piece("a", "card", "QH"), layout, 616, 600), wxSize(59, 82));
    EXPECT_EQ(measurePiece(m, piece("a", "token", "x", {}, false), layout, 616, 600), wxSize(65, 88));
    // A one-character chip is the same size in every zone size; in a list it is a full-width plate.
    const auto chip = piece("a", "mark", nullptr, "X");
    for (auto size : {games::ZoneSize::small, games::ZoneSize::normal, games::ZoneSize::large})
        EXPECT_EQ(measurePiece(m, chip, arranged(games::Arrange::spread, size), 616, 600), wxSize(49, 49));
    EXPECT_EQ(measurePiece(m, chip, arranged(games::Arrange::list), 616, 600).x, 600);
}

TEST(ZoneLayout, SpreadWrapsIntoCentredRows) {
    // At 200 px chips are at their 40 px minimum; with a 12 px gap three fit in 192 (144).
    std::vector<games::Piece> pieces;
    for (int i = 0; i < 5; ++i)
        pieces.push_back(piece("p" + std::to_string(i), "mark", nullptr, "X"));
    const auto laid = layZone(scene(arranged(games::Arrange::spread), pieces), 200);
    // The checks below index into targets, so the count is asserted first: a short list ends the
    // test here instead of reading past its end.
    ASSERT_EQ(laid.targets.size(), 5u);
    // The content is 200 less 4 on each side. Three chips need 3 * 40 + 2 * 12 = 144, a fourth
    // would need 196 and doesn't fit in 192. Half of the 48 left over puts the row at x = 28.
    const int left = 4 + (192 - 144) / 2;
    // The terms are the top margin, the caption line, the gap under it and 10 more above a
    // spread's first row, so y = 50. Boards have no such extra 10.
    EXPECT_EQ(laid.targets[0].rect, wxRect(left, 8 + 20 + 12 + 10, 40, 40));
    EXPECT_EQ(laid.targets[2].rect.x, left + 2 * 52);
    EXPECT_EQ(laid.targets[3].rect.y, laid.targets[0].rect.y + 40 + 12);
    EXPECT_EQ(laid.targets[3].rect.x, 4 + (192 - 92) / 2); // the two of the second row are centred
    // GetBottom is the last row of pixels inside the rectangle, so + 1 gives the edge under it;
    // the final 4 is the bottom margin.
    EXPECT_EQ(laid.height, laid.targets[4].rect.GetBottom() + 1 + 4);
}

TEST(ZoneLayout, PileNeverWrapsAndStartsAtTheLeftWhenTooWide) {
    std::vector<games::Piece> pieces;
    for (int i = 0; i < 12; ++i)
        pieces.push_back(piece("c" + std::to_string(i), "card", "5D"));
    const auto laid = layZone(scene(arranged(games::Arrange::pile), pieces), 200);
    ASSERT_EQ(laid.targets.size(), 12u);
    // Neighbours overlap by 62 percent of the card's width, rounded down, with the card sized for
    // scale width 216 (200 + 16). The step between cards is the slot's width less this overlap.
    const int overlap = cardWidth(games::ZoneSize::normal, 216) * 62 / 100;
    // Centring a row wider than the content would give a negative offset and push the first cards
    // off the canvas, so the row starts at the margin and runs out on the right.
    EXPECT_EQ(laid.targets[0].rect.x, 4);
    for (std::size_t i = 1; i < laid.targets.size(); ++i) {
        EXPECT_EQ(laid.targets[i].rect.y, laid.targets[0].rect.y);
        EXPECT_EQ(laid.targets[i].rect.x - laid.targets[i - 1].rect.x, laid.targets[i].rect.width - overlap);
    }
    // The press over an overlap reaches the later card.
    const wxPoint overlapPoint(laid.targets[1].rect.x + 1, laid.targets[1].rect.y + 1);
    // The point is one pixel inside the second card and still within the first, so hitTest really
    // has two candidates. Were this false, the next check would pass without testing the order.
    EXPECT_TRUE(laid.targets[0].rect.Contains(overlapPoint));
    EXPECT_EQ(hitTest(laid.targets, overlapPoint), 1u);
    EXPECT_EQ(hitTest(laid.targets, wxPoint(0, 0)), std::nullopt);
}

TEST(ZoneLayout, SlotsMakeRoomForCaptionsAndSeats) {
    auto seated = piece("d", "die", 5, "five");
    seated.seats = {1, 2};
    const auto laid = layZone(scene(arranged(games::Arrange::spread), {seated}), 600);
    ASSERT_EQ(laid.targets.size(), 1u);
    const int die = dieSize(games::ZoneSize::normal, 616);
    EXPECT_EQ(laid.targets[0].rect.width, 60);
    // Below the die come a 16 px caption line with its gap of 5 and two stacked seat rows of 18
    // with 5 each, 67 px in all. The target covers the whole slot, so a press on the caption or a
    // seat reaches the piece too.
    EXPECT_EQ(laid.targets[0].rect.height, die + (16 + 5) + 2 * (18 + 5));
}

TEST(ZoneLayout, TileColumnsAndCells) {
    auto tiles = [](games::ZoneLayout layout, std::vector<std::string> faces) {
        std::vector<games::Piece> pieces;
        for (const auto& face : faces)
            pieces.push_back(piece(face, "word", nullptr, face));
        return scene(std::move(layout), std::move(pieces));
    };
    // columns is what the zone asks for, with 0 for no limit; cols is the number the layout should
    // arrive at.
    struct Case {
        const char* name;
        int width;
        games::ZoneSize size;
        int columns;
        std::vector<std::string> faces;
        int cols;
        bool square;
    };
    // As many cells as fit at their minimum width, with gaps of 8, and never more than a nonzero
    // columns. For the first case (192 + 8) / (44 + 8) gives 3. At 350 the content is 342: 350 /
    // 152 gives 2 cells of 144, 350 / 200 only 1 of 192. At 320 there is room for 2, fewer than
    // the 3 asked for.
    const std::vector<Case> cases = {
        {"short faces use square 44 cells",
         200,
         games::ZoneSize::normal,
         0,
         {"A", "B", "C", "D", "E"},
         3,
         true},
        {"one longer face makes 144 cells", 350, games::ZoneSize::normal, 0, {"A", "Longer"}, 2, false},
        {"large zones use 192 cells", 350, games::ZoneSize::large, 0, {"A", "Longer"}, 1, false},
        {"columns bounds a wide zone", 1000, games::ZoneSize::normal, 3, {"A", "B", "C", "D"}, 3, true},
        {"a narrow zone lowers columns",
         320,
         games::ZoneSize::normal,
         3,
         {"Alpha", "Beta", "Gamma"},
         2,
         false},
    };
    for (const auto& c : cases) {
        auto layout = arranged(games::Arrange::tiles, c.size);
        layout.columns = c.columns;
        const auto laid = layZone(tiles(layout, c.faces), c.width);
        ASSERT_EQ(laid.targets.size(), c.faces.size()) << c.name;
        const int contentW = c.width - 8;
        // The columns share the full content width after the gaps, so cells grow past their
        // minimum: at 200 px, (192 - 16) / 3 = 58. The division drops the remainder, which stays
        // free at the right.
        const int cellW = (contentW - 8 * (c.cols - 1)) / c.cols;
        for (std::size_t i = 0; i < laid.targets.size(); ++i) {
            const auto& r = laid.targets[i].rect;
            EXPECT_EQ(r.width, cellW) << c.name;
            EXPECT_EQ(r.x, 4 + static_cast<int>(i % c.cols) * (cellW + 8)) << c.name;
            if (c.square) {
                EXPECT_EQ(r.height, cellW) << c.name;
            }
        }
    }
}

TEST(ZoneLayout, BoardWithoutRowsBecomesASerpentineFromTheBottomLeft) {
    std::vector<games::Piece> pieces;
    for (int i = 0; i < 9; ++i)
        pieces.push_back(piece("s" + std::to_string(i), "square", nullptr, std::to_string(i + 1)));
    auto layout = arranged(games::Arrange::board);
    // Board settings with no fold and pieces with no positions: the layout has to choose the grid
    // itself, and nine pieces become three columns.
    layout.board = games::BoardLayout{};
    const auto laid = layZone(scene(layout, pieces), 308); // content 300: three cells of 100
    ASSERT_EQ(laid.targets.size(), 9u);
    const int top = 8 + 20 + 12;
    EXPECT_EQ(laid.targets[0].rect, wxRect(4, top + 200, 100, 100));
    EXPECT_EQ(laid.targets[2].rect, wxRect(204, top + 200, 100, 100));
    EXPECT_EQ(laid.targets[3].rect, wxRect(204, top + 100, 100, 100)); // the second band runs back
    // The third band runs left to right again. Each band starts right above the end of the one
    // before, so consecutive pieces always touch.
    EXPECT_EQ(laid.targets[8].rect, wxRect(204, top, 100, 100));
    EXPECT_EQ(laid.height, top + 300 + 4);
}

TEST(ZoneLayout, BoardSharesCellsAndPlacesOutsidePiecesUnderIt) {
    auto at = [](games::Piece p, double x, double y) {
        p.at = games::Point{x, y};
        return p;
    };
    // The first and third pieces share a cell, and "bar" has no position because it is listed as
    // outside. Two opposite corners are enough to span a 2 by 2 grid; its other cells stay empty
    // but still take up room.
    std::vector<games::Piece> pieces = {
        at(piece("a", "square", nullptr, "1"), 0, 0), at(piece("b", "square", nullptr, "2"), 1, 1),
        at(piece("a", "pawn", nullptr, "P"), 0, 0), piece("bar", "pawn", nullptr, "B")};
    auto layout = arranged(games::Arrange::board);
    layout.board = games::BoardLayout{};
    layout.board->outside = {"bar"};
    const auto laid = layZone(scene(layout, pieces), 208); // content 200, two columns of 100
    ASSERT_EQ(laid.targets.size(), 4u);
    EXPECT_EQ(laid.targets[0].rect, laid.targets[2].rect);
    EXPECT_EQ(hitTest(laid.targets, laid.targets[0].rect.GetPosition()), 2u); // the later piece on top
    const int top = 8 + 20 + 12;
    // Outside pieces start 8 px under the grid and are 52 high here, which makes the 60 in the
    // canvas height below.
    EXPECT_EQ(laid.targets[3].rect.y, top + 200 + 8);
    EXPECT_EQ(laid.targets[3].rect.height, 52);
    EXPECT_EQ(laid.height, top + 200 + 60 + 4);
}

TEST(ZoneLayout, EmptyZoneKeepsALineAndMarginsFollowTheStrip) {
    auto s = scene(arranged(games::Arrange::spread), {});
    // With no pieces a text line of 17 px takes the place of the rows, so the zone doesn't shrink
    // to its caption. The extra 10 above a spread's first row is not added.
    EXPECT_EQ(layZone(s, 400).height, 8 + 20 + 12 + 17 + 4);
    // In a strip the side and top margins become 20 and the bottom one 24 for a zone that is both
    // first and last, leaving 400 - 2 * 20 = 360 for the caption.
    s.strip.inStrip = true;
    s.strip.first = true;
    s.strip.last = true;
    const auto laid = layZone(s, 400);
    EXPECT_EQ(laid.captionRect, wxRect(20, 20, 360, 20));
    EXPECT_EQ(laid.height, 20 + 20 + 12 + 17 + 24);
}

TEST(CanvasLayout, NarrowWidthsLayOutAt200DipAndHighDpiScalesEverySize) {
    auto s = scene(arranged(games::Arrange::spread), {piece("c", "card", "QH")});
    // 50 px is laid out as if it were 200, hence 200 + 16 and 200 - 8. The content is then wider
    // than the canvas, but sizes never collapse.
    const auto narrow = layZone(s, 50);
    EXPECT_EQ(narrow.scaleWidth, 216);
    EXPECT_EQ(narrow.captionRect.width, 192);

    const auto at96 = layZone(s, 600);
    const auto at144 = layZone(s, 900, 144);
    EXPECT_EQ(at96.scaleWidth, at144.scaleWidth);
    ASSERT_EQ(at144.targets.size(), 1u);
    // Sizes are settled in DIP and scaled once with the measurer's own rounding. Scaling parts
    // separately and adding them up could miss this by a pixel.
    EXPECT_EQ(at144.targets[0].rect.width, std::lround(at96.targets[0].rect.width * 1.5));
    EXPECT_EQ(at144.targets[0].rect.height, std::lround(at96.targets[0].rect.height * 1.5));
}

TEST(CanvasLayout, PlayerRowsAndInfoChips) {
    const auto m = fakeMeasure();
    const auto players = layoutCanvas(m, TableCanvasKind::Players, 300, {}, 2, {});
    ASSERT_EQ(players.targets.size(), 2u);
    // Rows are 36 high at steps of 40, below a 22 px line with 8 above and under it: the second
    // starts at 38 + 40 = 78. The height counts the full step for the last row as well.
    EXPECT_EQ(players.targets[1].rect, wxRect(4, 8 + 22 + 8 + 40, 292, 36));
    EXPECT_EQ(players.height, 8 + 22 + 8 + 80 + 4);
    EXPECT_EQ(layoutCanvas(m, TableCanvasKind::Players, 300, {}, 0, {}).height, 8 + 22 + 8 + 4);

    // Chip width: 5 + label with ":" + value + 24; a chip at a line's start never moves.
    const std::vector<games::InfoItem> items = {
        {"r", "Round", "3"}, {"d", "Deck", "40"}, {"l", "Long label here", "a very long value indeed"}};
    const auto table = layoutCanvas(m, TableCanvasKind::Table, 200, {}, 0, items);
    ASSERT_EQ(table.targets.size(), 3u);
    EXPECT_EQ(table.targets[0].rect, wxRect(4, 38, 5 + 42 + 7 + 24, 30));
    // "Deck:" and "40" also make 5 + 35 + 14 + 24 = 78, so the second chip ends at 168 and stays
    // on the first line.
    EXPECT_EQ(table.targets[1].rect.x, 4 + 78 + 8);
    // The third chip would be 5 + 112 + 168 + 24 = 309 wide. It moves to a new line and is cut to
    // the content width of 192, since another line would give it no more room.
    EXPECT_EQ(table.targets[2].rect, wxRect(4, 38 + 30 + 8, 192, 30));
    // Without items the canvas keeps the height of one line of chips.
    EXPECT_EQ(layoutCanvas(m, TableCanvasKind::Table, 200, {}, 0, {}).height, 38 + 30 + 8);
}

TEST(CanvasLayout, ActiveTargetsUnderTheMouse) {
    auto selectable = piece("a", "mark", nullptr, "X");
    selectable.selectable = true;
    auto s = scene(arranged(games::Arrange::spread), {selectable, piece("b", "mark", nullptr, "Y")});
    // A piece is active when it is selectable and the scene is choosing; neither is enough alone.
    // An index past the last piece is simply inactive, so a stale one from the mouse does no harm.
    EXPECT_FALSE(isActiveTarget(TableCanvasKind::Zone, s, 0));
    s.choosing = true;
    EXPECT_TRUE(isActiveTarget(TableCanvasKind::Zone, s, 0));
    EXPECT_FALSE(isActiveTarget(TableCanvasKind::Zone, s, 1));
    EXPECT_FALSE(isActiveTarget(TableCanvasKind::Zone, s, 5));
    // Player rows don't depend on the scene, so an empty one will do.
    EXPECT_TRUE(isActiveTarget(TableCanvasKind::Players, {}, 3));
}

} // namespace
} // namespace sonvela::ui
