#pragma once
// The words of the member's comment-notification subscription to one voxlet.

#include "sdk/models/comment.h"
#include "text/time_text.h"

#include <optional>
#include <string>

namespace sonvela::format {

/// The states of a subscription, in the order they are tested after "off".
enum SubscriptionState : int {
    SubscriptionOff = 0,
    SubscriptionOn = 1,
    SubscriptionSnoozed = 2,
    SubscriptionMuted = 3
};

/// The end of a snooze that still runs at `now`; none without one or when it does not parse.
std::optional<TimePoint> snoozedUntil(const std::optional<sdk::models::CommentSubscription>& subscription,
                                      TimePoint now);
/// Off without a subscription; snoozed while a snooze runs (whatever "muted" says); muted; else on.
int subscriptionState(const std::optional<sdk::models::CommentSubscription>& subscription, TimePoint now);
/// "off", "on", "snoozed until 14:30" or "muted".
std::string subscriptionText(const std::optional<sdk::models::CommentSubscription>& subscription,
                             TimePoint now);

} // namespace sonvela::format
