#pragma once
// The list of a people page (followers, following, follow requests): the next page as the
// selection nears the end, Enter opens the person, the context menu shows the page's actions and
// the refresh key reloads from the start.

#include "kit/keys.h"
#include "kit/virtual_list.h"
#include "ui/follow/people_paging.h"
#include "ui/navigation.h"

#include <functional>

namespace sonvela::ui {

template <class Source>
void wirePeopleList(kit::VirtualList& list, app::AppContext& context, const Source& source,
                    const PeoplePaging& paging, std::function<void(bool fresh)> load,
                    std::function<void()> showActions) {
    list.onSelect = [&source, &paging, load](std::size_t row) {
        if (wantsNextPage(row, source.count(), paging))
            load(false);
    };
    list.onActivate = [&context, &source](std::size_t row) {
        if (row < source.count())
            openProfile(context, source.entries[row].id);
    };
    list.onContextMenu = [showActions = std::move(showActions)](std::optional<std::size_t>) {
        showActions();
    };
    list.onKey = [load = std::move(load)](wxKeyEvent& event) {
        if (!kit::isRefreshKey(event))
            return false;
        load(true);
        return true;
    };
}

} // namespace sonvela::ui
