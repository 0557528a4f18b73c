#pragma once
// The looks that settle a late send: each reads what the service now lists and finds the member's
// own record of that send in it (a message, a comment, a voxlet), or says it isn't there.

#include "sdk/models/comment.h"
#include "sdk/models/comment_response.h"
#include "sdk/models/message.h"
#include "sdk/models/voxlet.h"
#include "ui/sending/checked_send.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sonvela::ui {

/// What a text sent by the member looks like, and what was already there when it went.
template <typename Id> struct SentText {
    std::string authorId;
    std::string text;
    std::optional<Id> parent;
    std::set<Id> known; ///< the records listed when it was sent: none of them is the send
};

/// What a voice take posted by the member looks like, and what was already there when it went.
struct SentTake {
    std::string authorId;
    std::optional<std::string> parent; ///< the reply target (a message's id in decimal)
    std::set<std::string> known;       ///< ids (decimal for messages) listed when it was sent
};

/// The member's message with that text and reply target among `newest`, none of the known ones.
std::optional<sdk::models::Message> findSentMessage(const std::vector<sdk::models::Message>& newest,
                                                    const SentText<std::int64_t>& sent);
/// The member's comment with that text and reply target among `newest`, none of the known ones.
std::optional<sdk::models::Comment> findPostedComment(const std::vector<sdk::models::Comment>& newest,
                                                      const SentText<std::string>& sent);
/// The member's voice message with that reply target among `newest`, none of the known ones.
std::optional<sdk::models::Message> findSentVoiceMessage(const std::vector<sdk::models::Message>& newest,
                                                         const SentTake& sent);
/// The member's audio comment with that reply target among `newest`, none of the known ones.
std::optional<sdk::models::Comment> findPostedAudioComment(const std::vector<sdk::models::Comment>& newest,
                                                           const SentTake& sent);
/// The member's voxlet of that title made no earlier than `since` (a few minutes' grace for clocks
/// that differ), newest first as listed.
std::optional<sdk::models::Voxlet> findPublishedVoxlet(const std::vector<sdk::models::Voxlet>& newest,
                                                       const std::string& authorId, const std::string& title,
                                                       std::chrono::system_clock::time_point since);

/// Reads the conversation's newest messages.
Look<sdk::models::MessageSuccessResponse>
sentMessageLook(app::AppContext& context, std::int64_t conversationId, SentText<std::int64_t> sent);
/// Reads the voxlet's newest comments.
Look<sdk::models::CommentSuccessResponse> postedCommentLook(app::AppContext& context, std::string voxletId,
                                                            SentText<std::string> sent);
/// Reads the conversation's newest messages for a voice message.
Look<sdk::models::MessageSuccessResponse> sentVoiceMessageLook(app::AppContext& context,
                                                               std::int64_t conversationId, SentTake sent);
/// Reads the voxlet's newest comments for an audio comment.
Look<sdk::models::CommentSuccessResponse> postedAudioCommentLook(app::AppContext& context,
                                                                 std::string voxletId, SentTake sent);
/// Reads the member's own newest voxlets.
Look<sdk::models::VoxletSuccessResponse> publishedVoxletLook(app::AppContext& context, std::string authorId,
                                                             std::string title,
                                                             std::chrono::system_clock::time_point since);

} // namespace sonvela::ui
