/*
 * Turns a feed kind into a request, sends it and hands every reply back as a FeedPage.
 * feedPageRequest picks the endpoint, requestPage picks the matching reply model, and send
 * converts the reply through fromCursorPage or fromOffsetPage. An error goes to the same callback
 * as a page does.
 */
#include "ui/feeds/feed_page_request.h"

#include "api/api_client.h"
#include "sdk/models/block_bookmark.h"
#include "sdk/models/feed.h"
#include "sdk/requests/feed_requests.h"

namespace sonvela::ui {

namespace {

FeedPage fromCursorPage(sdk::CursorPage<sdk::models::Voxlet>&& data) {
    return FeedPage{std::move(data.items), data.has_more, std::move(data.next_cursor)};
}

FeedPage fromOffsetPage(sdk::OffsetPage<sdk::models::Voxlet>&& data) {
    const auto count = static_cast<std::int64_t>(data.items.size());
    // Server numbers near the limits must not overflow into a page that claims more.
    std::int64_t end = 0;
    // More follow while the end of this page lies before the total: offset 25 with 25 items ends
    // at 50, so a total of 60 leaves more, while offset 50 with 10 items ends at 60 and does not.
    // A sum that overflows counts as no more.
    const bool more = !__builtin_add_overflow(data.offset, count, &end) && end < data.total;
    return FeedPage{std::move(data.items), more, std::nullopt};
}

// The reply model is a template argument because each endpoint has its own; the caller names it to
// match the request.
template <typename Response>
void send(api::ApiClient& api, sdk::Request request, const CancelToken& token,
          std::function<void(Result<FeedPage>)> done) {
    api.call<Response>(std::move(request), token, [done = std::move(done)](Result<Response> reply) {
        if (!reply) {
            done(std::move(reply).error());
            return;
        }
        auto& data = reply.value().data;
        // Chosen at compile time, because the two page types are different and each converter
        // accepts just its own.
        if constexpr (std::is_same_v<Response, sdk::models::BookmarkedVoxletsListResponse>)
            done(fromOffsetPage(std::move(data)));
        else
            done(fromCursorPage(std::move(data)));
    });
}

} // namespace

std::optional<sdk::Request> feedPageRequest(FeedKind kind, const std::string& id,
                                            const std::optional<std::string>& cursor, std::int64_t offset) {
    // Shared by the cursor feeds; without a cursor it asks for the first page. Bookmarks builds
    // its own query from the offset.
    const sdk::CursorQuery query{cursor, kFeedPageSize, std::nullopt};
    switch (kind) {
    case FeedKind::Following:
        return sdk::followingFeedRequest(query);
    case FeedKind::Popular:
        return sdk::popularFeedRequest(query);
    case FeedKind::Latest:
        return sdk::publicFeedRequest(query);
    case FeedKind::Bookmarks:
        return sdk::bookmarksRequest(sdk::OffsetQuery{kFeedPageSize, offset});
    case FeedKind::User:
        return sdk::userVoxletsRequest(id, query);
    case FeedKind::Bubble:
        return sdk::bubbleFeedRequest(id, query);
    case FeedKind::Bubbles:
        return sdk::bubblesFeedRequest(query);
    }
    return std::nullopt;
}

void requestPage(api::ApiClient& api, FeedKind kind, const std::string& id,
                 const std::optional<std::string>& cursor, std::int64_t offset, const CancelToken& token,
                 std::function<void(Result<FeedPage>)> done) {
    using namespace sdk::models;
    auto request = feedPageRequest(kind, id, cursor, offset);
    if (!request)
        return;
    // Has to pair each kind with the reply model of the endpoint chosen in feedPageRequest, so a
    // new kind needs a case in both switches.
    switch (kind) {
    case FeedKind::Following:
        return send<GetFollowingFeedResponse>(api, std::move(*request), token, std::move(done));
    case FeedKind::Popular:
        return send<GetPopularFeedResponse>(api, std::move(*request), token, std::move(done));
    case FeedKind::Latest:
        return send<GetPublicFeedResponse>(api, std::move(*request), token, std::move(done));
    case FeedKind::Bookmarks:
        return send<BookmarkedVoxletsListResponse>(api, std::move(*request), token, std::move(done));
    case FeedKind::User:
        return send<GetUserVoxletsResponse>(api, std::move(*request), token, std::move(done));
    case FeedKind::Bubble:
        return send<GetBubbleFeedResponse>(api, std::move(*request), token, std::move(done));
    case FeedKind::Bubbles:
        return send<GetBubblesFeedResponse>(api, std::move(*request), token, std::move(done));
    }
}

} // namespace sonvela::ui
