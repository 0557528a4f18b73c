/*
 * Turns a finished canvas layout into pixels, and builds the text measures that such a layout is
 * made with. paintTableCanvas clears the background, opens a graphics context and hands it to a
 * Painter, which draws either a strip of rows or a zone. For a zone the ground goes down first and
 * yields the caption colour, then each piece gets its shape, veil, rings, badge and notes, so
 * later marks lie over earlier ones. Layout and painting must share one scale and the same text
 * measures, because the target rectangles are used here as they are. Copies of a measure share one
 * memo of fonts and line heights.
 */
#include "ui/games/table_canvas_paint.h"

#include "games/layout_geometry.h"
#include "ui/games/table_board_drawing.h"
#include "ui/games/table_card_drawing.h"
#include "ui/games/table_paint_tools.h"
#include "ui/games/table_serif_face.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace sonvela::ui {
namespace {

using C = TableColour;

// Lives for one paint. It holds references to the tools and the picture, so both must outlast it.
// Sizes in the methods are written in DIPs and multiplied by `s`; a bare 1 is one unit at every
// scale.
class Painter {
public:
    Painter(const PaintTools& tools, const CanvasPicture& picture) : t(tools), pic(picture), s(tools.s) {}

    void paintStrip();
    void paintZone(const wxSize& client);

private:
    // Relies on seat0 to seat7 standing side by side in TableColour: index 2 reads seat2, while an
    // index of 8 would already read seatInk0.
    wxColour seatColour(int seat) const {
        const auto index = static_cast<std::size_t>(games::seatColour(seat));
        return t.pal.colours[static_cast<std::size_t>(C::seat0) + index];
    }
    wxColour paintGround(const wxSize& client);
    wxRect2DDouble pieceRect(PieceShape shape, const games::Piece& piece, const wxRect& target,
                             double lift) const;
    void textBlock(const games::FaceLines& lines, const wxRect2DDouble& r, const TableFontSpec& first,
                   const TableFontSpec& more, const wxColour& firstColour, const wxColour& moreColour,
                   bool centred) const;
    void paintShape(PieceShape shape, const games::Piece& piece, const wxRect2DDouble& r, bool chosen,
                    bool hovered, bool onTable, const wxColour& caption) const;
    void badge(const std::string& reveal, const wxRect2DDouble& r) const;
    void paintNotes(const games::Piece& piece, const wxRect& target, const wxRect2DDouble& r, double lift,
                    bool onTable, const wxColour& caption) const;

