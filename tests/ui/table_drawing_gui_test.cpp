// Cards, backs, dice, boards and result badges painted into bitmaps under Xvfb at scale 1 and 2,
// checked by pixels at the points the drawings put their marks: each probe must also hit the
// piece whose rectangle the layout gave, so what is drawn and what a press finds agree.
#include "games/layout_geometry.h"
#include "ui/games/table_canvas_layout.h"
#include "ui/games/table_canvas_paint.h"
#include "ui/games/table_canvas_palette.h"
#include "ui/games/table_card_drawing.h"
#include "ui/games/table_serif_face.h"

#include "support/wx_test_app.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <gtest/gtest.h>

#include <cmath>

namespace sonvela::ui {
namespace {

using C = TableColour;

const TablePalette& palette() {
    static const TablePalette light = TablePalette::make(false, false);
    return light;
}

struct DrawnCanvas {
    wxImage image;
    CanvasLayout laid;
    double scale = 1;

    wxColour at(double x, double y) const {
        const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
        if (px < 0 || py < 0 || px >= image.GetWidth() || py >= image.GetHeight())
            return wxColour();
        return wxColour(image.GetRed(px, py), image.GetGreen(px, py), image.GetBlue(px, py));
    }
    std::optional<std::size_t> hit(double x, double y) const {
        return hitTest(laid.targets,
                       wxPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))));
    }
    const wxRect& target(std::size_t index) const {
        for (const auto& t : laid.targets)
            if (t.index == index)
                return t.rect;
        static const wxRect none;
        ADD_FAILURE() << "no target " << index;
        return none;
    }
};

DrawnCanvas paint(const ZoneScene& zone, int width, double scale,
                  const wxColour& background = wxColour(10, 20, 30)) {
    wxBitmap scratch(1, 1);
    wxMemoryDC measureDc(scratch);
    DrawnCanvas out;
    out.scale = scale;
    out.laid = layoutCanvas(dcMeasure(measureDc, scale), TableCanvasKind::Zone, width, zone, 0, {});
    wxBitmap bitmap(width, out.laid.height, 24);
    {
        wxMemoryDC dc(bitmap);
        CanvasPicture picture;
        picture.laid = &out.laid;
        picture.zone = &zone;
        picture.background = background;
        paintTableCanvas(dc, wxSize(width, out.laid.height), dcMeasure(dc, scale), palette(), picture);
    }
    out.image = bitmap.ConvertToImage();
    return out;
}

bool near(const wxColour& a, const wxColour& b, int tolerance = 10) {
    return a.IsOk() && b.IsOk() && std::abs(a.Red() - b.Red()) <= tolerance &&
           std::abs(a.Green() - b.Green()) <= tolerance && std::abs(a.Blue() - b.Blue()) <= tolerance;
}

/// What a colour at that alpha gives over another.
wxColour over(const wxColour& top, int alpha, const wxColour& under) {
    auto mix = [&](int t, int u) {
        return static_cast<unsigned char>((t * alpha + u * (255 - alpha)) / 255);
    };
    return wxColour(mix(top.Red(), under.Red()), mix(top.Green(), under.Green()),
                    mix(top.Blue(), under.Blue()));
}

std::string describe(const wxColour& c) {
    return c.IsOk() ? std::string(c.GetAsString(wxC2S_HTML_SYNTAX).utf8_str()) : "none";
}

games::Piece card(const std::string& value, bool faceUp = true) {
    games::Piece p;
    p.id = value;
    p.kind = "card";
    p.value = value;
    p.faceUp = faceUp;
    return p;
}

games::Piece die(int face) {
    games::Piece p;
    p.id = "d" + std::to_string(face);
    p.kind = "die";
    p.value = face;
    return p;
}

/// A zone of large pieces in one row, off the table so the parent colour shows around them.
ZoneScene spread(std::vector<games::Piece> pieces) {
    ZoneScene zone;
    zone.zone.id = "z";
    zone.zone.label = "Zone";
    zone.zone.pieces = std::move(pieces);
    zone.layout.size = games::ZoneSize::large;
    return zone;
}

