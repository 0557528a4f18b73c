// The table layout model and its geometry: zone layouts by id or prefix, piece readers, the zone
// plan, board grids (folded, positioned and bounded) and the small seat helpers.
#include "games/layout_geometry.h"
#include "games/table_layout.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::games {

using nlohmann::json;

namespace {

// Without a point the piece has no position of its own, and layoutBoard places it by its order in
// the zone.
Piece piece(const std::string& id, std::optional<Point> at = std::nullopt) {
    Piece p;
    p.id = id;
    p.at = at;
    return p;
}

Zone zoneOf(std::vector<Piece> pieces) {
    Zone zone;
    zone.id = "board";
    zone.pieces = std::move(pieces);
    return zone;
}

// Takes any json type as the value, so the readers can be given numbers and fractions where they
// expect text, and the reverse.
Piece valued(const std::string& kind, json value) {
    Piece p;
    p.kind = kind;
    p.value = std::move(value);
    return p;
}

} // namespace

// "hand-1" matches "*", "hand*" and "hand-*", and the longest prefix wins; "handle" lacks the dash
// and falls to "hand*". "deck" has its own key, but 7 isn't an object, so the search goes on to
// "d*".
TEST(TableLayout, FindZoneLayoutTakesTheOwnKeyThenTheLongestPrefix) {
    const auto layout = readTableLayout(json{{"zones",
                                              {{"hand*", {{"size", "small"}}},
                                               {"hand-*", {{"size", "large"}}},
                                               {"*", {{"area", "side"}}},
                                               {"deck", 7},
                                               {"d*", {{"arrange", "pile"}}}}}});
    // Compares addresses, not contents: the result points into the layout, which must therefore
    // outlive it.
    EXPECT_EQ(layout.findZoneLayout("hand-1"), &layout.zones["hand-*"]);
    EXPECT_EQ(layout.findZoneLayout("handle"), &layout.zones["hand*"]);
    EXPECT_EQ(layout.findZoneLayout("deck"), &layout.zones["d*"]);
    EXPECT_EQ(layout.findZoneLayout("xyz"), &layout.zones["*"]);
    // A null layout reads as an empty one, and no match is a null pointer the caller has to check.
    EXPECT_EQ(readTableLayout(json(nullptr)).findZoneLayout("deck"), nullptr);
}

TEST(TableLayout, SurfaceTonesAndZoneDefaults) {
    const auto layout =
        readTableLayout(json{{"surface", "Water"},
                             {"tones", {{"t1", "good"}, {"t2", 5}, {"t3", "great"}}},
                             {"zones",
                              {{"g", {{"arrange", "tile"}, {"size", "medium"}, {"columns", 3.0}}},
                               {"c", {{"columns", 4}, {"board", json::object()}}},
                               {"a", {{"board", json::array()}}}}}});
    // A surface word the reader doesn't take falls back to none instead of failing the whole
    // layout.
    EXPECT_EQ(layout.surface, Surface::none);
    EXPECT_EQ(readTableLayout(json{{"surface", "board"}}).surface, Surface::board);
    Piece p;
    // Token t2 has a number for a tone and t3 an unknown word; both read as none, just like a
    // piece without a token.
    for (const auto& [token, tone] : std::vector<std::pair<std::string, Tone>>{
             {"t1", Tone::good}, {"t2", Tone::none}, {"t3", Tone::none}, {"", Tone::none}}) {
        p.token = token;
        EXPECT_EQ(layout.toneOf(p), tone) << token;
    }
    // The unusable tone is left out of the map, not stored as none.
    EXPECT_FALSE(layout.tones.count("t2"));

    Zone zone;
    zone.id = "g";
    zone.layout = "grid";
    // Each unusable value falls back by itself: "tile" to the arrangement that goes with a "grid"
    // zone, "medium" to the normal size, and 3.0 to 0 columns because the count must be a json
    // integer. The area isn't given, so the caller's default is used.
    auto g = readZoneLayout(layout, zone, ZoneArea::mine);
    EXPECT_EQ(g.arrange, Arrange::tiles);
    EXPECT_EQ(g.area, ZoneArea::mine);
    EXPECT_EQ(g.size, ZoneSize::normal);
    EXPECT_EQ(g.columns, 0);
    zone.id = "c";
    zone.layout = "cards";
    // With no arrangement given, the zone's own "cards" layout yields a spread, while the integer
    // 4 is kept as the column count.
    auto c = readZoneLayout(layout, zone, ZoneArea::table);
    EXPECT_EQ(c.arrange, Arrange::spread);
    EXPECT_EQ(c.columns, 4);
    // An empty object is still a board, with no fold and no captions, while the empty array below
    // counts as no board. The assert guards the dereferences that follow.
    ASSERT_TRUE(c.board);
    EXPECT_EQ(c.board->fold, 0);
    EXPECT_FALSE(c.board->captionValue);
    zone.id = "a";
    EXPECT_FALSE(readZoneLayout(layout, zone, ZoneArea::table).board);
}