    const PaintTools& t;
    const CanvasPicture& pic;
    double s;
};

// Wraps the first text and the further lines into one list of rows, flagged by which font and
// colour they take, then draws the list as a single block centred vertically in `r`.
void Painter::textBlock(const games::FaceLines& lines, const wxRect2DDouble& r, const TableFontSpec& first,
                        const TableFontSpec& more, const wxColour& firstColour, const wxColour& moreColour,
                        bool centred) const {
    // Centred rows keep at least 5 s free on both sides; left-aligned rows start 10 s in.
    const int wrap = static_cast<int>(r.m_width - 10 * s);
    std::vector<std::pair<std::string, bool>> rows;
    for (auto& row : wrapText(t.m, lines.first, first, wrap))
        rows.emplace_back(std::move(row), true);
    for (const auto& line : lines.more)
        for (auto& row : wrapText(t.m, line, more, wrap))
            rows.emplace_back(std::move(row), false);
    // The block's height must be known before the first row is drawn. Rows totalling 50 in a box
    // 80 high start 15 below its top; a block taller than the box starts above it and sticks out
    // equally at both ends.
    int total = 0;
    for (const auto& row : rows)
        total += t.m.textHeight(row.second ? first : more);
    double y = r.m_y + (r.m_height - total) / 2.0;
    for (const auto& [row, isFirst] : rows) {
        const auto& spec = isFirst ? first : more;
        const auto& colour = isFirst ? firstColour : moreColour;
        if (centred)
            t.textCentred(row, spec, colour, r.m_x + r.m_width / 2.0, y);
        else
            t.text(row, spec, colour, r.m_x + 10 * s, y);
        y += t.m.textHeight(spec);
    }
}

// Draws the players or the table facts, one row for each layout target. A target holds an index
// into the seats or items, not the data itself.
void Painter::paintStrip() {
    const bool players = pic.kind == TableCanvasKind::Players;
    const auto& caption = pic.laid->captionRect;
    t.text(players ? "Players" : "Table", {18, true}, pic.foreground, caption.x, caption.y);
    for (const auto& target : pic.laid->targets) {
        const auto r = toDouble(target.rect);
        if (players) {
            // A missing list or an index beyond its end skips the row, focus ring included, so a
            // layout made for a longer list cannot read out of bounds.
            if (!pic.seats || target.index >= pic.seats->size())
                continue;
            const auto& seat = (*pic.seats)[target.index];
            if (seat.isTurn)
                t.fillRoundedRect(r, 8 * s, t[C::accentFill], kNoColour, 1);
            t.brush(seatColour(seat.seat));
            t.noPen();
            // The seat's dot covers 10 s to 24 s from the left edge, which leaves a gap of 12 s
            // before the label at 36 s.
            t.gc.DrawEllipse(r.m_x + 10 * s, r.m_y + r.m_height / 2.0 - 7 * s, 14 * s, 14 * s);
            const TableFontSpec font{15, seat.isYou};
            t.text(seat.label, font, seat.isTurn ? t[C::accentText] : pic.foreground, r.m_x + 36 * s,
                   r.m_y + (r.m_height - t.m.textHeight(font)) / 2.0);
        } else {
            if (!pic.items || target.index >= pic.items->size())
                continue;
            const auto& item = (*pic.items)[target.index];
            t.fillRoundedRect(r, 8 * s, kNoColour, t[C::plateBorder], s);
            const TableFontSpec labelFont{14};
            const std::string label = item.label + ":";
            const double y = r.m_y + (r.m_height - t.m.textHeight(labelFont)) / 2.0;
            t.text(label, labelFont, t[C::mutedText], r.m_x + 12 * s, y);
            // The value starts 5 s after the measured end of the label. Label and value share a
            // baseline because `y` is worked out once, from the label's font.
            t.text(item.value, {14, true}, pic.foreground,
                   r.m_x + 12 * s + t.m.textWidth(label, labelFont) + 5 * s, y);
        }
        // Drawn after the row's fill so that the fill cannot cover it. An empty `current` equals
        // no index, so no row gets a ring then.
        if (pic.listFocused && pic.current == target.index)
            t.strokeRing(r, 2 * s, 3 * s, 10 * s, t[C::accent]);
    }
}

/// The table top under a stacked zone; the caption colour that goes on it.
wxColour Painter::paintGround(const wxSize& client) {
    // No null test here: paintTableCanvas calls paintZone only when the picture has a zone.
    const auto& zone = *pic.zone;
    if (!zone.strip.inStrip) {
        // Outside a strip only a side zone gets a frame. The half-unit inset centres the one-wide
        // line on a row of pixels, so it stays sharp instead of spreading over two.
        if (zone.layout.area == games::ZoneArea::side)
            t.fillRoundedRect(wxRect2DDouble(0.5, 0.5, client.x - 1, client.y - 1), 16 * s, kNoColour,
                              t[C::plateBorder], 1);
        return pic.foreground;
    }
    // The span is in the parent's coordinates and may cover several stacked canvases. Each canvas
    // draws the whole surface shifted by its own position, so gradient and corners run on from one
    // to the next. With the span at y 100 and the canvas at y 300, `sy` is -200 and the surface
    // begins 200 above this canvas.
    wxRect span = zone.strip.span;
    // Without a usable span the canvas stands in for it, which makes `sx` and `sy` zero and gives
    // the surface the client's size.
    if (span.width < 1 || span.height < 1)
        span = wxRect(pic.position, client);
    const double sx = span.x - pic.position.x, sy = span.y - pic.position.y, sw = span.width,
                 sh = span.height;
    auto& gc = t.gc;
    gc.PushState();
    const int surface = zone.strip.surface;
    wxColour caption = pic.foreground;
    if (surface == 1) {
        // The gradient's start and centre are the same point, so its rings are concentric. A span
        // of 1000 by 400 is brightest at (500, 140) and reaches the edge colour at radius 700. In
        // high contrast both felt colours are equal, which leaves a flat fill; the same holds for
        // water.
        gc.SetBrush(gc.CreateRadialGradientBrush(sx + 0.5 * sw, sy + 0.35 * sh, sx + 0.5 * sw, sy + 0.35 * sh,
                                                 0.7 * std::max(sw, sh), t[C::feltCentre], t[C::feltEdge]));
        caption = t[C::feltCaption];
    } else if (surface == 2) {
        t.brush(t[C::boardSurface]);
        caption = t[C::boardCaption];
    } else if (surface == 3) {
        gc.SetBrush(gc.CreateRadialGradientBrush(sx + 0.4 * sw, sy + 0.3 * sh, sx + 0.4 * sw, sy + 0.3 * sh,
                                                 0.75 * std::max(sw, sh), t[C::waterCentre],
                                                 t[C::waterEdge]));
        caption = t[C::waterCaption];
    } else {
        t.brush(t[C::plainSurface]);
    }
    // The plain surface has a border in both modes, since its fill may stand out little from the
    // background. The coloured surfaces get one only in high contrast.
    if (surface == 0)
        gc.SetPen(wxPen(t[C::plateBorder], t.pal.highContrast ? 2 : 1));
    else if (t.pal.highContrast)
        gc.SetPen(wxPen(t[C::plateBorder], 2));
    else
        t.noPen();
    gc.DrawRoundedRectangle(sx, sy, sw - 1, sh - 1, 20 * s);
    // Marks where the player's own part begins. The line is 2 s thick and centred at y = s, so its
    // full thickness lies inside the canvas, at the top edge.
    if (zone.strip.mineStart) {
        const wxColour divider = surface == 2 ? wxColour(59, 42, 16, 77) : wxColour(255, 255, 255, 71);
        wxGraphicsPenInfo info(divider);
        info.Width(2 * s).Style(wxPENSTYLE_SHORT_DASH);
        gc.SetPen(gc.CreatePen(info));
        gc.StrokeLine(0, s, client.x, s);
    }
    gc.PopState();
    return caption;
}

// Finds where a piece's shape goes inside its layout target. Cards, dice and chips have a fixed
// size and are centred across the target; the other shapes fill it, less the room for notes.
// `lift` moves the shape up without changing its size.
wxRect2DDouble Painter::pieceRect(PieceShape shape, const games::Piece& piece, const wxRect& target,
                                  double lift) const {
    const auto& layout = pic.zone->layout;
    const int sw = pic.laid->scaleWidth;
    const auto T = toDouble(target);
    auto centred = [&](double w, double h) {
        return wxRect2DDouble(T.m_x + (T.m_width - w) / 2, T.m_y - lift, w, h);
    };
    switch (shape) {
    case PieceShape::CardFace:
    case PieceShape::CardBack: {
        const double c = s * cardWidth(layout.size, sw);
        return centred(c, 1.4 * c);
    }
    case PieceShape::PieceBack: {
        const double c = s * cardWidth(layout.size, sw);
        // Leaves 6 s above and to the left for the fan of backs: paintShape shifts the third back
        // by 2 * 3 s, so in a target `c` + 6 s wide that back ends up exactly on the target's left
        // edge.
        return wxRect2DDouble(T.m_x + 6 * s + (T.m_width - c - 6 * s) / 2, T.m_y + 6 * s - lift, c, 1.4 * c);
    }
    case PieceShape::Die: {
        const double d = s * dieSize(layout.size, sw);
        return centred(d, d);
    }
    case PieceShape::Chip: {
        const double d = s * chipSize(sw);
        return centred(d, d);
    }
    default:
        break;
    }
    // Tiles and list rows take the whole target and ignore the lift, so hovering does not move
    // them.
    if (layout.arrange == games::Arrange::tiles || layout.arrange == games::Arrange::list)
        return T;
    // Must agree with the steps in paintNotes: same font, same 120 s wrap, same gaps. At scale 1,
    // a note of two 16-pixel lines and one seat reserve 2 * 16 + 5 + 23 = 60. paintNotes uses 5 +
    // 32 + 5 + 18, also 60.
    double noteHeight = 0;
    if (const auto caption = pieceCaption(piece))
        noteHeight = static_cast<double>(wrapText(t.m, *caption, {12}, static_cast<int>(120 * s)).size()) *
                         t.m.textHeight({12}) +
                     5 * s;
    const double notes = static_cast<double>(piece.seats.size()) * 23 * s + noteHeight;
    return wxRect2DDouble(T.m_x, T.m_y - lift, T.m_width, T.m_height - notes);
}

// Draws the piece itself; veil, rings, badge and notes are added by paintZone. `caption` is the
// text colour that suits the ground and is used for plates lying on felt or water.
void Painter::paintShape(PieceShape shape, const games::Piece& piece, const wxRect2DDouble& r, bool chosen,
                         bool hovered, bool onTable, const wxColour& caption) const {
    const auto lines = games::faceLines(piece);
    const auto tone = pic.zone->table.toneOf(piece);
    const bool toned = tone != games::Tone::none;
    // Steps from the first slot of a tone group to the piece's tone, so a tone of value 2 turns
    // toneFillGood into toneFillBad. Tone::none has no slot, hence the `toned` test before each
    // call. The tones must keep the same order as the palette's groups.
    const auto toneSlot = [&](C first) {
        return t.pal.colours[static_cast<std::size_t>(first) + static_cast<std::size_t>(tone) - 1];
    };
    const auto size = pic.zone->layout.size;
    switch (shape) {
    case PieceShape::CardFace:
        // A token that does not parse draws no face, though paintZone still adds the marks around
        // it.
        if (const auto card = games::parseCardToken(piece))
            drawCardFace(t, r, *card);
        break;
    case PieceShape::CardBack:
        drawCardBack(t, r);
        break;
    case PieceShape::PieceBack:
        // Three backs, the last on top, each 3 s up and left of the one before.
        for (int k = 0; k < 3; ++k)
            drawCardBack(t, wxRect2DDouble(r.m_x - 3 * s * k, r.m_y - 3 * s * k, r.m_width, r.m_height));
        break;
    case PieceShape::TextCard:
        t.dropShadow(r, 8 * s);
        t.fillRoundedRect(r, 8 * s, t[C::cardFace], t[C::cardEdge], t.pal.borderWidth);
        if (toned) {
            // The coloured band is the full rounded card clipped to its top 7 s, so the band
            // follows the card's corners. The clip must be reset before the text, or the text
            // would be cut off below the band.
            t.gc.Clip(r.m_x, r.m_y, r.m_width, 7 * s);
            t.fillRoundedRect(r, 8 * s, toneSlot(C::toneAccentGood), kNoColour, 1);
            t.gc.ResetClip();
        }
        textBlock(lines, r, {size == games::ZoneSize::small ? 11 : 14, true}, {11}, t[C::ink], t[C::inkSoft],
                  true);
        break;
    case PieceShape::Die:
        drawDie(t, r, games::dieFace(piece).value_or(0));
        break;
    // Colours are settled in rising priority: tone, then reveal, then chosen. Hover changes the
    // border alone, and only on a tile that is not chosen. A chosen tile that is also revealed
    // keeps the accent colours, and its badge tells the result.
    case PieceShape::Tile: {
        wxColour fill = toned ? toneSlot(C::toneFillGood) : t[C::plateFill];
        wxColour border = t[C::plateBorder];
        wxColour ink = toned ? toneSlot(C::toneTextGood) : t[C::plateText];
        if (piece.reveal == "correct" || piece.reveal == "winner") {
            fill = t[C::toneFillGood], border = t[C::toneAccentGood], ink = t[C::toneTextGood];
        } else if (piece.reveal == "wrong") {
            fill = t[C::toneFillBad], border = t[C::toneAccentBad], ink = t[C::toneTextBad];
        }
        if (chosen)
            fill = t[C::accentFill], border = t[C::accent], ink = t[C::accentText];
        else if (hovered)
            border = t[C::accent];
        t.fillRoundedRect(r, 12 * s, fill, border, 2 * s);
        const int face = hasShortFace(piece) ? 22 : size == games::ZoneSize::large ? 19 : 16;
        // Further lines are normally muted, but on a toned or chosen fill they take the main ink,
        // which was picked to go with that fill.
        textBlock(lines, r, {face, true}, {13}, ink, (toned || chosen) ? ink : t[C::mutedText], true);
        break;
    }
    case PieceShape::Chip: {
        // A translucent copy one unit lower serves as the shadow, so it has to be drawn before the
        // chip's face.
        t.fillRoundedRect(wxRect2DDouble(r.m_x, r.m_y + 1, r.m_width, r.m_height), 6 * s,
                          wxColour(0, 0, 0, 77), kNoColour, 1);
        t.fillRoundedRect(r, 6 * s, t[C::chipFace], t.pal.highContrast ? t[C::chipText] : kNoColour, 2);
        const TableFontSpec font{22, true};
        t.text(lines.first, font, t[C::chipText],
               r.m_x + (r.m_width - t.m.textWidth(lines.first, font)) / 2.0,
               r.m_y + (r.m_height - t.m.textHeight(font)) / 2.0);
        break;
    }
    case PieceShape::Plate:
    case PieceShape::BoardPiece: {
        wxColour fill = t[C::plateFill], border = t[C::plateBorder], ink = t[C::plateText];
        double width = 1;
        // On felt or water the plate is a translucent dark layer that lets the surface show
        // through. High contrast replaces it with solid black and a white border of width 2.
        if (onTable) {
            fill = t.pal.highContrast ? *wxBLACK : wxColour(0, 0, 0, 71);
            border = t.pal.highContrast ? *wxWHITE : wxColour(255, 255, 255, 89);
            ink = caption;
            width = t.pal.highContrast ? 2 : 1;
        }
        // Comes after the table colours so that a tone wins over them for fill and ink; the border
        // keeps the colour chosen above.
        if (toned)
            fill = toneSlot(C::toneFillGood), ink = toneSlot(C::toneTextGood);
        t.fillRoundedRect(r, 10 * s, fill, border, width);
        textBlock(lines, r, {14, true}, {13}, ink, ink, pic.zone->layout.arrange != games::Arrange::list);
        break;
    }
    }
}

/// The result of a revealed piece: a round mark standing out over the top-right corner.
void Painter::badge(const std::string& reveal, const wxRect2DDouble& r) const {
    const double side = 24 * s;
    // With a side of 24 s, starting 16 s before the right edge and 8 s above the top makes the
    // mark stand out by 8 s both ways.
    const double x = r.m_x + r.m_width - 16 * s, y = r.m_y - 8 * s;
    t.brush(reveal == "wrong" ? t[C::toneAccentBad] : t[C::toneAccentGood]);
    t.pen(t[C::plateFill], 2 * s);
    t.gc.DrawEllipse(x, y, side, side);
    // Shape as well as colour tells the results apart: a cross for wrong, a star for winner, and a
    // tick for whatever else a piece reveals.
    const char* symbol = reveal == "wrong" ? "\u2715" : reveal == "winner" ? "\u2605" : "\u2713";
    t.font({14, true}, *wxWHITE);
    double w = 0, h = 0;
    const wxString text = utf8Text(symbol);
    t.gc.GetTextExtent(text, &w, &h);
    t.gc.DrawText(text, x + (side - w) / 2, y + (side - h) / 2);
}

// Paints ground, caption and pieces in that order. An empty zone ends after its message, and a
// board after paintBoard, which receives the mark colours picked here.
void Painter::paintZone(const wxSize& client) {
    const auto& zone = *pic.zone;
    const wxColour caption = paintGround(client);
    // Felt and water are dark in every palette column, so marks on them are yellow and white. The
    // board surface is left out because it can be light, and keeps the accent.
    const bool onTable = zone.strip.inStrip && (zone.strip.surface == 1 || zone.strip.surface == 3);
    const wxColour chosenColour = onTable ? wxColour(0xFF, 0xD5, 0x4A) : t[C::accent];
    const wxColour focusColour = onTable ? *wxWHITE : t[C::accent];
    const auto& cap = pic.laid->captionRect;
    const bool centredCaption = zone.strip.inStrip && zone.layout.arrange != games::Arrange::list;
    if (centredCaption)
        t.textCentred(zone.zone.label, {16, true}, caption, cap.x + cap.width / 2.0, cap.y);
    else
        t.text(zone.zone.label, {16, true}, caption, cap.x, cap.y);
    if (zone.zone.pieces.empty()) {
        // Starts 12 s below the caption's last pixel row: a caption at y 10 with height 20 puts
        // the message at 41 at scale 1.
        const double y = cap.y + cap.height - 1 + 12 * s;
        const wxColour colour = zone.strip.inStrip ? caption : t[C::mutedText];
        if (centredCaption)
            t.textCentred("Nothing here.", {13}, colour, client.x / 2.0, y);
        else
            t.text("Nothing here.", {13}, colour, cap.x, y);
        return;
    }
    if (zone.layout.arrange == games::Arrange::board) {
        paintBoard(t, pic, chosenColour, focusColour);
        return;
    }
    const bool slots =
        zone.layout.arrange == games::Arrange::spread || zone.layout.arrange == games::Arrange::pile;
    for (const auto& target : pic.laid->targets) {
        // Guards against a layout made when the zone had more pieces.
        if (target.index >= zone.zone.pieces.size())
            continue;
        const auto& piece = zone.zone.pieces[target.index];
        const auto shape = pieceShape(piece, zone.layout);
        const bool chosen = piece.isChosen(zone.chosen);
        const bool hovered = pic.hover == target.index;
        // A chosen piece in a spread or pile rises 10 s, and hovering adds nothing to that.
        // Elsewhere only hovering counts, with 3 s.
        const double lift = (slots && chosen) ? 10 * s : hovered ? 3 * s : 0;
        const auto r = pieceRect(shape, piece, target.rect, lift);
        paintShape(shape, piece, r, chosen, hovered, onTable, caption);
        // Dims a piece that cannot be picked while a choice is open. It lies over the shape but
        // under the rings and badge, which keep their full colour.
        if (zone.choosing && !piece.selectable)
            t.fillRoundedRect(r, 8 * s, veilColour(t.pal), kNoColour, 1);
        // Tiles show choice and result in their own fill and border, so they get neither ring.
        if (chosen && shape != PieceShape::Tile)
            t.strokeRing(r, 2 * s, 3 * s, 8 * s, chosenColour);
        // Same geometry as the chosen ring, so on a piece that is both, the result's colour covers
        // the choice's.
        if ((piece.reveal == "correct" || piece.reveal == "winner") && shape != PieceShape::Tile)
            t.strokeRing(r, 2 * s, 3 * s, 8 * s, t[C::toneAccentGood]);
        if (!piece.reveal.empty())
            badge(piece.reveal, r);
        paintNotes(piece, target.rect, r, lift, onTable, caption);
        // Last and thicker than the other rings, so the keyboard position stays visible on a
        // chosen or revealed piece.
        if (pic.listFocused && pic.current == target.index)
            t.strokeRing(r, 3 * s, 3 * s, 10 * s, focusColour);
    }
}

// Draws the note and then one name pill per seat, downwards from the piece's foot. Changes to gaps
// or wrapping here must be repeated in pieceRect, which reserves the room.
void Painter::paintNotes(const games::Piece& piece, const wxRect& target, const wxRect2DDouble& r,
                         double lift, bool onTable, const wxColour& caption) const {
    const auto& zone = *pic.zone;
    // Adding the lift back cancels the one pieceRect took off, so the notes stay put while a card
    // or plate rises above them.
    double noteY = r.m_y + r.m_height + lift + 5 * s;
    if (const auto note = pieceCaption(piece)) {
        const TableFontSpec font{12};
        const wxColour colour = zone.strip.surface == 1 && onTable   ? t[C::feltNote]
                                : zone.strip.surface == 3 && onTable ? t[C::waterCaption]
                                : zone.strip.inStrip                 ? caption
                                                                     : t[C::mutedText];
        for (const auto& line : wrapText(t.m, *note, font, static_cast<int>(120 * s))) {
            t.textCentred(line, font, colour, target.x + target.width / 2.0, noteY);
            noteY += t.m.textHeight(font);
        }
        noteY += 5 * s;
    }
    for (int seat : piece.seats) {
        // A seat without a known name still gets its pill, with the coloured dot and no text.
        const auto found = zone.seatNames.find(seat);
        const std::string name = found == zone.seatNames.end() ? std::string() : found->second;
        const TableFontSpec font{12, true};
        // The extra 26 s are 20 s before the name (4 margin, 12 dot, 4 gap) and 6 s after it. The
        // pill's width stops at 120 s.
        const double tw = std::min(t.m.textWidth(name, font) + 26 * s, 120 * s);
        const double tx = target.x + (target.width - tw) / 2.0;
        t.fillRoundedRect(wxRect2DDouble(tx, noteY, tw, 18 * s), 9 * s, t[C::plateFill], kNoColour, 1);
        t.brush(seatColour(seat));
        t.noPen();
        t.gc.DrawEllipse(tx + 4 * s, noteY + 3 * s, 12 * s, 12 * s);
        t.text(name, font, t[C::plateText], tx + 20 * s, noteY + (18 * s - t.m.textHeight(font)) / 2.0);
        // 18 s of pill and a gap of 5 s.
        noteY += 23 * s;
    }
}

} // namespace

