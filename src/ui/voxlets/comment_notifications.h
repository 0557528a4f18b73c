#pragma once
// The comment notifications of one voxlet: what the voxlet page's submenu offers in each state of the
// member's subscription. No windows here, so it is tested without a display.

#include "sdk/models/comment.h"
#include "sdk/models/conversation_actions.h"
#include "sdk/models/update_requests.h"
#include "sdk/request.h"
#include "text/time_text.h"

#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui {

/// One item of the notifications submenu.
struct NotificationChoice {
    enum Kind { Subscribe, Snooze, MuteIndefinitely, Unmute };
    Kind kind = Subscribe;
    int hours = 0; ///< the length of a snooze
    std::string label;
    bool operator==(const NotificationChoice&) const = default;
};

/// The items offered in a subscription state, in menu order.
std::vector<NotificationChoice> notificationChoices(int state);
/// The request a choice sends, made when it is chosen; a snooze ends `hours` after `chosenAt`.
sdk::Request notificationRequest(const std::string& voxletId, const NotificationChoice& choice,
                                 format::TimePoint chosenAt);
/// "Comment &notifications: " and the state in words.
std::string notificationsMenuLabel(const std::optional<sdk::models::CommentSubscription>& subscription,
                                   format::TimePoint now);
/// "Comment notifications " and the state in words, said after a change.
std::string notificationsConfirmation(const std::optional<sdk::models::CommentSubscription>& subscription,
                                      format::TimePoint now);

} // namespace sonvela::ui