// A token is a rank, a capital suit letter and optionally # with digits, which are dropped:
// "10H#2" gives 10 and H. 1 and 11 aren't ranks, and a bare # is refused. The last token has a
// valid start, but its suffix of 100000 digits gets it refused too.
TEST(TableLayout, CardTokensAndDiceFaces) {
    struct Card {
        json value;
        std::optional<std::pair<std::string, char>> face;
    } cards[] = {{"AS", {{"A", 'S'}}},
                 {"10H#2", {{"10", 'H'}}},
                 {"1H", {}},
                 {"11D", {}},
                 {"AS#", {}},
                 {"as", {}},
                 {"QX", {}},
                 {12, {}},
                 {"KC#" + std::string(100000, '7'), {}}};
    for (const auto& c : cards) {
        const auto face = parseCardToken(valued("card", c.value));
        // The message is cut to 20 characters so the huge token doesn't flood the output. The
        // assert keeps the comparison below from reading an expected face that isn't there.
        ASSERT_EQ(face.has_value(), c.face.has_value()) << c.value.dump().substr(0, 20);
        if (face) {
            EXPECT_EQ(face->rank, c.face->first);
            EXPECT_EQ(face->suit, c.face->second);
        }
    }
    // The kind is matched by exact case, so a valid token alone isn't enough.
    EXPECT_FALSE(parseCardToken(valued("Card", "AS")));

    // A whole number counts even when it is stored as a float, so 6.0 is a six, while 2.5 and the
    // text "3" are no face.
    EXPECT_EQ(dieFace(valued("die", 6)), 6);
    EXPECT_EQ(dieFace(valued("die", 6.0)), 6);
    for (const json& v : {json(0), json(7), json(2.5), json("3")})
        EXPECT_FALSE(dieFace(valued("die", v))) << v.dump();
    EXPECT_FALSE(dieFace(valued("dice", 3)));
}

TEST(TableLayout, FaceLinesAndShortText) {
    Piece p;
    p.label = "Queen";
    // An empty face is still a face and hides the label; only a missing one lets "Queen" through.
    p.face = "";
    EXPECT_EQ(faceLines(p).first, "");
    p.face.reset();
    EXPECT_EQ(faceLines(p).first, "Queen");
    // Splits at each newline and keeps the empty parts, the one after the last newline included,
    // so blank lines hold their place.
    p.face = "A\n\nB\n";
    const auto lines = faceLines(p);
    EXPECT_EQ(lines.first, "A");
    EXPECT_EQ(lines.more, (std::vector<std::string>{"", "B", ""}));
    EXPECT_TRUE(isShortText(""));
    EXPECT_TRUE(isShortText("10"));
    // Length is counted in characters, not bytes: three hearts take nine bytes in UTF-8 and are
    // short, while "Jack" with four bytes is not.
    EXPECT_TRUE(isShortText("\u2665\u2665\u2665"));
    EXPECT_FALSE(isShortText("Jack"));
}

// Cells are row then column, counted from 1 at the top left, and the pieces start at the bottom
// left and turn at each edge. Piece 11 has index 10, so it is in the second row from the bottom,
// row 9, which runs right to left and starts at column 10. Piece 100 ends the tenth row, also
// leftward, at row 1, column 1.
TEST(LayoutGeometry, HundredPiecesFoldedByTenRunAsASerpentine) {
    std::vector<Piece> pieces;
    for (int i = 1; i <= 100; ++i)
        pieces.push_back(piece(std::to_string(i)));
    BoardLayout board;
    board.fold = 10;
    const auto grid = layoutBoard(zoneOf(pieces), board);
    EXPECT_EQ(grid.columns, 10);
    EXPECT_EQ(grid.rows, 10);
    const std::pair<const char*, BoardCell> expected[] = {{"1", {10, 1}}, {"10", {10, 10}}, {"11", {9, 10}},
                                                          {"20", {9, 1}}, {"21", {8, 1}},   {"100", {1, 1}}};
    for (const auto& [id, cell] : expected)
        EXPECT_EQ(grid.cells.at(id), cell) << id;
}