// A measure with a font memo answers from it; one without builds the font here. rememberFonts
// depends on that second path to fill its memo.
wxFont tableFont(const TableMeasure& measure, const TableFontSpec& spec) {
    if (measure.font)
        return measure.font(spec);
    // A positive pixel height wins over the DIP size and is not scaled again. The zero width below
    // lets the platform choose widths that fit the height.
    const int pixels = spec.pixelHeight > 0 ? spec.pixelHeight : measure.fromDip(spec.sizeDip);
    wxFontInfo info(wxSize(0, pixels));
    info.Family(wxFONTFAMILY_DEFAULT).Weight(spec.bold ? 700 : 400);
    if (spec.serif)
        info.FaceName(wxString::FromUTF8(serifFace()));
    return wxFont(info);
}

namespace {

using FontKey = std::tuple<int, bool, bool, int>;

// Whatever tableFont reads from a spec must be part of the key, or two different specs would share
// one font.
FontKey keyOf(const TableFontSpec& spec) {
    return {spec.sizeDip, spec.bold, spec.serif, spec.pixelHeight};
}

/// The fonts and "Ag" heights one measure made: a layout or a paint asks for the same few fonts
/// hundreds of times, and each new font is a trip through the font system.
struct FontMemo {
    std::map<FontKey, wxFont> fonts;
    // Filled by the textHeight functions of the two measures below, not by rememberFonts.
    std::map<FontKey, int> heights;
};

/// Gives the measure its font memo; `m` has its scale and DIP conversion already.
void rememberFonts(TableMeasure& m, const std::shared_ptr<FontMemo>& memo) {
    // Copied before `m.font` is set, so tableFont(plain, ...) builds a font instead of calling
    // this function again without end. The copy also means that changes made to `m` afterwards do
    // not reach it.
    TableMeasure plain = m;
    m.font = [plain, memo](const TableFontSpec& spec) {
        // The lookup inserts an invalid font for a new key, and IsOk() then shows that it still
        // has to be built.
        auto& font = memo->fonts[keyOf(spec)];
        if (!font.IsOk())
            font = tableFont(plain, spec);
        return font;
    };
}

} // namespace

