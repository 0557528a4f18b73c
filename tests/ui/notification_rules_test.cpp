// The notifications page's rules without a display: where a row leads, its actions menu, pages
// and the counters after marks and deletions, and the request builders.

#include "sdk/requests/notification_requests.h"
#include "ui/notifications/notification_rules.h"

#include <gtest/gtest.h>

#include <functional>

namespace sonvela::ui {
namespace {

using sdk::models::Notification;
using Kind = NotificationRoute::Kind;

// Builds a row with an id, a type and a target. The embedded entities stay unset, so a test that
// needs them adds them by hand, and unread is the default state.
Notification note(std::string id, std::string targetType, std::string targetId, bool read = false,
                  std::string type = "reaction") {
    Notification n;
    n.id = std::move(id);
    n.type = std::move(type);
    n.target.type = std::move(targetType);
    n.target.id = std::move(targetId);
    // Read state is the presence of a time in read_at, not a flag. An unread note leaves the
    // optional empty, which is what the marking test looks at below.
    if (read)
        n.read_at = "2026-12-01T10:00:00Z";
    return n;
}

TEST(NotificationRoutes, WhatEachTargetOpens) {
    // The embedded id differs from the target id on purpose. The expected "vx-embedded" then
    // proves which of the two the route took, and the title proves the copy came along.
    auto withVoxlet = note("n1", "voxlet", "vx-target");
    withVoxlet.target_entities.voxlet = sdk::models::Voxlet{};
    withVoxlet.target_entities.voxlet->public_id = "vx-embedded";
    withVoxlet.target_entities.voxlet->title = "Embedded";

    // A comment's own id, c-1, is not enough to open anything. The route needs a voxlet id, taken
    // here from the embedded comment, and since no voxlet came with it the title stays empty.
    auto commentOnly = note("n2", "comment", "c-1");
    commentOnly.target_entities.comment = sdk::models::Comment{};
    commentOnly.target_entities.comment->voxlet_public_id = "vx-of-comment";

    auto commentWithVoxlet = note("n3", "comment", "c-1");
    commentWithVoxlet.target_entities.voxlet = sdk::models::Voxlet{};
    commentWithVoxlet.target_entities.voxlet->public_id = "vx-embedded";
    commentWithVoxlet.target_entities.voxlet->title = "Embedded";

    // This row and the next share the target type and target id. The notification type alone turns
    // the first into the join requests page.
    auto joinRequest = note("n4", "bubble", "b-target", false, "bubble_join_request");
    // With an embedded bubble the route takes that bubble's public id over the target id, as it
    // does for voxlets.
    auto bubbleEmbedded = note("n5", "bubble", "b-target");
    bubbleEmbedded.target_entities.bubble = sdk::models::Bubble{};
    bubbleEmbedded.target_entities.bubble->public_id = "b-embedded";

    // An empty string here is an expectation too: the route must leave that field empty, so a
    // profile route carries no voxlet id and a voxlet route carries no profile or bubble id.
    struct Case {
        Notification n;
        Kind kind;
        std::string id;          ///< profile or bubble
        std::string voxlet;      ///< opened public id
        std::string voxletTitle; ///< the embedded copy travels along
    };
    // Five cases end in Nothing: n7, n10 and n11 have an empty target id, n8 is a comment with no
    // embedded voxlet id, and n12 has a target type with no page of its own.
    const std::vector<Case> cases = {
        {withVoxlet, Kind::Voxlet, "", "vx-embedded", "Embedded"},
        {note("n6", "voxlet", "vx-plain"), Kind::Voxlet, "", "vx-plain", ""},
        {note("n7", "voxlet", ""), Kind::Nothing, "", "", ""},
        {commentOnly, Kind::Voxlet, "", "vx-of-comment", ""},
        {commentWithVoxlet, Kind::Voxlet, "", "vx-embedded", "Embedded"},
        {note("n8", "comment", "c-1"), Kind::Nothing, "", "", ""},
        {note("n9", "profile", "u-1"), Kind::Profile, "u-1", "", ""},
        {note("n10", "profile", ""), Kind::Nothing, "", "", ""},
        {joinRequest, Kind::BubbleJoinRequests, "b-target", "", ""},
        {bubbleEmbedded, Kind::Bubble, "b-embedded", "", ""},
        {note("n11", "bubble", ""), Kind::Nothing, "", "", ""},
        {note("n12", "hangout", "h-1"), Kind::Nothing, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n.id);
        const auto route = routeOf(c.n);
        EXPECT_EQ(route.kind, c.kind);
        EXPECT_EQ(route.id, c.id);
        EXPECT_EQ(route.voxlet.public_id, c.voxlet);
        EXPECT_EQ(route.voxlet.title, c.voxletTitle);
    }
}

TEST(NotificationMenus, ItemsFollowTheRowAndTheUnreadCount) {
    // For a follow request the target id is the requester. Without it nobody can be answered, so
    // the second row loses Accept and Decline but keeps the rest of its menu.
    const auto unreadFollow = note("n1", "profile", "u-9", false, "follow_request_received");
    const auto followWithoutRequester = note("n2", "profile", "", false, "follow_request_received");
    const auto readRow = note("n3", "voxlet", "vx", true);
    struct Case {
        // Points at the notes above, which must outlive the table. Null stands for no selected
        // row.
        const Notification* selected;
        std::int64_t unread;
        std::vector<std::string> labels;
    };
    // The empty label divides the row's items from the page-wide one and appears only when both
    // groups do. With no selection and 2 unread the menu is just "Mark a&ll read"; with a row and
    // 0 unread nothing follows "&Delete".
    const std::vector<Case> cases = {
        {nullptr, 0, {}},
        {nullptr, 2, {"Mark a&ll read"}},
        {&unreadFollow,
         1,
         {"&Open\tEnter", "&Accept follow request", "De&cline follow request", "&Mark read", "&Delete", "",
          "Mark a&ll read"}},
        {&followWithoutRequester, 1, {"&Open\tEnter", "&Mark read", "&Delete", "", "Mark a&ll read"}},
        {&readRow, 0, {"&Open\tEnter", "&Delete"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> labels;
        for (const auto& item : notificationMenu(c.selected, c.unread))
            labels.push_back(item.label);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(NotificationCounters, PagesSkipKnownIdsAndAlwaysAdvanceByAPage) {
    NotificationRows rows;
    NotificationCounts counts;
    sdk::models::NotificationList first;
    // The id "a" comes twice in one page, so three items received make two rows.
    first.items = {note("a", "voxlet", "v"), note("b", "voxlet", "v"), note("a", "voxlet", "v")};
    first.total = 70;
    first.unread_count = 5;
    // The true flag starts the list afresh, and the last two numbers are the offset asked for and
    // the page size. The result counts the rows added, here 2, while the next offset is 0 + 30 =
    // 30 whatever was added.
    EXPECT_EQ(takeNotificationPage(rows, first, true, 0, 30, counts), 2u);
    EXPECT_EQ(counts.nextOffset, 30);
    EXPECT_EQ(counts.total, 70);
    EXPECT_EQ(counts.unread, 5);

    sdk::models::NotificationList repeat;
    // "b" is already listed from the page before, so it is dropped across pages as well as within
    // one. The counts are still taken from the newer page.
    repeat.items = {note("b", "voxlet", "v")};
    repeat.total = 70;
    repeat.unread_count = 4;
    EXPECT_EQ(takeNotificationPage(rows, repeat, false, 30, 30, counts), 0u);
    // 30 + 30 = 60. An offset that moved by the rows added would stay at 30 and ask for the same
    // page again.
    EXPECT_EQ(counts.nextOffset, 60) << "a page of repeats still moves on";
    EXPECT_EQ(rows.items.size(), 2u);

    // Starting afresh must clear the ids together with the rows. An id left behind would make its
    // row look known and drop it from the next load.
    sdk::models::NotificationList empty;
    EXPECT_EQ(takeNotificationPage(rows, empty, true, 0, 30, counts), 0u);
    EXPECT_TRUE(rows.items.empty());
    EXPECT_TRUE(rows.ids.empty());
    EXPECT_EQ(notificationStatus(rows.items.size(), counts), "No notifications");
}

TEST(NotificationCounters, DeletingAndMarkingMoveTheCountsWithoutGoingBelowZero) {
    // The counts are written as total, unread and next offset. The generic lambdas in the table
    // let each case call a different rule on the same rows.
    struct Case {
        std::string what;
        std::function<void(NotificationRows&, NotificationCounts&)> act;
        NotificationCounts before;
        std::size_t rowsAfter;
        NotificationCounts after;
    };
    // A deletion also takes one from the next offset, 30 to 29: the later rows have moved up a
    // place on the service, and the old offset would skip one. An id not listed changes nothing,
    // and at zero the row still goes while the counts stay at 0.
    const std::vector<Case> cases = {
        {"delete unread", [](auto& r, auto& c) { applyDeleted(r, "unread", c); }, {10, 3, 30}, 2, {9, 2, 29}},
        {"delete read", [](auto& r, auto& c) { applyDeleted(r, "read", c); }, {10, 3, 30}, 2, {9, 3, 29}},
        {"delete gone", [](auto& r, auto& c) { applyDeleted(r, "gone", c); }, {10, 3, 30}, 3, {10, 3, 30}},
        {"delete at zero", [](auto& r, auto& c) { applyDeleted(r, "unread", c); }, {0, 0, 0}, 2, {0, 0, 0}},
        {"mark unread",
         [](auto& r, auto& c) { applyMarkedRead(r, "unread", c); },
         {10, 3, 30},
         3,
         {10, 2, 30}},
        {"mark read", [](auto& r, auto& c) { applyMarkedRead(r, "read", c); }, {10, 3, 30}, 3, {10, 3, 30}},
        {"mark all", [](auto& r, auto& c) { applyAllRead(r, c); }, {10, 3, 30}, 3, {10, 0, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NotificationRows rows;
        // Built anew for each case, with the rows and their id set in step. The rules must keep
        // them so, which is why both sizes are checked.
        rows.items = {note("unread", "voxlet", "v"), note("read", "voxlet", "v", true),
                      note("other", "voxlet", "v")};
        rows.ids = {"unread", "read", "other"};
        NotificationCounts counts = c.before;
        c.act(rows, counts);
        EXPECT_EQ(rows.items.size(), c.rowsAfter);
        EXPECT_EQ(rows.ids.size(), c.rowsAfter);
        EXPECT_EQ(counts.total, c.after.total);
        EXPECT_EQ(counts.unread, c.after.unread);
        EXPECT_EQ(counts.nextOffset, c.after.nextOffset);
        // Row 0 is the unread one. "mark unread" and "mark all" must stamp it, while "mark read"
        // acts on its neighbour and must leave it unstamped. Deletions are left out because row 0
        // may be gone.
        if (c.what.starts_with("mark")) {
            EXPECT_TRUE(rows.items[0].read_at.has_value() == (c.what != "mark read"));
        }
    }
    // Both numbers come from the counts: 4 rows are loaded, yet the text says 12.
    NotificationCounts counts{12, 3, 30};
    EXPECT_EQ(notificationStatus(4, counts), "3 unread, 12 in all");
}

TEST(NotificationRequests, PathsAndQueries) {
    using Query = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        sdk::Request request;
        std::string method;
        std::string path;
        Query query;
    };
    // Without a limit the parameter is left out, while an offset of 0 is still sent. In the id "n
    // 1/2" the space becomes %20 and the slash %2F, so the id stays one path segment.
    const std::vector<Case> cases = {
        {sdk::listNotificationsRequest(30, 0), "GET", "/notifications", {{"limit", "30"}, {"offset", "0"}}},
        {sdk::listNotificationsRequest(std::nullopt, 60), "GET", "/notifications", {{"offset", "60"}}},
        {sdk::markNotificationReadRequest("n 1/2"), "POST", "/notifications/n%201%2F2/read", {}},
        {sdk::markAllNotificationsReadRequest(), "POST", "/notifications/read-all", {}},
        {sdk::deleteNotificationRequest("n-1"), "DELETE", "/notifications/n-1", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.request.method, c.method);
        EXPECT_EQ(c.request.path, c.path);
        EXPECT_EQ(c.request.query, c.query);
        // The POST requests carry no body either, and an empty refused means the request may be
        // sent.
        EXPECT_FALSE(c.request.body.has_value());
        EXPECT_FALSE(c.request.refused.has_value());
    }
    // Percent-encoding leaves dots as they are, so ".." would still climb a path level. Such an id
    // is refused instead of encoded.
    EXPECT_TRUE(sdk::deleteNotificationRequest("..").refused.has_value()) << "an id never moves the request";
}

} // namespace
} // namespace sonvela::ui
