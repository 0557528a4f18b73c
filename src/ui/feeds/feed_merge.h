#pragma once
// The rules that keep a feed's list of voxlets: pages appended without repeats, the newest page
// merged at the front, removals. Pure functions over the listed records, so they run without a display.

#include "sdk/models/voxlet.h"
#include "ui/feeds/feed_kind.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui {

/// One page of any feed, whatever its paging scheme.
struct FeedPage {
    std::vector<sdk::models::Voxlet> items;
    bool hasMore = false;
    std::optional<std::string> nextCursor; ///< always empty for offset-paged feeds
};

/// Where paging stands: the cursor of the next page and whether one is offered.
struct FeedPaging {
    std::optional<std::string> cursor;
    bool hasMore = false;
};

/// True for the kinds paged by cursor; Bookmarks is paged by offset.
bool pagedByCursor(FeedKind kind);

/// Adds the voxlets of `batch` that are not listed yet, once each, in batch order, at the end.
/// Returns how many were added.
std::size_t appendUnlisted(std::vector<sdk::models::Voxlet>& items,
                           const std::vector<sdk::models::Voxlet>& batch);

/// The first listed voxlet with that public id, or null; valid until `items` changes.
sdk::models::Voxlet* findListed(std::vector<sdk::models::Voxlet>& items, const std::string& publicId);

/// Erases every voxlet with that public id; returns how many went.
std::size_t removeListed(std::vector<sdk::models::Voxlet>& items, const std::string& publicId);

/// The paging state a page leaves. A page that says more follow but is empty, or (paged by cursor)
/// gives no cursor, ends the paging: asking again would fetch the first page over and over.
FeedPaging pagingAfter(FeedKind kind, const FeedPage& page);

/// What applying the reply of a page load did.
struct LoadOutcome {
    std::size_t added = 0;
    /// Said after a further page: "No more voxlets" or "3 more voxlets"; empty after a first page.
    std::string spoken;
};

/// Applies a loaded page: a first page (reset) replaces the list, a further page appends to it.
LoadOutcome applyLoadedPage(FeedKind kind, std::vector<sdk::models::Voxlet>& items, FeedPaging& paging,
                            const FeedPage& page, bool reset);

/// Replaces the listed copy of a voxlet with a fresher one; true when its row text changed.
using ListedUpdate = std::function<bool(const sdk::models::Voxlet&)>;

/// What merging the newest page did.
struct NewestOutcome {
    bool changed = false;     ///< a listed row's text changed
    std::size_t inserted = 0; ///< voxlets put at the front
    std::string notice;       ///< a sentence for the status line, or empty
};

/// Merges a re-read first page: listed voxlets are refreshed through `update`, the new ones ahead of
/// the first listed voxlet go to the front. Popular and Bookmarks only refresh; a page that shares
/// nothing with a non-empty list inserts nothing (a gap may lie between) and gives a notice instead.
NewestOutcome mergeNewest(FeedKind kind, std::vector<sdk::models::Voxlet>& items, FeedPaging& paging,
                          const FeedPage& page, const ListedUpdate& update);

} // namespace sonvela::ui
