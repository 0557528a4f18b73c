// The request builders of the bubble and playlist screens: verbs, encoded paths, queries and the
// exact bodies, the emptied descriptions above all (null for a bubble, "" for a playlist).

#include "sdk/models/update_requests.h"
#include "sdk/requests/bubble_requests.h"
#include "sdk/requests/playlist_requests.h"
#include "ui/bubbles/bubble_rules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sonvela::sdk {
namespace {

using nlohmann::json;
using Query = std::vector<std::pair<std::string, std::string>>;

// Checks request builders without sending anything: each row pairs a built Request with the verb,
// path, query and body it should hold, and one loop compares them all. A second test feeds ids
// that must be turned down, which the builders report through the request's refused field instead
// of by throwing. Bubble bodies come from the same ui helpers the forms' rules live in, so the
// rows cover helper and builder together.
TEST(BubbleAreaRequests, VerbsPathsQueriesAndBodies) {
    struct Case {
        const char* name;
        Request request;
        const char* method;
        const char* path;
        // An ordered list of pairs, so the order counts as well as the content: a later browse
        // page must put cursor before limit and sort.
        Query query;
        // Compared as JSON values, so the order of keys doesn't matter, but a key that is absent
        // differs from one that is null. A bubble created without a description leaves the key
        // out, while an edit that empties it sends null.
        json body; // null: no body
    };
    models::ReorderPlaylistItemsRequest order;
    // Deliberately not in ascending order: the body must carry the ids as given, since their
    // sequence is the whole message.
    order.voxlet_public_ids = {"vx-2", "vx-1"};
    // Ids with a space or a slash show the encoding: "bb 1" becomes bb%201, and "bb/1" becomes
    // bb%2F1, so the slash stays inside one path segment and doesn't start another. Removing a
    // member and cancelling an invite are expected to give the same DELETE.
    const std::vector<Case> cases{
        {"browse, first page",
         listBubblesRequest(std::nullopt, 25, std::string("popular")),
         "GET",
         "/bubbles",
         {{"limit", "25"}, {"sort", "popular"}},
         nullptr},
        {"browse, later page",
         listBubblesRequest(std::string("25"), 25, std::string("popular")),
         "GET",
         "/bubbles",
         {{"cursor", "25"}, {"limit", "25"}, {"sort", "popular"}},
         nullptr},
        {"invitations", myBubbleInvitesRequest(), "GET", "/bubbles/invites", {}, nullptr},
        {"join requests",
         bubbleMembersRequest("bb 1", "pending"),
         "GET",
         "/bubbles/bb%201/members",
         {{"status", "pending"}},
         nullptr},
        {"join", joinBubbleRequest("bb/1"), "POST", "/bubbles/bb%2F1/join", {}, nullptr},
        {"leave", leaveBubbleRequest("bb"), "DELETE", "/bubbles/bb/join", {}, nullptr},
        {"notifications",
         bubbleNotificationsRequest("bb", true),
         "PATCH",
         "/bubbles/bb/members/me/notifications",
         {},
         json{{"notify_new_posts", true}}},
        {"create, no description",
         createBubbleRequest(ui::bubbleCreateBody("Walks", "", "private")),
         "POST",
         "/bubbles",
         {},
         json{{"name", "Walks"}, {"visibility", "private"}}},
        {"create, described",
         createBubbleRequest(ui::bubbleCreateBody("Walks", "Long ones", "public")),
         "POST",
         "/bubbles",
         {},
         json{{"description", "Long ones"}, {"name", "Walks"}, {"visibility", "public"}}},
        {"edit, description emptied",
         updateBubbleRequest("bb", ui::bubbleUpdateBody("Walks", "", "approval")),
         "PATCH",
         "/bubbles/bb",
         {},
         json{{"description", nullptr}, {"name", "Walks"}, {"visibility", "approval"}}},
        {"edit, described",
         updateBubbleRequest("bb", ui::bubbleUpdateBody("Walks", "Short", "public")),
         "PATCH",
         "/bubbles/bb",
         {},
         json{{"description", "Short"}, {"name", "Walks"}, {"visibility", "public"}}},
        {"archive", archiveBubbleRequest("bb"), "POST", "/bubbles/bb/archive", {}, nullptr},
        {"invite",
         inviteToBubbleRequest("bb", "u-2"),
         "POST",
         "/bubbles/bb/invites",
         {},
         json{{"user_id", "u-2"}}},
        {"approve",
         memberActionRequest(MemberRequest::Approve, "bb", "u 2"),
         "POST",
         "/bubbles/bb/members/u%202/approve",
         {},
         nullptr},
        {"turn down",
         memberActionRequest(MemberRequest::Reject, "bb", "u"),
         "POST",
         "/bubbles/bb/members/u/reject",
         {},
         nullptr},
        {"lift a ban",
         memberActionRequest(MemberRequest::Unban, "bb", "u"),
         "POST",
         "/bubbles/bb/members/u/unban",
         {},
         nullptr},
        {"remove",
         memberActionRequest(MemberRequest::Remove, "bb", "u"),
         "DELETE",
         "/bubbles/bb/members/u",
         {},
         nullptr},
        {"cancel an invite",
         memberActionRequest(MemberRequest::CancelInvite, "bb", "u"),
         "DELETE",
         "/bubbles/bb/members/u",
         {},
         nullptr},
        {"search",
         searchBubblesRequest("book club", 20),
         "GET",
         "/search/bubbles",
         {{"q", "book club"}, {"limit", "20"}},
         nullptr},
        {"a member's playlists",
         profilePlaylistsRequest("u 1"),
         "GET",
         "/profiles/u%201/playlists",
         {},
         nullptr},
        {"one playlist", playlistRequest("pl-1"), "GET", "/playlists/pl-1", {}, nullptr},
        // Every field goes on an edit; an emptied playlist description is the empty text, not null.
        {"playlist edit",
         updatePlaylistRequest("pl-1", {std::string(), std::string("Mix"), std::string("public")}),
         "PATCH",
         "/playlists/pl-1",
         {},
         json{{"description", ""}, {"name", "Mix"}, {"visibility", "public"}}},
        {"playlist delete", deletePlaylistRequest("pl-1"), "DELETE", "/playlists/pl-1", {}, nullptr},
        {"reorder",
         reorderPlaylistRequest("pl-1", order),
         "PATCH",
         "/playlists/pl-1/items/reorder",
         {},
         json{{"voxlet_public_ids", {"vx-2", "vx-1"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.method, c.method);
        EXPECT_EQ(c.request.path, c.path);
        EXPECT_EQ(c.request.query, c.query);
        // A refused request is reported in this field, so a builder that wrongly turned down an
        // ordinary id would fail here.
        EXPECT_FALSE(c.request.refused.has_value());
        // A null in the table asks for no body at all, which is not the same as a body holding
        // null. In the other branch a missing body turns into null and so can't match the expected
        // object.
        if (c.body.is_null())
            EXPECT_FALSE(c.request.body.has_value());
        else
            EXPECT_EQ(c.request.body.value_or(json()), c.body);
    }
}

TEST(BubbleAreaRequests, DotSegmentIdsAreRefused) {
    // Percent-encoding leaves dots as they are, and URL handling resolves such segments:
    // /bubbles/../join would become /join, another address altogether. The ids are therefore
    // refused, not encoded.
    for (const std::string id : {".", ".."}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(joinBubbleRequest(id).refused.has_value());
        EXPECT_TRUE(memberActionRequest(MemberRequest::Ban, "bb", id).refused.has_value());
        // The id is tried as the bubble here and as the member one line up, because either
        // position can form a dot segment.
        EXPECT_TRUE(memberActionRequest(MemberRequest::Remove, id, "u").refused.has_value());
        EXPECT_TRUE(playlistRequest(id).refused.has_value());
    }
}

} // namespace
} // namespace sonvela::sdk
