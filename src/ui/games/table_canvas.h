#pragma once
// The drawn picture of a game table laid over the accessible list that shows the same content.
// It never takes the focus: it draws, marks what the mouse is over and hands presses back to the
// view by index, so the list stays the one place the keyboard works.

#include "ui/games/table_canvas_layout.h"

#include <wx/window.h>

#include <functional>
#include <optional>
#include <vector>

namespace sonvela::ui {

class TableCanvas : public wxWindow {
public:
    using Kind = TableCanvasKind;

    TableCanvas(wxWindow* parent, Kind kind);
    ~TableCanvas() override;

    void setZone(ZoneScene scene);
    void setSeats(std::vector<games::Seat> seats);
    void setItems(std::vector<games::InfoItem> items);
    /// Repaints only when the list's current row or focus changed.
    void setCurrent(std::optional<size_t> current, bool listFocused);
    void setTableSpan(const wxRect& span);
    /// The height (pixels, 0 for no limit) the window can give this zone; lays out again when it changed.
    void setRoom(int room);
    /// Whether the zone's height follows its room.
    bool fitsToRoom() const;

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    /// The columns of a zone drawn as tiles, as laid out now; 0 for any other drawing.
    std::size_t tileColumns() const { return m_kind == Kind::Zone ? ui::tileColumns(m_zone, m_laid) : 0; }
    /// The last layout (tests and the view read it).
    const CanvasLayout& laidOut() const { return m_laid; }
    int bestHeight() const { return m_bestHeight; }
    std::optional<size_t> hovered() const { return m_hover; }

    std::function<void(size_t index)> onActivate;
    std::function<void(size_t index)> onMenu;
    std::function<void()> onHeightChanged;

protected:
    wxSize DoGetBestClientSize() const override;

private:
    void relayout();
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onRightDown(wxMouseEvent& event);
    void onSysColour(wxSysColourChangedEvent& event);
    std::optional<size_t> hitAt(const wxPoint& point) const;

    Kind m_kind;
    ZoneScene m_zone;
    std::vector<games::Seat> m_seats;
    std::vector<games::InfoItem> m_items;
    CanvasLayout m_laid;
    int m_bestHeight = 40;
    int m_laidWidth = -1;
    int m_room = 0;
    std::optional<size_t> m_current;
    bool m_listFocused = false;
    std::optional<size_t> m_hover;
};

} // namespace sonvela::ui
