#pragma once
// The notifications page's rules without a window: where a notification leads, which actions its
// menu offers, and how pages, marks and deletions move the rows and the counters.

#include "sdk/models/notification.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace sonvela::ui {

/// Where activating a notification leads.
struct NotificationRoute {
    enum class Kind { Nothing, Voxlet, Profile, Bubble, BubbleJoinRequests };
    Kind kind = Kind::Nothing;
    sdk::models::Voxlet voxlet{}; ///< for Voxlet: the embedded record, or one with only the public id
    std::string id{};             ///< the profile id or the bubble's public id
};

NotificationRoute routeOf(const sdk::models::Notification& notification);

/// The actions menu's items, in order; a separator is an empty label.
enum class NotificationAction { Open, Accept, Decline, MarkRead, Delete, Separator, MarkAllRead };
struct NotificationMenuItem {
    NotificationAction action;
    std::string label;
};
/// For the selected row (null without one) and the unread count.
std::vector<NotificationMenuItem> notificationMenu(const sdk::models::Notification* selected,
                                                   std::int64_t unread);

/// The page's counters; none goes below 0.
struct NotificationCounts {
    std::int64_t total = 0;
    std::int64_t unread = 0;
    std::int64_t nextOffset = 0;
};

/// The listed notifications with the set of their ids, so a page's duplicate test costs the same
/// however many rows came before it.
struct NotificationRows {
    std::vector<sdk::models::Notification> items;
    std::unordered_set<std::string> ids;
};

/// Takes a page asked for at `offset`: a fresh page replaces the rows; ids already listed are
/// skipped, within the page too. Returns how many rows were added.
std::size_t takeNotificationPage(NotificationRows& rows, const sdk::models::NotificationList& page,
                                 bool fresh, std::int64_t offset, std::int64_t pageSize,
                                 NotificationCounts& counts);
/// A mark that succeeded: the row (when still listed and unread) becomes read.
void applyMarkedRead(NotificationRows& rows, const std::string& id, NotificationCounts& counts);
/// Every row read and nothing unread.
void applyAllRead(NotificationRows& rows, NotificationCounts& counts);
/// A deletion that succeeded; a row already gone changes no counter.
void applyDeleted(NotificationRows& rows, const std::string& id, NotificationCounts& counts);
/// "No notifications" or "3 unread, 12 in all".
std::string notificationStatus(std::size_t rows, const NotificationCounts& counts);

} // namespace sonvela::ui
