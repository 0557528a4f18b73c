#include "ui/follow/follow_actions.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "sdk/models/follow.h"
#include "sdk/models/profile.h"
#include "sdk/requests/follow_requests.h"
#include "sdk/requests/profile_requests.h"
#include "text/people_text.h"
#include "ui/follow/follow_outcome.h"
#include "ui/sending/checked_send.h"

#include <memory>
#include <set>
#include <utility>

namespace sonvela::ui::followActions {

namespace {

/// The people with a follow or unfollow on its way (UI thread only): a second press meanwhile would
/// send the change twice. The context owns it, so a change's outcome is wanted while it lives.
struct FollowChangesOut {
    std::set<std::string> people;
};

std::shared_ptr<FollowChangesOut> changesOut(app::AppContext& context) {
    return context.work.take<FollowChangesOut>("", [] { return std::make_shared<FollowChangesOut>(); });
}

/// Reads the relationship and hands on its follow status ("following", "pending" or "none").
void lookUpStatus(app::AppContext& context, const std::string& profileId,
                  std::function<void(Result<std::string>)> done) {
    context.api->call<sdk::models::RelationshipStatusResponse>(
        sdk::relationshipRequest(profileId), CancelToken{},
        [done = std::move(done)](Result<sdk::models::RelationshipStatusResponse> reply) {
            if (!reply.ok())
                done(reply.error());
            else
                done(format::followStatusOf(std::optional(reply.value().data)));
        });
}

} // namespace

void toggle(app::AppContext& context, CancelToken token, const std::string& profileId,
            const std::string& followStatus, const TimerFactory& timers) {
    const bool follow = followStatus == "none";
    const auto out = changesOut(context);
    if (!out->people.insert(profileId).second) {
        kit::speak(context, follow ? "Wait for the follow to send" : "Wait for the unfollow to send",
                   a11y::kQueue);
        return;
    }
    const std::weak_ptr<FollowChangesOut> owner = out;
    const auto settled = [owner, profileId] {
        if (const auto changes = owner.lock())
            changes->people.erase(profileId);
    };
    // The answer is always taken in while the context lives: a change the service made reaches the
    // other pages even when the asking page has closed. Only the spoken outcome ends with the page.
    // A lost answer is settled by reading the relationship against the one the change began from, so
    // a follow the service made is never reported as failed.
    if (follow) {
        using Reply = sdk::models::FollowCreateResultResponse;
        Look<Reply> look = [&context, profileId](std::function<void(Found<Reply>)> found) {
            lookUpStatus(context, profileId, [found = std::move(found)](Result<std::string> status) {
                if (!status.ok())
                    return found(status.error());
                if (status.value() == "none")
                    return found(std::optional<Reply>());
                Reply made;
                made.success = made.data.success = true;
                made.data.follow_status = status.value();
                found(std::optional(std::move(made)));
            });
        };
        sendChecked<Reply>(context, sdk::followRequest(profileId), SendWatch{token, timers},
                           wantedWhile(owner), std::move(look),
                           [&context, token, profileId, settled](Result<Reply> reply) {
                               settled();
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
    using Reply = sdk::models::FollowActionResponse;
    Look<Reply> look = [&context, profileId](std::function<void(Found<Reply>)> found) {
        lookUpStatus(context, profileId, [found = std::move(found)](Result<std::string> status) {
            if (!status.ok())
                return found(status.error());
            if (status.value() != "none")
                return found(std::optional<Reply>());
            Reply made;
            made.success = made.data.success = true;
            found(std::optional(std::move(made)));
        });
    };
    const bool wasPending = followStatus == "pending";
    sendChecked<Reply>(context, sdk::unfollowRequest(profileId), SendWatch{token, timers}, wantedWhile(owner),
                       std::move(look),
                       [&context, token, profileId, wasPending, settled](Result<Reply> reply) {
                           settled();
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
