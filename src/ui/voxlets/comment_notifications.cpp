#include "ui/voxlets/comment_notifications.h"

#include "text/subscription_text.h"

#include <chrono>

namespace sonvela::ui {

namespace {

sdk::Request subscriptionPath(std::string method, const std::string& pathTemplate,
                              const std::string& voxletId) {
    sdk::Request request = sdk::makeRequest(std::move(method), pathTemplate);
    request.setPathParam("{voxlet_id}", voxletId);
    return request;
}

} // namespace

sdk::Request subscriptionRequest(const std::string& voxletId) {
    return subscriptionPath("GET", "/voxlets/{voxlet_id}/subscription", voxletId);
}

sdk::Request subscribeRequest(const std::string& voxletId,
                              const sdk::models::CommentSubscriptionRequest& body) {
    auto request = subscriptionPath("POST", "/voxlets/{voxlet_id}/subscription", voxletId);
    sdk::setBody(request, body);
    return request;
}

sdk::Request muteSubscriptionRequest(const std::string& voxletId,
                                     const sdk::models::MuteSubscriptionRequest& body) {
    auto request = subscriptionPath("POST", "/voxlets/{voxlet_id}/subscription/mute", voxletId);
    sdk::setBody(request, body);
    return request;
}

sdk::Request unmuteSubscriptionRequest(const std::string& voxletId,
                                       const sdk::models::UnmuteSubscriptionRequest& body) {
    auto request = subscriptionPath("POST", "/voxlets/{voxlet_id}/subscription/unmute", voxletId);
    sdk::setBody(request, body);
    return request;
}

std::vector<NotificationChoice> notificationChoices(int state) {
    using C = NotificationChoice;
    switch (state) {
    case format::SubscriptionOff:
        return {{C::Subscribe, 0, "&Subscribe"}};
    case format::SubscriptionOn:
        return {{C::Snooze, 1, "Snooze for &1 hour"},
                {C::Snooze, 12, "Snooze for 1&2 hours"},
                {C::Snooze, 24, "Snooze for 2&4 hours"},
                {C::MuteIndefinitely, 0, "&Mute indefinitely"}};
    default:
        return {{C::Unmute, 0, "&Unmute"}};
    }
}

sdk::Request notificationRequest(const std::string& voxletId, const NotificationChoice& choice,
                                 format::TimePoint chosenAt) {
    switch (choice.kind) {
    case NotificationChoice::Subscribe:
        return subscribeRequest(voxletId, {});
    case NotificationChoice::Snooze:
        return muteSubscriptionRequest(voxletId,
                                       {format::isoTimestamp(chosenAt + std::chrono::hours(choice.hours))});
    case NotificationChoice::MuteIndefinitely:
        return muteSubscriptionRequest(voxletId, {});
    case NotificationChoice::Unmute:
    default:
        return unmuteSubscriptionRequest(voxletId, {});
    }
}

std::string notificationsMenuLabel(const std::optional<sdk::models::CommentSubscription>& subscription,
                                   format::TimePoint now) {
    return "Comment &notifications: " + format::subscriptionText(subscription, now);
}

std::string notificationsConfirmation(const std::optional<sdk::models::CommentSubscription>& subscription,
                                      format::TimePoint now) {
    return "Comment notifications " + format::subscriptionText(subscription, now);
}

} // namespace sonvela::ui