// The functions hold a reference to the DC, so the measure and its copies must not be used after
// the DC is gone. Measuring also changes the DC's current font.
TableMeasure dcMeasure(wxDC& dc, double scale) {
    TableMeasure m;
    m.scale = scale;
    // Rounds to the nearest pixel: 13 DIPs at scale 1.5 are 19.5 and become 20.
    m.fromDip = [scale](int dip) { return static_cast<int>(std::lround(dip * scale)); };
    m.toDip = [scale](int px) { return static_cast<int>(std::lround(px / scale)); };
    auto memo = std::make_shared<FontMemo>();
    rememberFonts(m, memo);
    // Captures `m` as it is now, with the font memo already in place; capturing it before
    // rememberFonts would build a new font at each call.
    m.textWidth = [&dc, m](const std::string& text, const TableFontSpec& spec) {
        dc.SetFont(tableFont(m, spec));
        return dc.GetTextExtent(utf8Text(text)).x;
    };
    m.textHeight = [&dc, m, memo](const TableFontSpec& spec) {
        // `added` is true the first time a spec is seen, and only then is the DC asked. "Ag" has
        // both an ascender and a descender, so rows of one font get the same height whatever their
        // text.
        const auto [at, added] = memo->heights.try_emplace(keyOf(spec), 0);
        if (added) {
            dc.SetFont(tableFont(m, spec));
            at->second = dc.GetTextExtent("Ag").y;
        }
        return at->second;
    };
    return m;
}

