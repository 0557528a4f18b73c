/*
 * Content handed to the setters is laid out at once into m_laid, and painting, hover and presses
 * all read that one result, so a press lands on what was drawn. Anything that can move a rectangle
 * goes through relayout, while changes of focus, span, hover or colours just repaint. Mouse
 * handlers turn a point into a target index and pass it to the owner's callbacks.
 */
#include "ui/games/table_canvas.h"

#include "ui/games/table_canvas_paint.h"
#include "ui/games/table_canvas_palette.h"

#include <wx/dcbuffer.h>
#include <wx/scrolwin.h>

#include <algorithm>

namespace sonvela::ui {

TableCanvas::TableCanvas(wxWindow* parent, Kind kind)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE,
               "panel"),
      m_kind(kind) {
    // wxAutoBufferedPaintDC needs this style. It also stops the background being erased first, so
    // painting has to cover the whole client area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &TableCanvas::onPaint, this);
    Bind(wxEVT_SIZE, &TableCanvas::onSize, this);
    Bind(wxEVT_MOTION, &TableCanvas::onMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &TableCanvas::onLeave, this);
    Bind(wxEVT_LEFT_DOWN, &TableCanvas::onLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, &TableCanvas::onRightDown, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &TableCanvas::onSysColour, this);
}

TableCanvas::~TableCanvas() = default;

void TableCanvas::setZone(ZoneScene scene) {
    m_zone = std::move(scene);
    m_laidWidth = -1;
    relayout();
}

void TableCanvas::setSeats(std::vector<games::Seat> seats) {
    m_seats = std::move(seats);
    m_laidWidth = -1;
    relayout();
}

void TableCanvas::setItems(std::vector<games::InfoItem> items) {
    m_items = std::move(items);
    m_laidWidth = -1;
    relayout();
}

void TableCanvas::setCurrent(std::optional<size_t> current, bool listFocused) {
    if (current == m_current && listFocused == m_listFocused)
        return;
    m_current = current;
    m_listFocused = listFocused;
    Refresh();
}

void TableCanvas::setTableSpan(const wxRect& span) {
    // Layout does not read the span, so a repaint is enough. It is stored inside m_zone, which
    // means the next setZone replaces it with the span of its own scene.
    if (span == m_zone.strip.span)
        return;
    m_zone.strip.span = span;
    Refresh();
}

void TableCanvas::setRoom(int room) {
    room = std::max(room, 0);
    if (room == m_room)
        return;
    m_room = room;
    // The room is kept even when the present zone ignores it, because a later setZone lays out
    // with it.
    if (fitsToRoom())
        relayout();
}

bool TableCanvas::fitsToRoom() const {
    return m_kind == Kind::Zone && ui::fitsToRoom(m_zone);
}

wxSize TableCanvas::DoGetBestClientSize() const {
    return wxSize(FromDIP(200), m_bestHeight);
}

// Layout, painting and hit rectangles all take their scale from this window, so they agree.
void TableCanvas::relayout() {
    const int client = GetClientSize().x;
    m_laid = layoutCanvas(windowMeasure(*this), m_kind, client, m_zone, m_seats.size(), m_items, m_room);
    // This keeps the real client width, not the raised minimum used inside layoutCanvas, so that
    // onSize can compare like with like.
    m_laidWidth = client;
    if (m_laid.height != m_bestHeight) {
        m_bestHeight = m_laid.height;
        SetMinSize(wxSize(-1, m_bestHeight));
        InvalidateBestSize();
        // relayout can run from onSize while the parent is still placing its children, so the
        // parent is told after the current event instead of being laid out again from within.
        CallAfter([this] {
            if (onHeightChanged)
                onHeightChanged();
            else if (auto* parent = GetParent())
                parent->Layout();
        });
    }
    Refresh();
}

void TableCanvas::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    CanvasPicture picture;
    picture.kind = m_kind;
    picture.laid = &m_laid;
    picture.zone = &m_zone;
    picture.seats = &m_seats;
    picture.items = &m_items;
    picture.current = m_current;
    picture.listFocused = m_listFocused;
    picture.hover = m_hover;
    if (auto* parent = GetParent()) {
        picture.background = parent->GetBackgroundColour();
        picture.foreground = parent->GetForegroundColour();
        // In the parent's unscrolled contents, where the table's span is kept.
        picture.position = GetPosition();
        // Example: in a parent scrolled down by 300 pixels, a canvas reported at y = -100 is
        // really at 200 in the contents.
        if (const auto* scrolled = dynamic_cast<const wxScrollHelper*>(parent))
            picture.position = scrolled->CalcUnscrolledPosition(picture.position);
    }
    paintTableCanvas(dc, GetClientSize(), windowMeasure(*this), tablePalette(), picture);
}

void TableCanvas::onSize(wxSizeEvent& event) {
    event.Skip();
    // A height change alone moves no rectangle. Skipping it also ends the cycle in which a new
    // best height makes the parent resize this canvas.
    if (GetClientSize().x != m_laidWidth)
        relayout();
}

std::optional<size_t> TableCanvas::hitAt(const wxPoint& point) const {
    return hitTest(m_laid.targets, point);
}

void TableCanvas::onMotion(wxMouseEvent& event) {
    auto hit = hitAt(event.GetPosition());
    // This filter applies to the hover mark and cursor only; presses report whichever target they
    // hit, selectable or not.
    if (hit && !isActiveTarget(m_kind, m_zone, *hit))
        hit.reset();
    SetCursor(hit ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    if (hit != m_hover) {
        m_hover = hit;
        Refresh();
    }
}

void TableCanvas::onLeave(wxMouseEvent&) {
    if (m_hover) {
        m_hover.reset();
        Refresh();
    }
}

void TableCanvas::onLeftDown(wxMouseEvent& event) {
    if (const auto hit = hitAt(event.GetPosition()); hit && onActivate)
        onActivate(*hit);
}

void TableCanvas::onRightDown(wxMouseEvent& event) {
    if (const auto hit = hitAt(event.GetPosition()); hit && onMenu)
        onMenu(*hit);
}

void TableCanvas::onSysColour(wxSysColourChangedEvent& event) {
    event.Skip();
    // onPaint fetches the palette through the same call, so it has to be replaced before the
    // repaint.
    tablePalette() = TablePalette::make();
    Refresh();
}

} // namespace sonvela::ui
