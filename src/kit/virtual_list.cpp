#include "kit/virtual_list.h"

#include "kit/passing_time.h"
#include "kit/row_plan.h"
#include "kit/text_helpers.h"

#include <wx/sizer.h>
#include <wx/window.h>

#include <algorithm>

namespace kit {

wxString singleColumnTitle(const VirtualListOptions& options) {
    return options.name.empty() ? wxString("Items") : options.name;
}

namespace {
// The list control on GTK is drawn by wx and has no accessible rows, so the default there is the
// native tree view.
int effectiveKind(int backend) {
    return backend == kListCtrlBackend ? kListCtrlBackend : kDataViewBackend;
}

// Lists longer than this are told anew at each refresh: following them row by row would read the
// text of every row at every change.
constexpr std::size_t kFollowedRows = 2000;
} // namespace

VirtualList::VirtualList(wxWindow* parent, ListSource& source, VirtualListOptions options)
    : m_parent(parent), m_source(source), m_options(std::move(options)) {
    rebuild();
    if (auto* images = m_source.images()) {
        m_imagesChanged = images->changed.connect([this] {
            if (m_impl)
                m_impl->refresh();
        });
    }
    m_timePassed = timePassed().connect([this] { rewordRows(); });
}

VirtualList::~VirtualList() {
    if (m_impl && m_impl->window())
        m_impl->window()->Destroy();
    m_imagesChanged.disconnect();
    m_timePassed.disconnect();
    m_impl.reset();
}

void VirtualList::rebuild() {
    const std::string key = m_key;
    wxWindow* old = m_impl ? m_impl->window() : nullptr;
    const bool hadFocus = old && wxWindow::FindFocus() == old;

    VirtualListEvents events;
    events.onSelect = [this](std::size_t row) {
        m_key = row < m_source.count() ? m_source.key(row) : std::string();
        if (onSelect)
            onSelect(row);
    };
    events.onActivate = [this](std::size_t row) {
        if (onActivate)
            onActivate(row);
    };
    events.onContextMenu = [this](std::optional<std::size_t> row) {
        if (onContextMenu)
            onContextMenu(row);
    };
    events.onKey = [this](wxKeyEvent& event) { return onKey ? onKey(event) : false; };

    auto fresh = effectiveKind(m_options.backend) == kListCtrlBackend
                     ? makeListCtrlImpl(m_parent, m_source, m_options, std::move(events))
                     : makeDataViewImpl(m_parent, m_source, m_options, std::move(events));
    fresh->setCount(m_source.count());
    // A list coming back into use (a page returned to) reads its ages for now before a reader reads
    // the row the focus lands on.
    fresh->window()->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        rewordRows();
    });
    m_shown = readRows();
    m_tracked = m_source.count() <= kFollowedRows;
    if (old) {
        fresh->window()->MoveAfterInTabOrder(old);
        if (auto* sizer = old->GetContainingSizer())
            sizer->Replace(old, fresh->window(), false);
    }
    auto previous = std::move(m_impl);
    m_impl = std::move(fresh);
    if (old) {
        old->Destroy();
        m_parent->Layout();
    }
    if (!selectKey(key) && m_source.count() > 0)
        select(0);
    if (hadFocus)
        focus();
    previous.reset();
}

std::vector<VirtualList::ShownRow> VirtualList::readRows() const {
    const auto count = m_source.count();
    std::vector<ShownRow> rows;
    if (count > kFollowedRows)
        return rows;
    const std::size_t columns = m_options.header ? std::max<std::size_t>(1, m_options.columns.size()) : 0;
    rows.reserve(count);
    for (std::size_t row = 0; row < count; ++row) {
        ShownRow shown{m_source.key(row), {}, shownRow(m_source.steadyText(row))};
        if (columns == 0) {
            shown.text = shownRow(m_source.text(row));
        } else {
            for (std::size_t column = 0; column < columns; ++column)
                shown.text += (column ? "\t" : "") + shownRow(m_source.cellText(row, column));
        }
        rows.push_back(std::move(shown));
    }
    return rows;
}