/// The card or die drawn in a spread slot: centred across its target, from its top.
struct Body {
    double x, y, w, h, u;
    double px(double cx) const { return x + cx * u; }
    double py(double cy) const { return y + cy * u; }
};

Body cardBody(const DrawnCanvas& p, std::size_t index) {
    const auto& t = p.target(index);
    const double c = p.scale * cardWidth(games::ZoneSize::large, p.laid.scaleWidth);
    return {t.x + (t.width - c) / 2, static_cast<double>(t.y), c, 1.4 * c, c / 100};
}

Body dieBody(const DrawnCanvas& p, std::size_t index) {
    const auto& t = p.target(index);
    const double d = p.scale * dieSize(games::ZoneSize::large, p.laid.scaleWidth);
    return {t.x + (t.width - d) / 2, static_cast<double>(t.y), d, d, d / 100};
}

constexpr double kScales[] = {1.0, 2.0};
constexpr int kWidth = 900;

/// Red pixels in the upper and the lower third of a suit mark's box.
std::pair<int, int> inkThirds(const DrawnCanvas& p, double cx, double cy, double side, const wxColour& ink) {
    int upper = 0, lower = 0;
    for (double y = cy - side / 2; y < cy + side / 2; y += 0.5)
        for (double x = cx - side / 2; x < cx + side / 2; x += 0.5)
            if (near(p.at(x, y), ink, 60)) {
                if (y < cy - side / 6)
                    ++upper;
                else if (y > cy + side / 6)
                    ++lower;
            }
    return {upper, lower};
}

TEST(CardDrawing, PipsSitAtTheirTablePointsAndTurnBelowTheMiddle) {
    const auto& pal = palette();
    // A heart is wide at its lobes and narrow at its point: upright, its upper third holds more
    // ink than its lower one; turned, the reverse.
    const std::vector<std::string> ranks = {"2", "3", "5", "7", "9", "10"};
    for (const double scale : kScales) {
        std::vector<games::Piece> pieces;
        for (const auto& rank : ranks)
            pieces.push_back(card(rank + "H"));
        const auto painted = paint(spread(pieces), static_cast<int>(kWidth * scale), scale);
        for (std::size_t i = 0; i < ranks.size(); ++i) {
            const auto body = cardBody(painted, i);
            const auto pips = cardPips(ranks[i]);
            ASSERT_EQ(pips.size(), static_cast<std::size_t>(std::stoi(ranks[i])));
            for (const auto& pip : pips) {
                const double side = 17 * body.u;
                const double cx = body.px(pip.x), cy = body.py(pip.y);
                const std::string where = ranks[i] + " at " + std::to_string(pip.x) + "," +
                                          std::to_string(pip.y) + " scale " + std::to_string(scale);
                EXPECT_TRUE(near(painted.at(cx, cy), pal[C::redSuit], 24))
                    << where << describe(painted.at(cx, cy));
                const auto [upper, lower] = inkThirds(painted, cx, cy, side, pal[C::redSuit]);
                if (pip.y > 70)
                    EXPECT_GT(lower, upper + 4) << where << " is turned";
                else
                    EXPECT_GT(upper, lower + 4) << where << " is upright";
                EXPECT_EQ(painted.hit(cx, cy), i) << where;
            }
            // Where no pip of this rank lies, the face.
            if (ranks[i] == "2") {
                EXPECT_TRUE(near(painted.at(body.px(50), body.py(70)), pal[C::cardFace]));
            }
            if (ranks[i] == "3") {
                EXPECT_TRUE(near(painted.at(body.px(32), body.py(27)), pal[C::cardFace]));
            }
        }
    }
}

