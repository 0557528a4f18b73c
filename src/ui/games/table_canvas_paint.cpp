#include "ui/games/table_canvas_paint.h"

#include "games/layout_geometry.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace sonvela::ui {
namespace {

using C = TableColour;

wxString utf8(const std::string& text) {
    return wxString::FromUTF8(text.data(), text.size());
}

struct Painter {
    wxGraphicsContext& gc;
    const TableMeasure& m;
    double s;
    const TablePalette& pal;
    const CanvasPicture& pic;

    void fillRoundedRect(const wxRect2DDouble& r, double radius, const wxColour& fill,
                         const wxColour& outline, double width) {
        gc.SetBrush(fill.IsOk() ? wxBrush(fill) : *wxTRANSPARENT_BRUSH);
        if (outline.IsOk())
            gc.SetPen(wxPen(outline, std::max(1, static_cast<int>(std::lround(width)))));
        else
            gc.SetPen(*wxTRANSPARENT_PEN);
        gc.DrawRoundedRectangle(r.m_x, r.m_y, r.m_width, r.m_height, radius);
    }

    void strokeRing(const wxRect& r, double gap, double penWidth, double radius, const wxColour& colour) {
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        wxGraphicsPenInfo info(colour);
        info.Width(penWidth);
        gc.SetPen(gc.CreatePen(info));
        gc.DrawRoundedRectangle(r.x - gap - penWidth / 2, r.y - gap - penWidth / 2,
                                r.width + 2 * gap + penWidth, r.height + 2 * gap + penWidth, radius);
    }

    void text(const std::string& line, const TableFontSpec& spec, const wxColour& colour, double x,
              double y) {
        gc.SetFont(tableFont(m, spec), colour);
        gc.DrawText(utf8(line), x, y);
    }

    void textCentred(const std::string& line, const TableFontSpec& spec, const wxColour& colour, double cx,
                     double y) {
        text(line, spec, colour, cx - m.textWidth(line, spec) / 2.0, y);
    }

    void textBlock(const games::FaceLines& lines, const wxRect& r, const TableFontSpec& first,
                   const TableFontSpec& more, const wxColour& firstColour, const wxColour& moreColour,
                   bool centred) {
        const int wrap = static_cast<int>(r.width - 10 * s);
        std::vector<std::pair<std::string, bool>> rows;
        for (auto& row : wrapText(m, lines.first, first, wrap))
            rows.emplace_back(std::move(row), true);
        for (const auto& line : lines.more)
            for (auto& row : wrapText(m, line, more, wrap))
                rows.emplace_back(std::move(row), false);
        int total = 0;
        for (const auto& row : rows)
            total += m.textHeight(row.second ? first : more);
        double y = r.y + (r.height - total) / 2.0;
        for (const auto& [row, isFirst] : rows) {
            const auto& spec = isFirst ? first : more;
            const auto& colour = isFirst ? firstColour : moreColour;
            if (centred)
                textCentred(row, spec, colour, r.x + r.width / 2.0, y);
            else
                text(row, spec, colour, r.x + 10 * s, y);
            y += m.textHeight(spec);
        }
    }

    wxColour seatColour(int seat) const {
        const auto index = static_cast<std::size_t>(games::seatColour(seat));
        return pal.colours[static_cast<std::size_t>(C::seat0) + index];
    }