TEST(LayoutGeometry, FoldedAndPositionedForms) {
    std::vector<Piece> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back(piece(std::to_string(i)));
    // With no fold given, the grid is made nearly square: seven pieces get 3 columns and 3 rows.
    // Piece 4 opens the second row from the right, and piece 7 stands alone at the left of the top
    // row.
    auto grid = layoutBoard(zoneOf(seven), std::nullopt);
    EXPECT_EQ(grid.columns, 3);
    EXPECT_EQ(grid.rows, 3);
    EXPECT_EQ(grid.cells.at("4"), (BoardCell{2, 3}));
    EXPECT_EQ(grid.cells.at("7"), (BoardCell{1, 1}));

    BoardLayout fold10;
    fold10.fold = 10;
    // The fold is an upper limit, so two pieces folded by ten make a grid of 2 columns, not 10.
    grid = layoutBoard(zoneOf({piece("a"), piece("b")}), fold10);
    EXPECT_EQ(grid.columns, 2);
    EXPECT_EQ(grid.rows, 1);

    // Points that share one y give an order, not a place: the pieces are sorted by x and folded.
    // Piece a comes first and goes to the bottom left, row 2; read as a position, y 0 would have
    // put it in row 1.
    grid = layoutBoard(zoneOf({piece("c", Point{3, 0}), piece("a", Point{1, 0}), piece("b", Point{2, 0})}),
                       std::nullopt);
    EXPECT_EQ(grid.cells.at("a"), (BoardCell{2, 1}));

    // Points that differ in both directions are real positions, with y growing downwards: (2,1)
    // becomes row 2, column 3.
    grid = layoutBoard(zoneOf({piece("p", Point{0, 0}), piece("q", Point{2, 1})}), std::nullopt);
    EXPECT_EQ(grid.columns, 3);
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.cells.at("p"), (BoardCell{1, 1}));
    EXPECT_EQ(grid.cells.at("q"), (BoardCell{2, 3}));

    // Fractions are cut off, not rounded: 1.9 becomes 1 and so column 2, where rounding would have
    // made a third column.
    grid = layoutBoard(zoneOf({piece("p", Point{1.9, 0}), piece("q", Point{0, 1})}), std::nullopt);
    EXPECT_EQ(grid.columns, 2);
    EXPECT_EQ(grid.cells.at("p").column, 2);

    // With no piece left on the board the grid still measures 1 by 1, so code that divides by its
    // sides doesn't meet a zero.
    BoardLayout allOut;
    allOut.outside = {"a", "b"};
    grid = layoutBoard(zoneOf({piece("a"), piece("b")}), allOut);
    EXPECT_EQ(grid.columns, 1);
    EXPECT_EQ(grid.rows, 1);
    EXPECT_TRUE(grid.cells.empty());
    EXPECT_EQ(grid.outside, (std::vector<std::string>{"a", "b"}));
}

TEST(LayoutGeometry, HugeOrNonFiniteCoordinatesNeverSizeTheGrid) {
    // The far piece is set aside before the grid is measured, so the other two still get a 2 by 2
    // board.
    auto grid =
        layoutBoard(zoneOf({piece("a", Point{0, 0}), piece("b", Point{1, 1}), piece("far", Point{1e9, 0})}),
                    std::nullopt);
    EXPECT_EQ(grid.columns, 2);
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.outside, (std::vector<std::string>{"far"}));

    // NaN and infinity have no cell to convert to, so such pieces are listed outside in zone
    // order.
    grid = layoutBoard(zoneOf({piece("a", Point{0, 0}), piece("b", Point{std::nan(""), 1}),
                               piece("c", Point{0, std::numeric_limits<double>::infinity()})}),
                       std::nullopt);
    EXPECT_EQ(grid.outside, (std::vector<std::string>{"b", "c"}));

    // Within the refused bound but wider than a grid may be: the grid is clamped and the piece
    // beyond it is listed under the board.
    grid = layoutBoard(zoneOf({piece("a", Point{0, 0}), piece("b", Point{5000, 1})}), std::nullopt);
    EXPECT_EQ(grid.columns, kMaxBoardSide);
    // Piece b gets no cell, yet its y of 1 still counts towards the rows.
    EXPECT_EQ(grid.rows, 2);
    EXPECT_EQ(grid.outside, (std::vector<std::string>{"b"}));
}

// A link needs a cell at both ends. The one from c names a piece that doesn't exist and the one
// from d a piece kept outside, so just a to b is left, and its token L1 makes it a ladder.
TEST(LayoutGeometry, Links) {
    auto a = piece("a");
    a.to = "b";
    a.token = "L1";
    auto c = piece("c");
    c.to = "gone";
    auto d = piece("d");
    d.to = "out";
    BoardLayout board;
    board.links["L1"] = LinkKind::ladder;
    board.outside = {"out"};
    auto grid = layoutBoard(zoneOf({a, piece("b"), c, d, piece("out")}), board);
    ASSERT_EQ(grid.links.size(), 1u);
    EXPECT_EQ(grid.links[0], (BoardLink{"a", "b", LinkKind::ladder}));
    // Without a board there is no table of link kinds, so the same link is drawn as plain.
    grid = layoutBoard(zoneOf({a, piece("b")}), std::nullopt);
    EXPECT_EQ(grid.links[0].kind, LinkKind::plain);
}

