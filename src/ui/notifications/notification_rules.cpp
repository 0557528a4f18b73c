/*
 * Settles what the notifications page can decide without a window: where a notification leads,
 * what its menu offers, the status sentence, and the bookkeeping of rows and counters. Pages enter
 * through takeNotificationPage, and the apply functions then change rows already held. The items
 * and the id set must change together, because the set alone decides whether an incoming
 * notification is a duplicate.
 */
#include "ui/notifications/notification_rules.h"

#include <fmt/format.h>

#include <algorithm>

namespace sonvela::ui {

namespace {

// Marks keep no time of their own: only whether a notification was read is ever looked at.
constexpr const char* kReadMark = "read";

bool isUnread(const sdk::models::Notification& n) {
    return !n.read_at.has_value();
}

void lower(std::int64_t& counter) {
    if (counter > 0)
        --counter;
}

} // namespace

NotificationRoute routeOf(const sdk::models::Notification& n) {
    using Kind = NotificationRoute::Kind;
    const auto& type = n.target.type;
    const auto& entities = n.target_entities;
    if (type == "voxlet" || type == "comment") {
        std::string voxletId;
        // A voxlet target can fall back on the target's own id. A comment target can't, since that
        // id isn't taken for a voxlet's: it needs the comment's voxlet id or an embedded voxlet,
        // and leads nowhere without them.
        if (type == "voxlet")
            voxletId = entities.voxlet ? entities.voxlet->public_id : n.target.id;
        else if (entities.comment && !entities.comment->voxlet_public_id.empty())
            voxletId = entities.comment->voxlet_public_id;
        else if (entities.voxlet)
            voxletId = entities.voxlet->public_id;
        if (voxletId.empty())
            return {};
        NotificationRoute route{Kind::Voxlet, {}, {}};
        // The embedded record is used only when it is the voxlet chosen above. If the comment
        // names "a" and the embedded voxlet is "b", the route carries a bare record with the id
        // "a".
        if (entities.voxlet && entities.voxlet->public_id == voxletId)
            route.voxlet = *entities.voxlet;
        else
            route.voxlet.public_id = voxletId;
        return route;
    }
    if (type == "profile")
        return n.target.id.empty() ? NotificationRoute{} : NotificationRoute{Kind::Profile, {}, n.target.id};
    if (type == "bubble") {
        const std::string bubbleId = entities.bubble ? entities.bubble->public_id : n.target.id;
        if (bubbleId.empty())
            return {};
        return {n.type == "bubble_join_request" ? Kind::BubbleJoinRequests : Kind::Bubble, {}, bubbleId};
    }
    return {};
}

std::vector<NotificationMenuItem> notificationMenu(const sdk::models::Notification* selected,
                                                   std::int64_t unread) {
    std::vector<NotificationMenuItem> items;
    if (selected) {
        items.push_back({NotificationAction::Open, "&Open\tEnter"});
        // Without a target id there is nobody to answer, so both items are left out.
        if (selected->type == "follow_request_received" && !selected->target.id.empty()) {
            items.push_back({NotificationAction::Accept, "&Accept follow request"});
            items.push_back({NotificationAction::Decline, "De&cline follow request"});
        }
        if (isUnread(*selected))
            items.push_back({NotificationAction::MarkRead, "&Mark read"});
        items.push_back({NotificationAction::Delete, "&Delete"});
    }
    if (unread > 0) {
        if (!items.empty())
            items.push_back({NotificationAction::Separator, ""});
        items.push_back({NotificationAction::MarkAllRead, "Mark a&ll read"});
    }
    return items;
}

std::size_t takeNotificationPage(NotificationRows& rows, const sdk::models::NotificationList& page,
                                 bool fresh, std::int64_t offset, std::int64_t pageSize,
                                 NotificationCounts& counts) {
    const std::size_t before = rows.items.size();
    if (fresh) {
        rows.items.clear();
        rows.ids.clear();
    }
    // The insert fails for an id already in the set, which covers earlier rows and repeats within
    // this page alike.
    for (const auto& n : page.items)
        if (rows.ids.insert(n.id).second)
            rows.items.push_back(n);
    counts.total = page.total;
    counts.unread = page.unread_count;
    // The next page follows the one asked for, however many of it were new.
    counts.nextOffset = offset + pageSize;
    return rows.items.size() > before ? rows.items.size() - before : 0;
}

void applyMarkedRead(NotificationRows& rows, const std::string& id, NotificationCounts& counts) {
    const auto it =
        std::find_if(rows.items.begin(), rows.items.end(), [&](const auto& n) { return n.id == id; });
    // A repeated mark stops here, so one notification lowers the unread count once.
    if (it == rows.items.end() || !isUnread(*it))
        return;
    it->read_at = kReadMark;
    lower(counts.unread);
}

void applyAllRead(NotificationRows& rows, NotificationCounts& counts) {
    for (auto& n : rows.items)
        if (isUnread(n))
            n.read_at = kReadMark;
    counts.unread = 0;
}

void applyDeleted(NotificationRows& rows, const std::string& id, NotificationCounts& counts) {
    const auto it =
        std::find_if(rows.items.begin(), rows.items.end(), [&](const auto& n) { return n.id == id; });
    if (it == rows.items.end())
        return;
    // Tested before the erase, which invalidates the iterator. The id is still used after the row
    // is gone, so it must not refer to that row's own string.
    if (isUnread(*it))
        lower(counts.unread);
    std::erase_if(rows.items, [&](const auto& n) { return n.id == id; });
    rows.ids.erase(id);
    lower(counts.total);
    // With one notification fewer, later ones move up a place. After 30 rows and one deletion the
    // next page starts at 29; starting at 30 would skip one.
    lower(counts.nextOffset);
}

std::string notificationStatus(std::size_t rows, const NotificationCounts& counts) {
    if (rows == 0)
        return "No notifications";
    return fmt::format("{} unread, {} in all", counts.unread, counts.total);
}

} // namespace sonvela::ui
