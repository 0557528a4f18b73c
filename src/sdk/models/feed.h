#pragma once
// Cursor pages of voxlets, bubbles and comments, and their responses.

#include "sdk/envelope.h"
#include "sdk/models/bubble.h"
#include "sdk/models/comment.h"
#include "sdk/models/voxlet.h"

#include <nlohmann/json_fwd.hpp>

namespace sonvela::sdk::models {

// Pages in the shared page shapes.
using BubbleFeed = sdk::CursorPage<Voxlet>;
using BubblesFeed = sdk::CursorPage<Voxlet>;
using CommentFeed = sdk::CursorPage<Comment>;
using FollowingFeed = sdk::CursorPage<Voxlet>;
using PopularFeed = sdk::CursorPage<Voxlet>;
using PublicFeed = sdk::CursorPage<Voxlet>;
using VoxletFeed = sdk::CursorPage<Voxlet>;
using UserVoxletsPage = sdk::CursorPage<Voxlet>;
using VoxletListPage = sdk::CursorPage<Voxlet>;
using BubblesPage = sdk::CursorPage<Bubble>;
using CommentsPage = sdk::CursorPage<Comment>;

// Responses: the envelope {"data", "success"} around their payload.
using GetBubbleFeedResponse = sdk::Envelope<BubbleFeed>;
using GetBubblesFeedResponse = sdk::Envelope<BubblesFeed>;
using GetCommentFeedResponse = sdk::Envelope<CommentFeed>;
using GetFollowingFeedResponse = sdk::Envelope<FollowingFeed>;
using GetPopularFeedResponse = sdk::Envelope<PopularFeed>;
using GetPublicFeedResponse = sdk::Envelope<PublicFeed>;
using GetVoxletFeedResponse = sdk::Envelope<VoxletFeed>;
using GetUserVoxletsResponse = sdk::Envelope<UserVoxletsPage>;
using GetVoxletListResponse = sdk::Envelope<VoxletListPage>;
using ListBubblesResponse = sdk::Envelope<BubblesPage>;
using ListCommentsResponse = sdk::Envelope<CommentsPage>;

} // namespace sonvela::sdk::models