double layoutScale(const wxWindow& window) {
    // What FromDIP applies, not the display's scale factor: on GTK the window's own units are
    // already independent of the display (FromDIP is the identity while GetDPIScaleFactor may be
    // 2), and painting in a scale other than the layout's would miss the hit rectangles.
    constexpr int kProbe = 960;
    // FromDIP gives whole pixels, so a large probe keeps the fraction: at 125 % it returns 1200,
    // and 1200 / 960 is 1.25, while a probe of 1 would lose it.
    return window.FromDIP(kProbe) / static_cast<double>(kProbe);
}

// Refers to the window, which must outlive the measure. The scale is read once and the memo keeps
// its fonts, so a change of the window's DPI calls for a new measure.
TableMeasure windowMeasure(wxWindow& window) {
    TableMeasure m;
    m.scale = layoutScale(window);
    m.fromDip = [&window](int dip) { return window.FromDIP(dip); };
    m.toDip = [&window](int px) { return window.ToDIP(px); };
    auto memo = std::make_shared<FontMemo>();
    rememberFonts(m, memo);
    m.textWidth = [&window, m](const std::string& text, const TableFontSpec& spec) {
        int w = 0, h = 0;
        const wxFont font = tableFont(m, spec);
        // Passing the font along leaves the window's own font unchanged, unlike the DC version,
        // which has to set it.
        window.GetTextExtent(utf8Text(text), &w, &h, nullptr, nullptr, &font);
        return w;
    };
    m.textHeight = [&window, m, memo](const TableFontSpec& spec) {
        const auto [at, added] = memo->heights.try_emplace(keyOf(spec), 0);
        if (added) {
            int w = 0, h = 0;
            const wxFont font = tableFont(m, spec);
            window.GetTextExtent("Ag", &w, &h, nullptr, nullptr, &font);
            at->second = h;
        }
        return at->second;
    };
    return m;
}

void paintTableCanvas(wxDC& dc, const wxSize& client, const TableMeasure& measure,
                      const TablePalette& palette, const CanvasPicture& picture) {
    // Happens before the early returns, so a canvas without a layout or graphics context still
    // shows its background instead of old pixels.
    dc.SetBackground(wxBrush(picture.background));
    dc.Clear();
    if (!picture.laid)
        return;
    // Yields null for a kind of DC it cannot draw on. The context is declared before the tools and
    // painter that refer to it, so it is destroyed after them.
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (!gc)
        return;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    const PaintTools tools{*gc, measure, measure.scale, palette, nullptr};
    Painter painter(tools, picture);
    if (picture.kind == TableCanvasKind::Players || picture.kind == TableCanvasKind::Table)
        painter.paintStrip();
    else if (picture.kind == TableCanvasKind::Zone && picture.zone)
        painter.paintZone(client);
}

} // namespace sonvela::ui
