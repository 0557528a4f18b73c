#pragma once
// The list interfaces every screen meets: a ListSource describes rows on demand, ListImages gives them
// pictures, and a VirtualListImpl is one on-screen control that shows them.

#include "core/signal.h"

#include <wx/string.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxImageList;
class wxKeyEvent;
class wxWindow;

namespace kit {

/// Rows of a list, read on demand from the view's own model; owned by the view, outlives the list.
class ListSource {
public:
    virtual ~ListSource() = default;
    virtual std::size_t count() const = 0;
    /// Stable identity of the row, used to find it again after a refresh.
    virtual std::string key(std::size_t row) const = 0;
    /// The row's one-line label; also the row's accessible name.
    virtual wxString text(std::size_t row) const = 0;
    /// Text of one column, for lists with a header.
    virtual wxString cellText(std::size_t row, std::size_t column) const = 0;
    /// For a row whose text says how long ago something was: its text with the ages worded against
    /// one fixed moment (kSteadyMoment) and the stored moments they come from, so it changes when the
    /// row does, not as time goes by, and the list tells a focused row that changed from one whose
    /// ages only moved on.
    virtual wxString steadyText(std::size_t row) const { return text(row); }
    /// Picture provider; null for none.
    virtual class ListImages* images() const { return nullptr; }
    /// Index of the row's picture in images()->imageList(); -1 for none.
    virtual int imageIndex(std::size_t /*row*/) const { return -1; }
};

/// The moment steadyText words its ages against.
inline constexpr std::chrono::system_clock::time_point kSteadyMoment{};

/// A picture provider shared by many lists.
class ListImages {
public:
    virtual ~ListImages() = default;
    virtual wxImageList* imageList() = 0;
    /// Scale factor given to bitmaps taken from the image list.
    virtual double scaleFactor() const { return 1.0; }
    /// Emitted on the UI thread when pictures were added or changed.
    sonvela::Signal<> changed;
};

/// One column of a list with a header.
struct ListColumn {
    wxString title{};
    int width = -1; ///< DIP; -1 keeps the automatic width
};

/// Backend numbers of VirtualListOptions::backend.
inline constexpr int kDefaultBackend = 0;
inline constexpr int kListCtrlBackend = 1;
inline constexpr int kDataViewBackend = 2;

struct VirtualListOptions {
    std::vector<ListColumn> columns{};
    bool header = false;
    /// 0 the platform's default (the data view on GTK, whose rows are accessible), 1 list control,
    /// anything else data view.
    int backend = kDefaultBackend;
    /// The list's accessible name and the title of its single column ("Items" when empty).
    wxString name{};
};

/// The callbacks a backend raises.
struct VirtualListEvents {
    std::function<void(std::size_t row)> onSelect{};
    std::function<void(std::size_t row)> onActivate{};
    std::function<void(std::optional<std::size_t> row)> onContextMenu{};
    std::function<bool(wxKeyEvent&)> onKey;
};

/// One on-screen list control. Does not destroy its window; the list does.
class VirtualListImpl {
public:
    virtual ~VirtualListImpl() = default;
    virtual wxWindow* window() const = 0;
    /// 1 list control, 2 data view.
    virtual int kind() const = 0;
    virtual void setCount(std::size_t n) = 0;
    virtual std::optional<std::size_t> selection() const = 0;
    /// Selects, focuses and shows the row without raising onSelect.
    virtual void select(std::size_t row) = 0;
    /// Repaints the visible rows.
    virtual void refresh() = 0;
    /// One row's text changed; the others, the count and the selection stay.
    virtual void rowChanged(std::size_t) { refresh(); }
    /// The source now has `n` rows: the earlier ones, unchanged, and new ones after them.
    virtual void rowsAppended(std::size_t n) { setCount(n); }
    /// A row came in at `row`; the source now has `n` rows. The other rows stay as they were.
    virtual void rowInserted(std::size_t /*row*/, std::size_t n) { setCount(n); }
    /// The row at `row` went; the source now has `n` rows. The other rows stay as they were.
    virtual void rowRemoved(std::size_t /*row*/, std::size_t n) { setCount(n); }
};

/// The column title of a single-column list.
wxString singleColumnTitle(const VirtualListOptions& options);

std::unique_ptr<VirtualListImpl> makeListCtrlImpl(wxWindow* parent, ListSource& source,
                                                  const VirtualListOptions& options,
                                                  VirtualListEvents events);
std::unique_ptr<VirtualListImpl> makeDataViewImpl(wxWindow* parent, ListSource& source,
                                                  const VirtualListOptions& options,
                                                  VirtualListEvents events);

} // namespace kit
