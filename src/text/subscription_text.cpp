/*
 * Reduces an optional subscription and the caller's clock to one state, then words that state.
 * Each call works from its arguments alone, so the same now must be passed through.
 */
#include "text/subscription_text.h"

namespace sonvela::format {

std::optional<TimePoint> snoozedUntil(const std::optional<sdk::models::CommentSubscription>& subscription,
                                      TimePoint now) {
    if (!subscription || !subscription->muted_until)
        return std::nullopt;
    const auto end = parseTimestamp(*subscription->muted_until);
    // A snooze that ends exactly at now is already over.
    if (!end || *end <= now)
        return std::nullopt;
    return end;
}

int subscriptionState(const std::optional<sdk::models::CommentSubscription>& subscription, TimePoint now) {
    if (!subscription)
        return SubscriptionOff;
    if (snoozedUntil(subscription, now))
        return SubscriptionSnoozed;
    return subscription->muted ? SubscriptionMuted : SubscriptionOn;
}

std::string subscriptionText(const std::optional<sdk::models::CommentSubscription>& subscription,
                             TimePoint now) {
    switch (subscriptionState(subscription, now)) {
    case SubscriptionOff:
        return "off";
    case SubscriptionSnoozed:
        // The dereference holds because this state is reached only when the same call, with the
        // same now, gave a value.
        return "snoozed until " + untilTime(*snoozedUntil(subscription, now), now);
    case SubscriptionMuted:
        return "muted";
    default:
        return "on";
    }
}

} // namespace sonvela::format
