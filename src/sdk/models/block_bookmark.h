#pragma once
// Blocking members and bookmarking voxlets.

#include "sdk/envelope.h"
#include "sdk/models/profile.h"
#include "sdk/models/voxlet.h"

#include <nlohmann/json_fwd.hpp>

namespace sonvela::sdk::models {

// Pages in the shared page shapes.
using BlockedUsersList = sdk::OffsetPage<Profile>;
/// The answer to bookmarking or removing a bookmark.
struct BookmarkAction {
    bool is_bookmarked = false;
    bool is_saved = false;
    bool ok = false;
    bool operator==(const BookmarkAction&) const = default;
};
void from_json(const nlohmann::json& j, BookmarkAction& v);
void to_json(nlohmann::json& j, const BookmarkAction& v);

using BookmarkedVoxletsList = sdk::OffsetPage<Voxlet>;

// Responses: the envelope {"data", "success"} around their payload.
using BlockActionResponse = sdk::Envelope<ActionResult>;
using BlockedUsersListResponse = sdk::Envelope<BlockedUsersList>;
using BookmarkActionResponse = sdk::Envelope<BookmarkAction>;
using BookmarkedVoxletsListResponse = sdk::Envelope<BookmarkedVoxletsList>;

} // namespace sonvela::sdk::models