TEST(LayoutGeometry, ZonePlanOrdersTableThenMine) {
    View view;
    for (const char* id : {"A", "B", "C", "D"}) {
        Zone zone;
        zone.id = id;
        view.zones.push_back(zone);
    }
    const auto layout =
        readTableLayout(json{{"zones", {{"B", {{"area", "mine"}}}, {"C", {{"area", "side"}}}}}});
    auto plan = planZones(view, layout, {});
    // A and D name no area and default to the table. They keep the order of the view, and B
    // follows them although it comes before D there.
    EXPECT_EQ(plan.main, (std::vector<std::string>{"A", "D", "B"}));
    EXPECT_EQ(plan.side, (std::vector<std::string>{"C"}));
    EXPECT_EQ(plan.firstMine, "B");

    // The map makes zones default to mine, but an area written in the layout wins, so A stays on
    // the table and B is the first of mine.
    plan = planZones(view, readTableLayout(json{{"zones", {{"A", {{"area", "table"}}}}}}),
                     {{"A", true}, {"B", true}, {"C", true}, {"D", true}});
    EXPECT_EQ(plan.layouts["A"].area, ZoneArea::table);
    EXPECT_EQ(plan.layouts["B"].area, ZoneArea::mine);
    EXPECT_EQ(plan.firstMine, "B");
    plan = planZones(view, TableLayout{}, {{"A", true}, {"B", true}, {"C", true}, {"D", true}});
    EXPECT_EQ(plan.main.size(), 4u);
    // When all four zones are mine, no table zone comes before them and there is no boundary to
    // mark.
    EXPECT_EQ(plan.firstMine, "");
}

// Ten cells three to a row leave one cell in the last row: the arrows stop at every edge, a short
// row's included, and never run on into the next or the last row.
TEST(LayoutGeometry, ArrowsStepAlongRowsAndColumnsAndStopAtTheEdges) {
    using enum GridStep;
    struct Case {
        std::size_t from;
        GridStep step;
        std::size_t to;
    };
    // Cell i is in row i / 3 and column i % 3. From 6, down gives 9, the last cell; from 7 it
    // would give 10, which doesn't exist, so the step stays at 7.
    const Case cases[] = {
        {4, left, 3}, {4, right, 5}, {4, up, 1},    {4, down, 7}, {3, left, 3}, {2, right, 2},
        {0, up, 0},   {6, down, 9},  {7, down, 7},  {8, down, 8}, {9, up, 6},   {9, right, 9},
        {9, left, 9}, {9, down, 9},  {5, right, 5}, {6, left, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stepOnGrid(10, 3, c.from, c.step), c.to)
            << "from " << c.from << " by " << static_cast<int>(c.step);
    EXPECT_EQ(stepOnGrid(4, 1, 2, down), 3u) << "one column";
    EXPECT_EQ(stepOnGrid(4, 1, 2, right), 2u);
    // Zero columns must be caught before the row is worked out, since that would divide by zero.
    EXPECT_EQ(stepOnGrid(9, 0, 4, down), 4u) << "no columns, no step";
    // Cell 5 less 3 columns would give 2, a real cell, but a start outside the grid isn't moved.
    EXPECT_EQ(stepOnGrid(3, 3, 5, up), 5u) << "a cell beyond the grid stays";
}

TEST(LayoutGeometry, SlotsColoursAndInitials) {
    // A slot is a row from 0, a column from 1 and a span of at most 3. Ten columns hold three
    // slots, starting at 1, 4 and 7, with the tenth column left over, so the fourth piece begins
    // row 1. Narrower boards shrink the span to their width.
    EXPECT_EQ(outsideSlots(5, 10),
              (std::vector<GridSlot>{{0, 1, 3}, {0, 4, 3}, {0, 7, 3}, {1, 1, 3}, {1, 4, 3}}));
    EXPECT_EQ(outsideSlots(2, 2), (std::vector<GridSlot>{{0, 1, 2}, {1, 1, 2}}));
    EXPECT_EQ(outsideSlots(2, 1), (std::vector<GridSlot>{{0, 1, 1}, {1, 1, 1}}));
    // Seat numbers wrap over eight colours, negative ones too: 9 gives 1, and -1 gives 7 where a
    // plain C++ remainder would stay negative.
    EXPECT_EQ(seatColour(-1), 7);
    EXPECT_EQ(seatColour(9), 1);
    EXPECT_EQ(seatColour(0), 0);
    EXPECT_EQ(initialOf("  bob"), "B");
    // The initial is a whole UTF-8 character: cutting after one byte would leave half of the
    // two-byte letter.
    EXPECT_EQ(initialOf("\t\xC3\x89va"), "\xC3\x89");
    EXPECT_EQ(initialOf(""), "?");
    EXPECT_EQ(initialOf("   "), "?");
}

} // namespace sonvela::games
