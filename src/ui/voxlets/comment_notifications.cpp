/*
 * Maps a subscription state to menu items, a chosen item to its request, and a subscription to the
 * words shown and spoken. The kind and hours of a NotificationChoice carry the member's choice
 * from the first step to the second.
 */
#include "ui/voxlets/comment_notifications.h"

#include "sdk/requests/subscription_requests.h"
#include "text/people_text.h"

#include <chrono>

namespace sonvela::ui {

std::vector<NotificationChoice> notificationChoices(int state) {
    using C = NotificationChoice;
    switch (state) {
    case format::SubscriptionOff:
        return {{C::Subscribe, 0, "&Subscribe"}};
    case format::SubscriptionOn:
        // Each length has its access key on a different digit, 1, 2 and 4, so one key press picks
        // one item.
        return {{C::Snooze, 1, "Snooze for &1 hour"},
                {C::Snooze, 12, "Snooze for 1&2 hours"},
                {C::Snooze, 24, "Snooze for 2&4 hours"},
                {C::MuteIndefinitely, 0, "&Mute indefinitely"}};
    // Any state other than off and on offers only the way back.
    default:
        return {{C::Unmute, 0, "&Unmute"}};
    }
}

sdk::Request notificationRequest(const std::string& voxletId, const NotificationChoice& choice,
                                 format::TimePoint chosenAt) {
    switch (choice.kind) {
    case NotificationChoice::Subscribe:
        return sdk::subscribeRequest(voxletId, {});
    // A 12-hour snooze chosen at 09:00 is sent with 21:00 as its end.
    case NotificationChoice::Snooze:
        return sdk::muteSubscriptionRequest(
            voxletId, {format::isoTimestamp(chosenAt + std::chrono::hours(choice.hours))});
    // Uses the same request as a snooze, but gives no end time.
    case NotificationChoice::MuteIndefinitely:
        return sdk::muteSubscriptionRequest(voxletId, {});
    case NotificationChoice::Unmute:
    default:
        return sdk::unmuteSubscriptionRequest(voxletId, {});
    }
}

std::string notificationsMenuLabel(const std::optional<sdk::models::CommentSubscription>& subscription,
                                   format::TimePoint now) {
    return "Comment &notifications: " + format::commentNotificationsText(subscription, now);
}

// Spoken, not shown in a menu, so it has no access key mark and no colon.
std::string notificationsConfirmation(const std::optional<sdk::models::CommentSubscription>& subscription,
                                      format::TimePoint now) {
    return "Comment notifications " + format::commentNotificationsText(subscription, now);
}

} // namespace sonvela::ui
