// The list-control backend: a virtual report list that asks for the visible rows only.

#include "a11y/accessible_object.h"
#include "kit/held_keys.h"
#include "kit/keys.h"
#include "kit/list_source.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"

#include <wx/listctrl.h>
#include <wx/weakref.h>

namespace kit {

namespace {

class VirtualReportCtrl final : public wxListCtrl {
public:
    VirtualReportCtrl(wxWindow* parent, long style, ListSource& source, bool header)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator,
                     "listCtrl"),
          m_source(&source), m_header(header) {}

    wxString OnGetItemText(long item, long column) const override {
        if (item < 0 || static_cast<std::size_t>(item) >= m_source->count())
            return wxString();
        return shownRow(m_header ? m_source->cellText(item, column) : m_source->text(item));
    }

    int OnGetItemImage(long item) const override {
        if (item < 0 || static_cast<std::size_t>(item) >= m_source->count())
            return -1;
        return m_source->imageIndex(item);
    }

    /// Set while a menu opened from the keyboard is being made: it shows at the selected row.
    bool menuFromKeys = false;

protected:
    // Menus a screen opens without a place come to the pointer; one opened from the keys belongs at the
    // row it is about, where the eye and a magnifier already are.
    bool DoPopupMenu(wxMenu* menu, int x, int y) override {
        if (menuFromKeys && x == -1 && y == -1) {
            const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
            wxRect rect;
            if (row >= 0 && GetItemRect(row, rect)) {
                x = rect.GetLeft() + FromDIP(16);
                y = rect.GetBottom();
            } else {
                x = y = 0;
            }
        }
        return wxListCtrl::DoPopupMenu(menu, x, y);
    }

private:
    ListSource* m_source;
    bool m_header;
};

class ListCtrlImpl final : public VirtualListImpl {
public:
    ListCtrlImpl(wxWindow* parent, ListSource& source, const VirtualListOptions& options,
                 VirtualListEvents events)
        : m_events(std::move(events)) {
        long style = wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL;
        if (!options.header)
            style |= wxLC_NO_HEADER;
        m_control = new VirtualReportCtrl(parent, style, source, options.header);
        if (!options.name.empty())
            sonvela::a11y::setAccessibleName(m_control, options.name.utf8_string());
        if (auto* images = source.images())
            m_control->SetImageList(images->imageList(), wxIMAGE_LIST_SMALL);
        if (!options.header || options.columns.empty()) {
            m_control->AppendColumn(singleColumnTitle(options), wxLIST_FORMAT_LEFT, -1);
            m_control->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
                m_control->SetColumnWidth(0, m_control->GetClientSize().GetWidth());
                event.Skip();
            });
        } else {
            for (const auto& column : options.columns) {
                m_control->AppendColumn(column.title, wxLIST_FORMAT_LEFT,
                                        column.width < 0 ? -1 : m_control->FromDIP(column.width));
            }
        }
        bind();
    }

    wxWindow* window() const override { return m_control; }
    int kind() const override { return kListCtrlBackend; }
    void setCount(std::size_t n) override {
        m_control->SetItemCount(static_cast<long>(n));
        m_control->Refresh();
    }
    std::optional<std::size_t> selection() const override {
        const long item = m_control->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (item < 0)
            return std::nullopt;
        return static_cast<std::size_t>(item);
    }
    void select(std::size_t row) override {
        m_muted = true;
        const long target = static_cast<long>(row);
        const long old = m_control->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (old != -1 && old != target)
            m_control->SetItemState(old, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        const long both = wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED;
        m_control->SetItemState(target, both, both);
        m_control->EnsureVisible(target);
        m_muted = false;
    }
    void refresh() override { m_control->Refresh(); }
    void rowChanged(std::size_t row) override { m_control->RefreshItem(static_cast<long>(row)); }

private:
    void bind() {
        followHeldKeys();
        m_control->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
            if (!m_muted && m_events.onSelect)
                m_events.onSelect(static_cast<std::size_t>(event.GetIndex()));
        });
        m_control->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
            if (m_events.onActivate)
                m_events.onActivate(static_cast<std::size_t>(event.GetIndex()));
        });
        m_control->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& event) {
            if (m_events.onContextMenu)
                openMenu(event.GetPosition() == wxDefaultPosition);
        });
        m_control->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
            // A held Enter acts once: its repeats, also those of an Enter that began in a window the
            // press closed, open no row.
            if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
                isHeldKeyRepeat(event))
                return;
            // The generic list raises no context-menu event for these keys on GTK.
            if (isContextMenuKey(event) && m_events.onContextMenu) {
                openMenu(true);
                return;
            }
            // The generic list moves its cursor on Ctrl+Shift+Up and Down, which are window shortcuts.
            if (event.ControlDown() && runMenuShortcut(m_control, event))
                return;
            if (!m_events.onKey || !m_events.onKey(event))
                event.Skip();
        });
    }

    void openMenu(bool fromKeys) {
        // The menu's choice may close the page and this list with it.
        wxWeakRef<VirtualReportCtrl> control(m_control);
        control->menuFromKeys = fromKeys;
        m_events.onContextMenu(selection());
        if (control)
            control->menuFromKeys = false;
    }

    VirtualReportCtrl* m_control = nullptr;
    VirtualListEvents m_events;
    bool m_muted = false;
};

} // namespace

std::unique_ptr<VirtualListImpl> makeListCtrlImpl(wxWindow* parent, ListSource& source,
                                                  const VirtualListOptions& options,
                                                  VirtualListEvents events) {
    return std::make_unique<ListCtrlImpl>(parent, source, options, std::move(events));
}

} // namespace kit
