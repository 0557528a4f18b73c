/*
 * Keeps a feed's records in step with the pages that arrive, using the public id as the identity
 * of a voxlet. applyLoadedPage handles pages the feed asked for in sequence and takes over their
 * paging state; mergeNewest handles a re-read of the first page and leaves the paging alone unless
 * the list was empty. The caller owns the list and the paging state and redraws afterwards.
 */
#include "ui/feeds/feed_merge.h"

#include "text/time_text.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace sonvela::ui {

using sdk::models::Voxlet;

bool pagedByCursor(FeedKind kind) {
    return kind != FeedKind::Bookmarks;
}

std::size_t appendUnlisted(std::vector<Voxlet>& items, const std::vector<Voxlet>& batch) {
    std::unordered_set<std::string> seen;
    seen.reserve(items.size() + batch.size());
    for (const auto& item : items)
        seen.insert(item.public_id);
    std::size_t added = 0;
    for (const auto& voxlet : batch) {
        // The set starts with the listed ids and grows with the batch, so one insert catches both
        // a repeat of a listed voxlet and a repeat within the batch.
        if (!seen.insert(voxlet.public_id).second)
            continue;
        items.push_back(voxlet);
        ++added;
    }
    return added;
}

Voxlet* findListed(std::vector<Voxlet>& items, const std::string& publicId) {
    auto it =
        std::find_if(items.begin(), items.end(), [&](const Voxlet& v) { return v.public_id == publicId; });
    return it == items.end() ? nullptr : &*it;
}

std::size_t removeListed(std::vector<Voxlet>& items, const std::string& publicId) {
    return std::erase_if(items, [&](const Voxlet& v) { return v.public_id == publicId; });
}

FeedPaging pagingAfter(FeedKind kind, const FeedPage& page) {
    FeedPaging paging;
    paging.cursor = page.nextCursor;
    // An empty cursor string counts as no cursor, so for a cursor feed it ends the paging below
    // even when the page says more follow.
    if (paging.cursor && paging.cursor->empty())
        paging.cursor.reset();
    paging.hasMore =
        page.hasMore && !page.items.empty() && (!pagedByCursor(kind) || paging.cursor.has_value());
    return paging;
}

LoadOutcome applyLoadedPage(FeedKind kind, std::vector<Voxlet>& items, FeedPaging& paging,
                            const FeedPage& page, bool reset) {
    LoadOutcome outcome;
    if (reset)
        items.clear();
    outcome.added = appendUnlisted(items, page.items);
    // The paging moves on even when nothing was added, so a page made up of repeats does not get
    // requested again.
    paging = pagingAfter(kind, page);
    if (!reset)
        outcome.spoken = outcome.added == 0
                             ? std::string("No more voxlets")
                             : format::countNoun(static_cast<std::int64_t>(outcome.added), "more voxlet");
    return outcome;
}

NewestOutcome mergeNewest(FeedKind kind, std::vector<Voxlet>& items, FeedPaging& paging, const FeedPage& page,
                          const ListedUpdate& update) {
    NewestOutcome outcome;
    // Every voxlet is offered, also once a change was seen: each listed copy gets fresh.
    for (const auto& voxlet : page.items)
        if (update(voxlet))
            outcome.changed = true;

    auto isListed = [&](const Voxlet& v) { return findListed(items, v.public_id) != nullptr; };
    if ((kind == FeedKind::Popular || kind == FeedKind::Bookmarks) && !items.empty()) {
        // These orders are not by time: nothing is inserted, the member refreshes to see the new order.
        if (kind == FeedKind::Popular && !std::all_of(page.items.begin(), page.items.end(), isListed))
            outcome.notice = "Popular has changed. Press F5 to update it.";
        return outcome;
    }

    // Only what stands before the first listed voxlet is new at the front: with C, B listed, a
    // page of E, D, C puts in E, D and leaves C where it is.
    const auto firstListed = std::find_if(page.items.begin(), page.items.end(), isListed);
    if (firstListed == page.items.begin())
        return outcome;
    if (!items.empty() && firstListed == page.items.end()) {
        outcome.notice = "New voxlets. Press F5 to show them.";
        return outcome;
    }
    // A filled list keeps its paging, whose cursor continues after the oldest listed voxlet;
    // taking this page's cursor would send the feed back over rows it has.
    if (items.empty())
        paging = pagingAfter(kind, page);

    std::vector<Voxlet> fresh;
    std::unordered_set<std::string> seen;
    for (auto it = page.items.begin(); it != firstListed; ++it)
        if (seen.insert(it->public_id).second)
            fresh.push_back(*it);
    outcome.inserted = fresh.size();
    items.insert(items.begin(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    return outcome;
}

} // namespace sonvela::ui