TEST(CardDrawing, SuitsAceCourtAndCorners) {
    const auto& pal = palette();
    for (const double scale : kScales) {
        const auto painted =
            paint(spread({card("AH"), card("AC"), card("AD"), card("AS"), card("QS"), card("10D")}),
                  static_cast<int>(kWidth * scale), scale);
        // The ace's one large mark: its suit's colour at its centre, inside the path.
        const wxColour colours[] = {pal[C::redSuit], pal[C::ink], pal[C::redSuit], pal[C::ink]};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto body = cardBody(painted, i);
            EXPECT_TRUE(near(painted.at(body.px(50), body.py(70)), colours[i], 20))
                << i << " " << describe(painted.at(body.px(50), body.py(70)));
            // Far outside the mark, the face.
            EXPECT_TRUE(near(painted.at(body.px(50), body.py(40)), pal[C::cardFace], 8)) << i;
            // Corner marks at (12, 31) and (88, 109).
            EXPECT_TRUE(near(painted.at(body.px(12), body.py(31)), colours[i], 60)) << i;
            EXPECT_TRUE(near(painted.at(body.px(88), body.py(109)), colours[i], 60)) << i;
            EXPECT_EQ(painted.hit(body.px(50), body.py(70)), i);
        }
        // The queen: a panel of the suit colour at alpha 18 over the face, a mark and the letter.
        const auto queen = cardBody(painted, 4);
        EXPECT_TRUE(near(painted.at(queen.px(28), queen.py(110)), over(pal[C::ink], 18, pal[C::cardFace]), 4))
            << describe(painted.at(queen.px(28), queen.py(110)));
        EXPECT_TRUE(near(painted.at(queen.px(50), queen.py(42)), pal[C::ink], 30));
        int letter = 0;
        for (double y = 62; y < 98; y += 1)
            for (double x = 32; x < 68; x += 1)
                if (near(painted.at(queen.px(x), queen.py(y)), pal[C::ink], 60))
                    ++letter;
        EXPECT_GT(letter, 40) << "the rank letter in the panel";
        // The ten's index in both corners, upright and turned: ink about its baseline points.
        const auto ten = cardBody(painted, 5);
        auto inkAround = [&](double cx, double cy) {
            int n = 0;
            for (double y = cy - 10; y <= cy + 10; y += 0.5)
                for (double x = cx - 10; x <= cx + 10; x += 0.5)
                    if (near(painted.at(ten.px(x), ten.py(y)), pal[C::redSuit], 60))
                        ++n;
            return n;
        };
        EXPECT_GT(inkAround(12, 14), 10) << "upright index";
        EXPECT_GT(inkAround(88, 126), 10) << "turned index";
    }
    EXPECT_FALSE(serifFace().empty());
}

// The club is one filled mark: ink where its stem meets the square between the leaves, down the
// stem and in each leaf, on the ace's large mark and on a pip of the ten.
TEST(CardDrawing, TheClubIsFilledWhole) {
    const auto& pal = palette();
    for (const double scale : kScales) {
        const auto painted =
            paint(spread({card("AC"), card("10C")}), static_cast<int>(kWidth * scale), scale);
        struct Mark {
            std::size_t card;
            UnitPoint at;
            double size;
        };
        for (const Mark& mark : {Mark{0, {50, 70}, 44}, Mark{1, {50, 41.3}, 17}}) {
            const auto body = cardBody(painted, mark.card);
            const double side = mark.size * body.u;
            // Box points: the square's centre, where the stem overlaps it, the stem, the leaves.
            for (const UnitPoint box :
                 {UnitPoint{50, 50}, {50, 61}, {50, 63}, {50, 80}, {50, 28}, {26, 58}, {74, 58}}) {
                const double x = body.px(mark.at.x) - side / 2 + box.x * side / 100;
                const double y = body.py(mark.at.y) - side / 2 + box.y * side / 100;
                EXPECT_TRUE(near(painted.at(x, y), pal[C::ink], 60))
                    << "card " << mark.card << " box point " << box.x << "," << box.y << " scale " << scale
                    << ": " << describe(painted.at(x, y));
            }
        }
    }
}

