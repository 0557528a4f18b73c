#include "kit/virtual_list.h"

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
}

VirtualList::~VirtualList() {
    if (m_impl && m_impl->window())
        m_impl->window()->Destroy();
    m_imagesChanged.disconnect();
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

void VirtualList::refresh(bool keepSelection) {
    const std::string key = m_key;
    // The control's own row, not checked against the new count: a selected last row that was
    // removed then moves to the new last row.
    const auto previous = m_impl->selection();
    m_impl->setCount(m_source.count());
    if (keepSelection) {
        if (!key.empty() && selectKey(key))
            return;
        const auto count = m_source.count();
        if (previous && count > 0)
            select(std::min(count - 1, *previous));
    }
    m_key = selectedKey();
}

void VirtualList::rowsChanged(const std::vector<std::size_t>& rows) {
    const auto count = m_source.count();
    for (const auto row : rows)
        if (row < count)
            m_impl->rowChanged(row);
}

void VirtualList::rowsAppended() {
    m_impl->rowsAppended(m_source.count());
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
