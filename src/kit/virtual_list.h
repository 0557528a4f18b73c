#pragma once
// A list of rows described by a ListSource, shown in one native control that screen readers read row
// by row. The selected row is remembered by key, so it survives reloads, paging and re-sorting.

#include "kit/list_source.h"

namespace kit {

/// What a refresh changed, for a screen that says what came and went in a list.
struct ListChange {
    /// The places of the rows that came, in the source as it is now.
    std::vector<std::size_t> added{};
    /// The texts of the rows that went.
    std::vector<wxString> removed{};
    /// The control was told the rows anew, as a whole: nothing above is known.
    bool whole = false;
};

class VirtualList {
public:
    VirtualList(wxWindow* parent, ListSource& source, VirtualListOptions options);
    ~VirtualList();
    VirtualList(const VirtualList&) = delete;
    VirtualList& operator=(const VirtualList&) = delete;

    /// The source's rows changed; keepSelection reselects the remembered row (or its old place).
    /// With keepSelection the control is told only of the rows that came, went or changed their text
    /// (by key), so the focused row, while its text stays, is left as it was and a screen reader is not
    /// made to read it again; a focused row whose own text changed, and content replaced as a whole
    /// (without keepSelection), make every row anew, which a reader then reads. A focused row whose
    /// ages alone moved on (its steadyText stays) is told in place, as rewordRows does.
    ListChange refresh(bool keepSelection);
    /// Only these rows' texts changed (same count, same keys): the list tells the control about
    /// them alone, so a screen reader is not made to read an unchanged focused row again.
    void rowsChanged(const std::vector<std::size_t>& rows);
    /// Rows were added after the last one and the earlier rows are as they were (a chat line, a new
    /// source): the control is told of the new rows alone, so the focused row keeps its place and a
    /// screen reader does not read it again. The selection stays.
    void rowsAppended();
    /// Tells the control of the rows whose text now reads otherwise while their keys stay (an age
    /// worded again as time goes by), the focused row too, in place: a screen reader finds the new
    /// words when it reads the row again and is not made to read anything now. Nothing happens while
    /// the source's keys differ from what the control was told: the view's own refresh follows.
    /// The list does this by itself at each tick of kit::timePassed and as it takes the focus.
    void rewordRows();
    bool select(std::size_t row);
    bool selectKey(const std::string& key);
    std::optional<std::size_t> selection() const;
    std::string selectedKey() const;
    void focus();
    /// The backend window: what a view returns from focusTarget and what layouts place.
    wxWindow* window() const;
    int kind() const;
    void setBackend(int backend);
    void setHeader(bool header);

    std::function<void(std::size_t row)> onSelect;
    std::function<void(std::size_t row)> onActivate;
    std::function<void(std::optional<std::size_t> row)> onContextMenu;
    std::function<bool(wxKeyEvent&)> onKey;

private:
    /// A row as the control was last told of it.
    struct ShownRow {
        std::string key;
        wxString text;
        wxString steady; ///< the source's steadyText
    };
    void rebuild();
    /// The source's rows as they are now, or empty (and untracked) for a list too long to follow.
    std::vector<ShownRow> readRows() const;
    /// Tells the control of the change from m_shown to `now` row by row; false when it cannot.
    bool tellChanges(const std::vector<ShownRow>& now, std::optional<std::size_t> focused,
                     ListChange& change);

    wxWindow* m_parent;
    ListSource& m_source;
    VirtualListOptions m_options;
    std::unique_ptr<VirtualListImpl> m_impl;
    std::string m_key;
    std::vector<ShownRow> m_shown;
    /// False while the list is longer than the kit follows row by row (m_shown is then empty).
    bool m_tracked = false;
    sonvela::Connection m_imagesChanged;
    sonvela::Connection m_timePassed;
};

} // namespace kit