TEST(CardDrawing, BacksHaveTheirLatticeAndInnerFrame) {
    const auto& pal = palette();
    for (const double scale : kScales) {
        const auto painted = paint(spread({card("7S", false)}), static_cast<int>(kWidth * scale), scale);
        const auto b = cardBody(painted, 0);
        const double u = b.u;
        const double px = b.x + 7 * u, py = b.y + 7 * u, ph = b.h - 14 * u;
        const double step = std::sqrt(2.0) * 14 * u;
        // Lines of slope 1 keep x - y = px - py + t, those of slope -1 keep x + y = px + py + ph + t,
        // for t = -ph + k step. A point on one of the first, and one half a step from both.
        const double t = -ph + std::ceil(ph / step) * step;
        const double a = px - py + t;
        // Kept near the panel's middle column, clear of the frame 13 units in.
        auto point = [&](double across, double down) {
            const double wantB = across + 2 * (py + 43 * u - t);
            double b = px + py + ph + t + down;
            b -= std::round((b - wantB) / step) * step;
            return wxPoint2DDouble((across + b) / 2, (b - across) / 2);
        };
        const auto onLine = point(a, step / 2);
        EXPECT_TRUE(near(painted.at(onLine.m_x, onLine.m_y), pal[C::backLattice], 30))
            << describe(painted.at(onLine.m_x, onLine.m_y));
        EXPECT_EQ(painted.hit(onLine.m_x, onLine.m_y), 0u);
        const auto between = point(a + step / 2, step / 2);
        EXPECT_TRUE(near(painted.at(between.m_x, between.m_y), pal[C::backField], 30))
            << describe(painted.at(between.m_x, between.m_y));
        // The white frame, 13 units in, over the panel.
        const wxColour frame = painted.at(b.x + 13 * u, b.y + 70 * u);
        EXPECT_GT(frame.Red(), pal[C::backLattice].Red()) << describe(frame);
    }
}

TEST(DieDrawing, PipsForOneToSix) {
    const auto& pal = palette();
    const std::vector<UnitPoint> everyPip = {{28, 28}, {72, 28}, {28, 50}, {50, 50},
                                             {72, 50}, {28, 72}, {72, 72}};
    for (const double scale : kScales) {
        std::vector<games::Piece> dice;
        for (int face = 1; face <= 6; ++face)
            dice.push_back(die(face));
        const auto painted = paint(spread(dice), static_cast<int>(kWidth * scale), scale);
        for (int face = 1; face <= 6; ++face) {
            const auto body = dieBody(painted, static_cast<std::size_t>(face - 1));
            const auto pips = diePips(face);
            ASSERT_EQ(pips.size(), static_cast<std::size_t>(face));
            for (const auto& pip : pips) {
                EXPECT_TRUE(near(painted.at(body.px(pip.x), body.py(pip.y)), pal[C::ink], 20))
                    << face << " at " << pip.x << "," << pip.y;
                EXPECT_EQ(painted.hit(body.px(pip.x), body.py(pip.y)), static_cast<std::size_t>(face - 1));
            }
            // Where another face has a pip and this one does not, the die's face.
            for (const auto& spot : everyPip) {
                const bool used = std::any_of(pips.begin(), pips.end(), [&](const UnitPoint& p) {
                    return std::abs(p.x - spot.x) < 12 && std::abs(p.y - spot.y) < 12;
                });
                if (!used) {
                    EXPECT_TRUE(near(painted.at(body.px(spot.x), body.py(spot.y)), pal[C::cardFace], 8))
                        << face << " bare at " << spot.x << "," << spot.y;
                }
            }
        }
    }
    EXPECT_TRUE(diePips(0).empty());
    EXPECT_EQ(diePips(9).size(), 6u) << "above six shows six";
}