    void paintStrip() {
        const bool players = pic.kind == TableCanvasKind::Players;
        const auto& caption = pic.laid->captionRect;
        text(players ? "Players" : "Table", {18, true}, pic.foreground, caption.x, caption.y);
        for (const auto& target : pic.laid->targets) {
            const auto& r = target.rect;
            if (players) {
                if (!pic.seats || target.index >= pic.seats->size())
                    continue;
                const auto& seat = (*pic.seats)[target.index];
                if (seat.isTurn)
                    fillRoundedRect(wxRect2DDouble(r.x, r.y, r.width, r.height), 8 * s, pal[C::accentFill],
                                    wxColour(), 1);
                gc.SetBrush(wxBrush(seatColour(seat.seat)));
                gc.SetPen(*wxTRANSPARENT_PEN);
                gc.DrawEllipse(r.x + 10 * s, r.y + r.height / 2.0 - 7 * s, 14 * s, 14 * s);
                const TableFontSpec font{15, seat.isYou};
                text(seat.label, font, seat.isTurn ? pal[C::accentText] : pic.foreground, r.x + 36 * s,
                     r.y + (r.height - m.textHeight(font)) / 2.0);
            } else {
                if (!pic.items || target.index >= pic.items->size())
                    continue;
                const auto& item = (*pic.items)[target.index];
                fillRoundedRect(wxRect2DDouble(r.x, r.y, r.width, r.height), 8 * s, wxColour(),
                                pal[C::plateBorder], s);
                const TableFontSpec labelFont{14};
                const std::string label = item.label + ":";
                const double y = r.y + (r.height - m.textHeight(labelFont)) / 2.0;
                text(label, labelFont, pal[C::mutedText], r.x + 12 * s, y);
                text(item.value, {14, true}, pic.foreground,
                     r.x + 12 * s + m.textWidth(label, labelFont) + 5 * s, y);
            }
            if (pic.listFocused && pic.current == target.index)
                strokeRing(r, 2 * s, 3 * s, 10 * s, pal[C::accent]);
        }
    }

