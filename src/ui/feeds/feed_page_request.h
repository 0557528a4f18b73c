#pragma once
// One request for a page of any feed, whatever its endpoint, paging scheme and reply model, handed
// back as the common FeedPage.

#include "core/cancel_token.h"
#include "core/result.h"
#include "sdk/request.h"
#include "ui/feeds/feed_kind.h"
#include "ui/feeds/feed_merge.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sonvela::api {
class ApiClient;
}

namespace sonvela::ui {

/// Voxlets asked for per page.
inline constexpr std::int64_t kFeedPageSize = 25;

/// The request of one page: `id` counts for User (profile id) and Bubble (bubble public id), the
/// cursor for the cursor feeds, the offset for Bookmarks. Empty for a kind outside the enum.
std::optional<sdk::Request> feedPageRequest(FeedKind kind, const std::string& id,
                                            const std::optional<std::string>& cursor, std::int64_t offset);

/// Sends the page request; `done` runs once on the UI thread unless the token is cancelled first.
/// A kind outside the enum sends nothing and never calls back.
void requestPage(api::ApiClient& api, FeedKind kind, const std::string& id,
                 const std::optional<std::string>& cursor, std::int64_t offset, const CancelToken& token,
                 std::function<void(Result<FeedPage>)> done);

} // namespace sonvela::ui