/// A 3 by 3 track (bottom left first): cell 1 climbs to 7 by a ladder, 9 drops to 3 by a snake,
/// 2 flows to 8 by a plain link; Mina's token sits on 5.
ZoneScene board() {
    ZoneScene zone;
    zone.zone.id = "board";
    zone.zone.label = "Board";
    zone.layout.arrange = games::Arrange::board;
    games::BoardLayout settings;
    settings.fold = 3;
    settings.links = {{"L", games::LinkKind::ladder}, {"S", games::LinkKind::snake}};
    zone.layout.board = settings;
    for (int i = 1; i <= 9; ++i) {
        games::Piece cell;
        cell.id = "c" + std::to_string(i);
        cell.kind = "cell";
        cell.value = i;
        zone.zone.pieces.push_back(cell);
    }
    zone.zone.pieces[0].token = "L", zone.zone.pieces[0].to = "c7";
    zone.zone.pieces[8].token = "S", zone.zone.pieces[8].to = "c3";
    zone.zone.pieces[1].token = "W", zone.zone.pieces[1].to = "c8";
    zone.zone.pieces[4].seats = {2};
    zone.seatNames = {{2, "mina"}};
    return zone;
}

wxPoint2DDouble centreOf(const DrawnCanvas& p, std::size_t index) {
    const auto& r = p.target(index);
    return {r.x + r.width / 2.0, r.y + r.height / 2.0};
}

TEST(BoardDrawing, LadderRailsSnakeBodyArrowAndTokens) {
    const auto& pal = palette();
    for (const double scale : kScales) {
        const auto zone = board();
        const auto painted = paint(zone, static_cast<int>(420 * scale), scale);
        ASSERT_EQ(painted.laid.targets.size(), 9u);
        const double cell = painted.target(0).width;
        const double u = cell / 100;
        const auto grid = games::layoutBoard(zone.zone, zone.layout.board);
        ASSERT_EQ(grid.links.size(), 3u);

        // Ladder from cell 1 (bottom left) up to cell 7 (top left): rails 15 units either side,
        // half way up, over cell 6 (the middle row's left cell in the serpentine).
        const auto a = centreOf(painted, 0), b = centreOf(painted, 6);
        const double midY = (a.m_y + b.m_y) / 2;
        const wxColour middleCell = pal[C::cellOdd]; // cell 6: row 2, column 1
        for (const double side : {-15.0, 15.0}) {
            const wxColour rail = painted.at(a.m_x + side * u, midY + 11 * u);
            EXPECT_TRUE(near(rail, over(pal[C::ladderRail], 230, middleCell), 24))
                << "scale " << scale << " side " << side << " " << describe(rail);
            EXPECT_EQ(painted.hit(a.m_x + side * u, midY + 11 * u), 5u);
        }
        // Between the rails where no rung lies, the cell shows.
        const wxColour between = painted.at(a.m_x, a.m_y - 12 * u - 10 * u);
        EXPECT_TRUE(near(between, pal[C::cellEven], 30) || near(between, pal[C::cellOdd], 30))
            << describe(between);

        // Snake from cell 9 (top right) down to cell 3 (bottom right): half way, its body 5 units
        // off the centre line (its spots run along the line itself).
        const auto head = centreOf(painted, 8), tail = centreOf(painted, 2);
        const double sx = head.m_x - 5 * u, sy = (head.m_y + tail.m_y) / 2;
        const wxColour body = painted.at(sx, sy);
        EXPECT_TRUE(near(body, over(pal[C::snakeBody], 230, pal[C::cellEven]), 30) ||
                    near(body, over(pal[C::snakeBody], 230, pal[C::cellOdd]), 30))
            << "scale " << scale << " " << describe(body);
        // Its head at cell 9's centre, opaque.
        EXPECT_TRUE(near(painted.at(head.m_x, head.m_y + 6 * u), pal[C::snakeBody], 12));

        // The plain link from cell 2 to cell 8: an arrow's shaft in the middle of the way.
        const auto from = centreOf(painted, 1), to = centreOf(painted, 7);
        const wxColour shaft = painted.at(from.m_x, (from.m_y + to.m_y) / 2);
        EXPECT_TRUE(near(shaft, pal[C::linkArrow], 12)) << describe(shaft);

        // Mina's token on cell 5: seat colour 2 with her initial in its ink.
        const auto& t5 = painted.target(4);
        const double v = std::clamp(0.4 * t5.width, 10 * scale, 26 * scale);
        const double tx = t5.x + t5.width - 1 - 0.06 * t5.width - v,
                     ty = t5.y + t5.height - 1 - 0.07 * t5.width - v;
        EXPECT_TRUE(near(painted.at(tx + 0.2 * v, ty + 0.5 * v), pal[C::seat2], 12))
            << describe(painted.at(tx + 0.2 * v, ty + 0.5 * v));
        EXPECT_EQ(painted.hit(tx + 0.2 * v, ty + 0.5 * v), 4u);
        int inked = 0;
        for (double y = ty + 0.3 * v; y < ty + 0.7 * v; y += 0.5)
            for (double x = tx + 0.3 * v; x < tx + 0.7 * v; x += 0.5)
                if (near(painted.at(x, y), pal[C::seatInk2], 40))
                    ++inked;
        EXPECT_GT(inked, 4) << "the initial M";

        // Cell parity: cell 1 (row 3, column 1) is even, cell 2 (row 3, column 2) odd, near their corners.
        const auto& t1 = painted.target(0);
        const auto& t2 = painted.target(1);
        EXPECT_TRUE(near(painted.at(t1.x + t1.width - 8 * scale, t1.y + 8 * scale), pal[C::cellEven], 4));
        EXPECT_TRUE(near(painted.at(t2.x + t2.width - 8 * scale, t2.y + 8 * scale), pal[C::cellOdd], 4));
    }
}

