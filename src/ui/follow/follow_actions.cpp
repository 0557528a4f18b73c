#include "ui/follow/follow_actions.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "sdk/models/follow.h"
#include "sdk/requests/follow_requests.h"
#include "ui/follow/follow_outcome.h"

namespace sonvela::ui::followActions {

void toggle(app::AppContext& context, CancelToken token, const std::string& profileId,
            const std::string& followStatus) {
    // The answer is always taken in, under a token of its own: a change the service made reaches
    // the other pages even when the asking page has closed. Only the spoken outcome ends with it.
    if (followStatus == "none") {
        context.api->call<sdk::models::FollowCreateResultResponse>(
            sdk::followRequest(profileId), CancelToken{},
            [&context, token, profileId](Result<sdk::models::FollowCreateResultResponse> reply) {
                const bool heard = !token.isCancelled();
                if (const auto failure = failureOf(reply); !failure.empty()) {
                    if (heard)
                        kit::speak(context, "Couldn't follow: " + failure, a11y::kInterrupt);
                    return;
                }
                const auto status = followedStatus(reply.value());
                if (heard)
                    kit::speak(context, followedText(status), a11y::kQueue);
                context.followChanged.emit(profileId, status);
            });
        return;
    }
    const bool wasPending = followStatus == "pending";
    context.api->call<sdk::models::FollowActionResponse>(
        sdk::unfollowRequest(profileId), CancelToken{},
        [&context, token, profileId, wasPending](Result<sdk::models::FollowActionResponse> reply) {
            const bool heard = !token.isCancelled();
            if (const auto failure = failureOf(reply); !failure.empty()) {
                if (heard)
                    kit::speak(context, "Couldn't update: " + failure, a11y::kInterrupt);
                return;
            }
            if (heard)
                kit::speak(context, unfollowedText(wasPending), a11y::kQueue);
            context.followChanged.emit(profileId, std::string("none"));
        });
}

} // namespace sonvela::ui::followActions
