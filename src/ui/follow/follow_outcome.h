#pragma once
// What the follow and block answers mean, without a display: a 2xx answer whose success flag is
// false did not do what was asked, so it is reported as a failure.

#include "core/result.h"
#include "sdk/envelope.h"
#include "sdk/models/follow.h"
#include "sdk/models/voxlet.h"

#include <string>

namespace sonvela::ui {

/// The sentence of an answer that arrived but says the service did not carry the change out.
inline constexpr const char* kNotDoneSentence = "The service didn't make the change. Try again.";

/// The failure's sentence, or empty when the answer says the change was made.
template <typename Reply> std::string failureOf(const Result<Reply>& reply) {
    if (!reply.ok())
        return reply.error().message;
    if (!reply.value().success || !reply.value().data.success)
        return kNotDoneSentence;
    return {};
}

/// "pending" when the follow answer says a request now waits, else "following".
std::string followedStatus(const sdk::models::FollowCreateResultResponse& reply);
/// What a follow says when done: "Follow request sent" or "Following".
std::string followedText(const std::string& status);
/// What an unfollow says when done: "Follow request cancelled" for a withdrawn request, else "Unfollowed".
std::string unfollowedText(bool wasPending);

} // namespace sonvela::ui