/// The local service's river: thirty cells on water in rows of six, numbered, with the links'
/// captions on their cells, three ladders, three snakes and a current.
ZoneScene river() {
    ZoneScene zone;
    zone.zone.id = "board";
    zone.zone.label = "The river";
    zone.layout.arrange = games::Arrange::board;
    zone.strip.surface = 3;
    games::BoardLayout settings;
    settings.fold = 6;
    settings.captionValue = true;
    settings.links = {{"L", games::LinkKind::ladder}, {"S", games::LinkKind::snake}};
    zone.layout.board = settings;
    zone.table.tones = {{"L", games::Tone::good}, {"S", games::Tone::bad}, {"W", games::Tone::neutral}};
    struct Link {
        int from, to;
        const char* token;
        const char* face;
    };
    const Link links[] = {{3, 11, "L", "Up to 11"},  {8, 16, "L", "Up to 16"},    {14, 25, "L", "Up to 25"},
                          {17, 6, "S", "Down to 6"}, {24, 13, "S", "Down to 13"}, {28, 19, "S", "Down to 19"},
                          {21, 23, "W", "On to 23"}};
    for (int i = 1; i <= 30; ++i) {
        games::Piece cell;
        cell.id = "c" + std::to_string(i);
        cell.kind = "cell";
        cell.value = i;
        for (const auto& link : links)
            if (link.from == i) {
                cell.token = link.token;
                cell.to = "c" + std::to_string(link.to);
                cell.face = link.face;
            }
        zone.zone.pieces.push_back(cell);
    }
    return zone;
}