bool VirtualList::tellChanges(const std::vector<ShownRow>& now, std::optional<std::size_t> focused,
                              ListChange& change) {
    if (!m_tracked || m_shown.empty() || now.empty())
        return false;
    std::vector<std::string> before;
    std::vector<std::string> after;
    before.reserve(m_shown.size());
    after.reserve(now.size());
    for (const auto& row : m_shown)
        before.push_back(row.key);
    for (const auto& row : now)
        after.push_back(row.key);
    const auto plan = planRows(before, after, focused);
    if (!plan)
        return false;
    // The focused row's own text changed: the row is told anew, as a whole refresh does, which is
    // what makes a screen reader read it again (a reader says no changed text of the focused row).
    // Ages that only moved on are no news: the row is told in place below.
    for (const auto& [from, to] : plan->kept)
        if (focused && from == *focused && m_shown[from].steady != now[to].steady)
            return false;
    std::size_t count = m_shown.size();
    for (const auto row : plan->removed) {
        change.removed.push_back(m_shown[row].text);
        m_impl->rowRemoved(row, --count);
    }
    for (const auto row : plan->inserted) {
        m_impl->rowInserted(row, ++count);
        change.added.push_back(row);
    }
    for (const auto& [from, to] : plan->kept)
        if (m_shown[from].text != now[to].text)
            m_impl->rowChanged(to);
    return true;
}

ListChange VirtualList::refresh(bool keepSelection) {
    const std::string key = m_key;
    // The control's own row, not checked against the new count: a selected last row that was
    // removed then moves to the new last row.
    const auto previous = m_impl->selection();
    auto now = readRows();
    ListChange change;
    if (!keepSelection || !tellChanges(now, previous, change)) {
        change = ListChange{.whole = true};
        m_impl->setCount(m_source.count());
    }
    m_shown = std::move(now);
    m_tracked = m_source.count() <= kFollowedRows;
    if (keepSelection) {
        // A row still where the control's cursor is needs no new cursor: placing it again would make a
        // screen reader read the row again.
        const auto placeOn = [this](std::size_t row) {
            if (m_impl->selection() != row)
                return select(row);
            m_key = m_source.key(row);
            return true;
        };
        if (!key.empty()) {
            const auto count = m_source.count();
            for (std::size_t row = 0; row < count; ++row)
                if (m_source.key(row) == key && placeOn(row))
                    return change;
        }
        const auto count = m_source.count();
        if (previous && count > 0)
            placeOn(std::min(count - 1, *previous));
    }
    m_key = selectedKey();
    return change;
}

void VirtualList::rowsChanged(const std::vector<std::size_t>& rows) {
    const auto count = m_source.count();
    for (const auto row : rows)
        if (row < count)
            m_impl->rowChanged(row);
    m_shown = readRows();
}

void VirtualList::rewordRows() {
    if (!m_impl)
        return;
    if (!m_tracked) {
        // Too long to compare row by row: the rows on screen are drawn again and the focused one told.
        if (const auto row = selection())
            m_impl->rowChanged(*row);
        m_impl->refresh();
        return;
    }
    auto now = readRows();
    if (now.size() != m_shown.size())
        return;
    for (std::size_t row = 0; row < now.size(); ++row)
        if (now[row].key != m_shown[row].key)
            return;
    for (std::size_t row = 0; row < now.size(); ++row)
        if (now[row].text != m_shown[row].text)
            m_impl->rowChanged(row);
    m_shown = std::move(now);
}

void VirtualList::rowsAppended() {
    m_impl->rowsAppended(m_source.count());
    m_shown = readRows();
    m_tracked = m_source.count() <= kFollowedRows;
}

bool VirtualList::select(std::size_t row) {
    if (row >= m_source.count())
        return false;
    m_impl->select(row);
    m_key = m_source.key(row);
    return true;
}

bool VirtualList::selectKey(const std::string& key) {
    if (key.empty())
        return false;
    const auto count = m_source.count();
    for (std::size_t row = 0; row < count; ++row) {
        if (m_source.key(row) == key)
            return select(row);
    }
    return false;
}

std::optional<std::size_t> VirtualList::selection() const {
    auto row = m_impl->selection();
    if (row && *row >= m_source.count())
        return std::nullopt;
    return row;
}

std::string VirtualList::selectedKey() const {
    const auto row = selection();
    return row ? m_source.key(*row) : std::string();
}

void VirtualList::focus() {
    m_impl->window()->SetFocus();
}

wxWindow* VirtualList::window() const {
    return m_impl->window();
}

int VirtualList::kind() const {
    return m_impl->kind();
}

void VirtualList::setBackend(int backend) {
    if (backend == m_options.backend)
        return;
    const bool sameKind = effectiveKind(backend) == effectiveKind(m_options.backend);
    m_options.backend = backend;
    if (!sameKind)
        rebuild();
}

void VirtualList::setHeader(bool header) {
    if (header == m_options.header)
        return;
    m_options.header = header;
    rebuild();
}

} // namespace kit
