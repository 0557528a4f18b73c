/*
 * Each action asks first, sends one request on yes and, once it succeeds, spreads the change
 * through the context's signals. The requests run under a fresh token that the caller can't
 * cancel. The caller's token is only read when the answer arrives: it decides whether the outcome
 * is spoken and, after an unblock, whether the caller's callback runs.
 */
#include "ui/follow/block_actions.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/text_helpers.h"
#include "sdk/models/block_bookmark.h"
#include "sdk/requests/follow_requests.h"
#include "ui/follow/follow_outcome.h"

namespace sonvela::ui::blockActions {

kit::QuestionOptions blockQuestion(const std::string& name) {
    return {.title = kit::fromUtf8("Block " + name + "?"),
            .message = "They can't see your voxlets or contact you, and follows between you are removed.",
            .okLabel = "Block",
            .cancelLabel = "Cancel",
            .warning = true};
}

kit::QuestionOptions unblockQuestion(const std::string& name) {
    return {.title = kit::fromUtf8("Unblock " + name + "?"),
            .message = "You can't block them again for 48 hours.",
            .okLabel = "Unblock",
            .cancelLabel = "Cancel",
            .warning = false};
}

void block(wxWindow* parent, app::AppContext& context, CancelToken token, std::string profileId,
           std::string name, const Ask& ask) {
    // The question is finished before anything is sent, so the reply handler has no need to keep
    // the ask reference.
    if (!ask(parent, blockQuestion(name)))
        return;
    // The answer is taken in under a token of its own, so the other pages hear of the block even
    // when the asking page closed; only the spoken outcome ends with the caller's token.
    context.api->call<sdk::models::BlockActionResponse>(
        sdk::blockRequest(profileId), CancelToken{},
        [&context, token, profileId, name](Result<sdk::models::BlockActionResponse> reply) {
            // Read when the answer arrives, not when the request goes out, so a page closed in
            // between stays silent.
            const bool heard = !token.isCancelled();
            // An empty text means success. A failure returns before the signals, so listeners keep
            // the state they had.
            if (const auto failure = failureOf(reply); !failure.empty()) {
                if (heard)
                    kit::speak(context, "Couldn't block: " + failure, a11y::kInterrupt);
                return;
            }
            if (heard)
                kit::speak(context, "Blocked " + name, a11y::kQueue);
            context.blockChanged.emit(profileId, true);
            // A block ends any follow or waiting request between the two.
            context.followChanged.emit(profileId, std::string("none"));
        });
}

void unblock(wxWindow* parent, app::AppContext& context, CancelToken token, std::string profileId,
             std::string name, std::function<void()> done, const Ask& ask) {
    if (!ask(parent, unblockQuestion(name)))
        return;
    // As in block, the answer outlives the asking page.
    context.api->call<sdk::models::BlockActionResponse>(
        sdk::unblockRequest(profileId), CancelToken{},
        [&context, token, profileId, name,
         done = std::move(done)](Result<sdk::models::BlockActionResponse> reply) {
            const bool heard = !token.isCancelled();
            if (const auto failure = failureOf(reply); !failure.empty()) {
                if (heard)
                    kit::speak(context, "Couldn't unblock: " + failure, a11y::kInterrupt);
                return;
            }
            // Comes before the check of the caller's token, so other screens learn of the unblock
            // even when nobody hears it. No follow status is sent here, because unblocking doesn't
            // bring back the follows that the block ended.
            context.blockChanged.emit(profileId, false);
            if (!heard)
                return;
            // Calling an empty std::function throws, hence the test.
            if (done)
                done();
            kit::speak(context, "Unblocked " + name, a11y::kQueue);
        });
}

} // namespace sonvela::ui::blockActions