// Every cell's number and caption is drawn over the links: each pixel of a cell's text is the same
// as on the board drawn without links, wherever a ladder, snake or current crosses it.
TEST(BoardDrawing, NoLinkCoversACellsNumberOrCaption) {
    for (const double scale : kScales) {
        for (const int width : {420, 900}) {
            const auto linked = river();
            auto plain = linked;
            for (auto& piece : plain.zone.pieces)
                piece.to.clear();
            const int px = static_cast<int>(width * scale);
            // Magenta round the cells, so the corners' blend with it is not taken for text.
            const wxColour magenta(255, 0, 255);
            const auto withLinks = paint(linked, px, scale, magenta);
            const auto without = paint(plain, px, scale, magenta);
            ASSERT_EQ(withLinks.laid.targets.size(), 30u);
            for (const auto& target : without.laid.targets) {
                const auto& r = target.rect;
                // The cell's own colour, low in the cell where no text lies.
                const wxColour fill = without.at(r.x + 0.12 * r.width, r.y + 0.9 * r.height);
                int text = 0, covered = 0;
                for (int y = r.y + 2; y < r.y + r.height - 2; ++y)
                    for (int x = r.x + 2; x < r.x + r.width - 2; ++x) {
                        const wxColour bare = without.at(x, y);
                        if (near(bare, fill, 80) || bare.Green() + 40 < std::min(bare.Red(), bare.Blue()))
                            continue;
                        ++text;
                        if (!near(withLinks.at(x, y), bare, 24))
                            ++covered;
                    }
                EXPECT_GT(text, 10) << "cell " << target.index + 1 << " shows its number";
                EXPECT_EQ(covered, 0) << "cell " << target.index + 1 << " at scale " << scale << ", width "
                                      << width << ": text pixels under a link";
            }
        }
    }
}

TEST(BoardDrawing, WaterCellsAreRoundAndTonesFillThem) {
    const auto& pal = palette();
    for (const double scale : kScales) {
        auto zone = board();
        zone.strip = {3, true, true, true, false, {}};
        zone.table.tones = {{"L", games::Tone::good}};
        const auto painted = paint(zone, static_cast<int>(420 * scale), scale);
        const auto& r = painted.target(4); // cell 5: row 2, column 2
        // The corner of a water cell is outside its radius of 0.3 of its width: the water shows.
        EXPECT_FALSE(near(painted.at(r.x + 3, r.y + 3), pal[C::waterCellEven], 6));
        EXPECT_TRUE(near(painted.at(r.x + r.width / 4.0, r.y + r.height / 2.0), pal[C::waterCellEven], 6))
            << describe(painted.at(r.x + r.width / 4.0, r.y + r.height / 2.0));
        // The ladder's cell takes the good tone's fill.
        const auto& l = painted.target(0);
        EXPECT_TRUE(
            near(painted.at(l.x + l.width / 2.0, l.y + l.height - 6 * scale), pal[C::toneFillGood], 6));
    }
}

TEST(ResultBadge, MarksRevealedPieces) {
    const auto& pal = palette();
    for (const double scale : kScales) {
        std::vector<games::Piece> dice = {die(3), die(1), die(6)};
        dice[0].reveal = "correct";
        dice[1].reveal = "wrong";
        dice[2].reveal = "winner";
        const auto painted = paint(spread(dice), static_cast<int>(kWidth * scale), scale);
        const wxColour expected[] = {pal[C::toneAccentGood], pal[C::toneAccentBad], pal[C::toneAccentGood]};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto body = dieBody(painted, i);
            const double bx = body.x + body.w - 16 * scale, by = body.y - 8 * scale, side = 24 * scale;
            // Left inside the circle, clear of the symbol.
            const wxColour fill = painted.at(bx + 0.18 * side, by + 0.5 * side);
            EXPECT_TRUE(near(fill, expected[i], 16)) << i << " " << describe(fill);
            int white = 0;
            for (double y = by + 0.25 * side; y < by + 0.75 * side; y += 0.5)
                for (double x = bx + 0.3 * side; x < bx + 0.7 * side; x += 0.5)
                    if (near(painted.at(x, y), *wxWHITE, 40))
                        ++white;
            EXPECT_GT(white, 3) << "the symbol of " << dice[i].reveal;
        }
        // Correct and winner also ring the piece in green; wrong does not.
        const auto ringAt = [&](std::size_t i) {
            const auto body = dieBody(painted, i);
            return painted.at(body.x - 2 * scale - 1.5 * scale, body.y + body.h / 2);
        };
        EXPECT_TRUE(near(ringAt(0), pal[C::toneAccentGood], 40)) << describe(ringAt(0));
        EXPECT_FALSE(near(ringAt(1), pal[C::toneAccentGood], 40));
    }
}

} // namespace
} // namespace sonvela::ui