    /// The table top under a stacked zone; the caption colour that goes on it.
    wxColour paintGround(const wxSize& client) {
        const auto& zone = *pic.zone;
        if (!zone.strip.inStrip) {
            if (zone.layout.area == games::ZoneArea::side)
                fillRoundedRect(wxRect2DDouble(0.5, 0.5, client.x - 1, client.y - 1), 16 * s, wxColour(),
                                pal[C::plateBorder], 1);
            return pic.foreground;
        }
        wxRect span = zone.strip.span;
        if (span.width < 1 || span.height < 1)
            span = wxRect(pic.position, client);
        const double sx = span.x - pic.position.x, sy = span.y - pic.position.y, sw = span.width,
                     sh = span.height;
        gc.PushState();
        const int surface = zone.strip.surface;
        wxColour caption = pic.foreground;
        if (surface == 1) {
            gc.SetBrush(gc.CreateRadialGradientBrush(sx + 0.5 * sw, sy + 0.35 * sh, sx + 0.5 * sw,
                                                     sy + 0.35 * sh, 0.7 * std::max(sw, sh),
                                                     pal[C::feltCentre], pal[C::feltEdge]));
            caption = pal[C::feltCaption];
        } else if (surface == 2) {
            gc.SetBrush(wxBrush(pal[C::boardSurface]));
            caption = pal[C::boardCaption];
        } else if (surface == 3) {
            gc.SetBrush(gc.CreateRadialGradientBrush(sx + 0.4 * sw, sy + 0.3 * sh, sx + 0.4 * sw,
                                                     sy + 0.3 * sh, 0.75 * std::max(sw, sh),
                                                     pal[C::waterCentre], pal[C::waterEdge]));
            caption = pal[C::waterCaption];
        } else {
            gc.SetBrush(wxBrush(pal[C::plainSurface]));
        }
        if (surface == 0)
            gc.SetPen(wxPen(pal[C::plateBorder], pal.highContrast ? 2 : 1));
        else if (pal.highContrast)
            gc.SetPen(wxPen(pal[C::plateBorder], 2));
        else
            gc.SetPen(*wxTRANSPARENT_PEN);
        gc.DrawRoundedRectangle(sx, sy, sw - 1, sh - 1, 20 * s);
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

    wxRect pieceRect(PieceShape shape, const games::Piece& piece, const wxRect& t, double lift) const {
        const auto& layout = pic.zone->layout;
        const int sw = pic.laid->scaleWidth;
        auto centred = [&](double w, double h, double dy) {
            return wxRect(static_cast<int>(t.x + (t.width - w) / 2), static_cast<int>(t.y + dy - lift),
                          static_cast<int>(w), static_cast<int>(h));
        };
        switch (shape) {
        case PieceShape::CardFace:
        case PieceShape::CardBack: {
            const double c = s * cardWidth(layout.size, sw);
            return centred(c, 1.4 * c, 0);
        }
        case PieceShape::PieceBack: {
            const double c = s * cardWidth(layout.size, sw);
            return wxRect(static_cast<int>(t.x + 6 * s + (t.width - c - 6 * s) / 2),
                          static_cast<int>(t.y + 6 * s - lift), static_cast<int>(c),
                          static_cast<int>(1.4 * c));
        }
        case PieceShape::Die: {
            const double d = s * dieSize(layout.size, sw);
            return centred(d, d, 0);
        }
        case PieceShape::Chip: {
            const double d = s * chipSize(sw);
            return centred(d, d, 0);
        }
        default:
            break;
        }
        if (layout.arrange == games::Arrange::tiles || layout.arrange == games::Arrange::list)
            return t;
        double noteHeight = 0;
        if (const auto caption = pieceCaption(piece))
            noteHeight = static_cast<double>(wrapText(m, *caption, {12}, static_cast<int>(120 * s)).size()) *
                             m.textHeight({12}) +
                         5 * s;
        const double notes = static_cast<double>(piece.seats.size()) * 23 * s + noteHeight;
        return wxRect(t.x, static_cast<int>(t.y - lift), t.width, static_cast<int>(t.height - notes));
    }

    void cardBody(const wxRect& r) {
        fillRoundedRect(wxRect2DDouble(r.x, r.y + 1.5, r.width, r.height), 8 * s, wxColour(0, 0, 0, 70),
                        wxColour(), 1);
        fillRoundedRect(wxRect2DDouble(r.x, r.y, r.width, r.height), 8 * s, pal[C::cardFace],
                        pal[C::cardEdge], pal.borderWidth);
    }

    void cardBack(const wxRect& r) {
        cardBody(r);
        const double inset = 4 * s;
        fillRoundedRect(wxRect2DDouble(r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset),
                        5 * s, pal[C::backField], wxColour(255, 255, 255, 140), 1);
    }

    void paintShape(PieceShape shape, const games::Piece& piece, const wxRect& r, bool chosen, bool hovered,
                    bool onTable, const wxColour& caption) {
        const auto lines = games::faceLines(piece);
        const auto tone = pic.zone->table.toneOf(piece);
        const bool toned = tone != games::Tone::none;
        const auto toneSlot = [&](C first) {
            return pal.colours[static_cast<std::size_t>(first) + static_cast<std::size_t>(tone) - 1];
        };
        switch (shape) {
        case PieceShape::CardFace: {
            cardBody(r);
            const auto card = games::parseCardToken(piece);
            const bool red = card && (card->suit == 'H' || card->suit == 'D');
            static const std::map<char, std::string> suits = {
                {'C', "\u2663"}, {'D', "\u2666"}, {'H', "\u2665"}, {'S', "\u2660"}};
            const std::string face = card ? card->rank + suits.at(card->suit) : std::string();
            textBlock({face, {}}, r, {18, true}, {11}, red ? pal[C::redSuit] : pal[C::ink], pal[C::ink],
                      true);
            break;
        }
        case PieceShape::CardBack:
            cardBack(r);
            break;
        case PieceShape::PieceBack:
            for (int k = 0; k < 3; ++k)
                cardBack(wxRect(static_cast<int>(r.x - 3 * s * k), static_cast<int>(r.y - 3 * s * k), r.width,
                                r.height));
            break;
        case PieceShape::TextCard:
            cardBody(r);
            if (toned) {
                gc.Clip(r.x, r.y, r.width, 7 * s);
                fillRoundedRect(wxRect2DDouble(r.x, r.y, r.width, r.height), 8 * s,
                                toneSlot(C::toneAccentGood), wxColour(), 1);
                gc.ResetClip();
            }
            textBlock(lines, r, {pic.zone->layout.size == games::ZoneSize::small ? 11 : 14, true}, {11},
                      pal[C::ink], pal[C::inkSoft], true);
            break;
        case PieceShape::Die: {
            cardBody(r);
            const auto face = games::dieFace(piece);
            textBlock({face ? std::to_string(*face) : "", {}}, r, {22, true}, {11}, pal[C::ink], pal[C::ink],
                      true);
            break;
        }
        case PieceShape::Tile: {
            wxColour fill = toned ? toneSlot(C::toneFillGood) : pal[C::plateFill];
            wxColour border = pal[C::plateBorder];
            wxColour ink = toned ? toneSlot(C::toneTextGood) : pal[C::plateText];
            if (piece.reveal == "correct" || piece.reveal == "winner") {
                fill = pal[C::toneFillGood], border = pal[C::toneAccentGood], ink = pal[C::toneTextGood];
            } else if (piece.reveal == "wrong") {
                fill = pal[C::toneFillBad], border = pal[C::toneAccentBad], ink = pal[C::toneTextBad];
            }
            if (chosen)
                fill = pal[C::accentFill], border = pal[C::accent], ink = pal[C::accentText];
            else if (hovered)
                border = pal[C::accent];
            fillRoundedRect(wxRect2DDouble(r.x, r.y, r.width, r.height), 12 * s, fill, border, 2 * s);
            const bool shortFace = hasShortFace(piece);
            const int size = shortFace ? 22 : pic.zone->layout.size == games::ZoneSize::large ? 19 : 16;
            textBlock(lines, r, {size, true}, {13}, ink, (toned || chosen) ? ink : pal[C::mutedText], true);
            break;
        }
        case PieceShape::Chip: {
            fillRoundedRect(wxRect2DDouble(r.x, r.y + 1, r.width, r.height), 6 * s, wxColour(0, 0, 0, 77),
                            wxColour(), 1);
            fillRoundedRect(wxRect2DDouble(r.x, r.y, r.width, r.height), 6 * s, pal[C::chipFace],
                            pal.highContrast ? pal[C::chipText] : wxColour(), 2);
            const TableFontSpec font{22, true};
            gc.SetFont(tableFont(m, font), pal[C::chipText]);
            gc.DrawText(utf8(lines.first), r.x + (r.width - m.textWidth(lines.first, font)) / 2.0,
                        r.y + (r.height - m.textHeight(font)) / 2.0);
            break;
        }
        case PieceShape::Plate:
        case PieceShape::BoardPiece: {
            wxColour fill = pal[C::plateFill], border = pal[C::plateBorder], ink = pal[C::plateText];
            double width = 1;
            if (onTable) {
                fill = pal.highContrast ? *wxBLACK : wxColour(0, 0, 0, 71);
                border = pal.highContrast ? *wxWHITE : wxColour(255, 255, 255, 89);
                ink = caption;
                width = pal.highContrast ? 2 : 1;
            }
            if (toned)
                fill = toneSlot(C::toneFillGood), ink = toneSlot(C::toneTextGood);
            fillRoundedRect(wxRect2DDouble(r.x, r.y, r.width, r.height), 10 * s, fill, border, width);
            textBlock(lines, r, {14, true}, {13}, ink, ink, pic.zone->layout.arrange != games::Arrange::list);
            break;
        }
        }
    }

    void paintBoard(const wxColour& caption, const wxColour& chosenColour, const wxColour& focusColour) {
        const auto& zone = *pic.zone;
        const bool water = zone.strip.surface == 3;
        for (const auto& target : pic.laid->targets) {
            if (target.index >= zone.zone.pieces.size())
                continue;
            const auto& piece = zone.zone.pieces[target.index];
            const auto& r = target.rect;
            const bool even = ((r.x / std::max(1, r.width)) + (r.y / std::max(1, r.height))) % 2 == 0;
            const wxColour cell =
                water ? pal[even ? C::waterCellEven : C::waterCellOdd] : pal[even ? C::cellEven : C::cellOdd];
            const wxColour ink = pal[water ? C::waterCellText : C::cellText];
            fillRoundedRect(wxRect2DDouble(r.x, r.y, r.width, r.height), 2 * s, cell,
                            pal.highContrast ? ink : wxColour(), 1);
            textBlock(games::faceLines(piece), r, {12, true}, {11}, ink, ink, true);
            if (zone.choosing && !piece.selectable)
                fillRoundedRect(wxRect2DDouble(r.x, r.y, r.width, r.height), 2 * s, veilColour(pal),
                                wxColour(), 1);
            if (piece.isChosen(zone.chosen))
                strokeRing(r, -2 * s, 3 * s, 4 * s, chosenColour);
            if (pic.listFocused && pic.current == target.index)
                strokeRing(r, -1 * s, 3 * s, 4 * s, focusColour);
        }
        (void)caption;
    }

    void paintZone(const wxSize& client) {
        const auto& zone = *pic.zone;
        const wxColour caption = paintGround(client);
        const bool onTable = zone.strip.inStrip && (zone.strip.surface == 1 || zone.strip.surface == 3);
        const wxColour chosenColour = onTable ? wxColour(0xFF, 0xD5, 0x4A) : pal[C::accent];
        const wxColour focusColour = onTable ? *wxWHITE : pal[C::accent];
        const auto& cap = pic.laid->captionRect;
        const bool centredCaption = zone.strip.inStrip && zone.layout.arrange != games::Arrange::list;
        if (centredCaption)
            textCentred(zone.zone.label, {16, true}, caption, cap.x + cap.width / 2.0, cap.y);
        else
            text(zone.zone.label, {16, true}, caption, cap.x, cap.y);
        if (zone.zone.pieces.empty()) {
            const double y = cap.y + cap.height - 1 + 12 * s;
            const wxColour colour = zone.strip.inStrip ? caption : pal[C::mutedText];
            if (centredCaption)
                textCentred("Nothing here.", {13}, colour, client.x / 2.0, y);
            else
                text("Nothing here.", {13}, colour, cap.x, y);
            return;
        }
        if (zone.layout.arrange == games::Arrange::board) {
            paintBoard(caption, chosenColour, focusColour);
            return;
        }
        const bool slots =
            zone.layout.arrange == games::Arrange::spread || zone.layout.arrange == games::Arrange::pile;
        for (const auto& target : pic.laid->targets) {
            if (target.index >= zone.zone.pieces.size())
                continue;
            const auto& piece = zone.zone.pieces[target.index];
            const auto shape = pieceShape(piece, zone.layout);
            const bool chosen = piece.isChosen(zone.chosen);
            const bool hovered = pic.hover == target.index;
            const double lift = (slots && chosen) ? 10 * s : hovered ? 3 * s : 0;
            const wxRect r = pieceRect(shape, piece, target.rect, lift);
            paintShape(shape, piece, r, chosen, hovered, onTable, caption);
            if (zone.choosing && !piece.selectable)
                fillRoundedRect(wxRect2DDouble(r.x, r.y, r.width, r.height), 8 * s, veilColour(pal),
                                wxColour(), 1);
            if (chosen && shape != PieceShape::Tile)
                strokeRing(r, 2 * s, 3 * s, 8 * s, chosenColour);
            if ((piece.reveal == "correct" || piece.reveal == "winner") && shape != PieceShape::Tile)
                strokeRing(r, 2 * s, 3 * s, 8 * s, pal[C::toneAccentGood]);
            paintNotes(piece, target.rect, r, lift, onTable, caption);
            if (pic.listFocused && pic.current == target.index)
                strokeRing(r, 3 * s, 3 * s, 10 * s, focusColour);
        }
    }

    void paintNotes(const games::Piece& piece, const wxRect& t, const wxRect& r, double lift, bool onTable,
                    const wxColour& caption) {
        const auto& zone = *pic.zone;
        double noteY = r.y + r.height + lift + 5 * s;
        if (const auto note = pieceCaption(piece)) {
            const TableFontSpec font{12};
            const wxColour colour = zone.strip.surface == 1 && onTable   ? pal[C::feltNote]
                                    : zone.strip.surface == 3 && onTable ? pal[C::waterCaption]
                                    : zone.strip.inStrip                 ? caption
                                                                         : pal[C::mutedText];
            for (const auto& line : wrapText(m, *note, font, static_cast<int>(120 * s))) {
                textCentred(line, font, colour, t.x + t.width / 2.0, noteY);
                noteY += m.textHeight(font);
            }
            noteY += 5 * s;
        }
        for (int seat : piece.seats) {
            const auto found = zone.seatNames.find(seat);
            const std::string name = found == zone.seatNames.end() ? std::string() : found->second;
            const TableFontSpec font{12, true};
            const double tw = std::min(m.textWidth(name, font) + 26 * s, 120 * s);
            const double tx = t.x + (t.width - tw) / 2.0;
            fillRoundedRect(wxRect2DDouble(tx, noteY, tw, 18 * s), 9 * s, pal[C::plateFill], wxColour(), 1);
            gc.SetBrush(wxBrush(seatColour(seat)));
            gc.SetPen(*wxTRANSPARENT_PEN);
            gc.DrawEllipse(tx + 4 * s, noteY + 3 * s, 12 * s, 12 * s);
            text(name, font, pal[C::plateText], tx + 20 * s, noteY + (18 * s - m.textHeight(font)) / 2.0);
            noteY += 23 * s;
        }
    }
};

} // namespace

wxFont tableFont(const TableMeasure& measure, const TableFontSpec& spec) {
    wxFontInfo info(wxSize(0, measure.fromDip(spec.sizeDip)));
    info.Family(wxFONTFAMILY_DEFAULT).Weight(spec.bold ? 700 : 400);
    if (spec.serif)
        info.FaceName("Georgia");
    return wxFont(info);
}

TableMeasure dcMeasure(wxDC& dc, double scale) {
    TableMeasure m;
    m.fromDip = [scale](int dip) { return static_cast<int>(std::lround(dip * scale)); };
    m.toDip = [scale](int px) { return static_cast<int>(std::lround(px / scale)); };
    m.textWidth = [&dc, m](const std::string& text, const TableFontSpec& spec) {
        dc.SetFont(tableFont(m, spec));
        return dc.GetTextExtent(utf8(text)).x;
    };
    m.textHeight = [&dc, m](const TableFontSpec& spec) {
        dc.SetFont(tableFont(m, spec));
        return dc.GetTextExtent("Ag").y;
    };
    return m;
}

TableMeasure windowMeasure(wxWindow& window) {
    TableMeasure m;
    m.fromDip = [&window](int dip) { return window.FromDIP(dip); };
    m.toDip = [&window](int px) { return window.ToDIP(px); };
    m.textWidth = [&window, m](const std::string& text, const TableFontSpec& spec) {
        int w = 0, h = 0;
        const wxFont font = tableFont(m, spec);
        window.GetTextExtent(utf8(text), &w, &h, nullptr, nullptr, &font);
        return w;
    };
    m.textHeight = [&window, m](const TableFontSpec& spec) {
        int w = 0, h = 0;
        const wxFont font = tableFont(m, spec);
        window.GetTextExtent("Ag", &w, &h, nullptr, nullptr, &font);
        return h;
    };
    return m;
}

void paintTableCanvas(wxDC& dc, const wxSize& client, const TableMeasure& measure, double scale,
                      const TablePalette& palette, const CanvasPicture& picture) {
    dc.SetBackground(wxBrush(picture.background));
    dc.Clear();
    if (!picture.laid)
        return;
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (!gc)
        return;
    gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
    Painter painter{*gc, measure, scale, palette, picture};
    if (picture.kind == TableCanvasKind::Players || picture.kind == TableCanvasKind::Table)
        painter.paintStrip();
    else if (picture.kind == TableCanvasKind::Zone && picture.zone)
        painter.paintZone(client);
}

} // namespace sonvela::ui
