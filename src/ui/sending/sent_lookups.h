#pragma once
// The looks that settle a send whose answer was lost: each reads what the service lists, newest
// first and page by page back to the mark (what the service held as the send began), and finds the
// member's own record of that send among what is newer (a message, a comment, a voxlet), or shows
// it isn't there. Only the service's own times count, never the client's clock.

#include "context/send_mark.h"
#include "sdk/models/comment.h"
#include "sdk/models/comment_response.h"
#include "sdk/models/message.h"
#include "sdk/models/voxlet.h"
#include "ui/sending/checked_send.h"
#include "ui/sending/paged_look.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::ui {

/// What a text sent by the member looks like.
template <typename Id> struct SentText {
    std::string authorId;
    std::string text;
    std::optional<Id> parent;
};

/// What a voice take posted by the member looks like.
struct SentTake {
    std::string authorId;
    std::optional<std::string> parent; ///< the reply target (a message's id in decimal)
    std::optional<double> seconds;     ///< the take's length, when known
};

/// What a voxlet published by the member looks like.
struct SentVoxlet {
    std::string authorId;
    std::string title;
    std::optional<double> seconds; ///< the take's length, when known
};

/// How far a take's length may be from the whole seconds the service lists for it.
inline constexpr double kLengthTolerance = 1.5;

/// What the service held, from records it listed (any order): the newest readable `created_at` and
/// the ids stamped at that time. Empty when none has a readable time.
app::SendMark markOf(const std::vector<sdk::models::Message>& listed);
app::SendMark markOf(const std::vector<sdk::models::Comment>& listed);
app::SendMark markOf(const std::vector<sdk::models::Voxlet>& listed);
/// Whether a record the service stamped `createdAt` is newer than `mark`: later by the service's
/// time, or at the same time with an id not listed then. A record whose time can't be read is not.
bool newerThan(const app::SendMark& mark, const std::string& createdAt, const std::string& id);

/// The finders, one page of the service's list (newest first) at a time.
PageFinding<sdk::models::Message> findSentMessage(const std::vector<sdk::models::Message>& page,
                                                  const SentText<std::int64_t>& sent,
                                                  const app::SendMark& mark);
PageFinding<sdk::models::Comment> findPostedComment(const std::vector<sdk::models::Comment>& page,
                                                    const SentText<std::string>& sent,
                                                    const app::SendMark& mark);
PageFinding<sdk::models::Message> findSentVoiceMessage(const std::vector<sdk::models::Message>& page,
                                                       const SentTake& sent, const app::SendMark& mark);
PageFinding<sdk::models::Comment> findPostedAudioComment(const std::vector<sdk::models::Comment>& page,
                                                         const SentTake& sent, const app::SendMark& mark);
PageFinding<sdk::models::Voxlet> findPublishedVoxlet(const std::vector<sdk::models::Voxlet>& page,
                                                     const SentVoxlet& sent, const app::SendMark& mark);

/// Read the mark from the service, for a send whose page had not listed the place: the
/// conversation's newest messages, the voxlet's newest comments, the member's newest voxlets.
ReadMark conversationMarkRead(app::AppContext& context, std::int64_t conversationId);
ReadMark commentsMarkRead(app::AppContext& context, std::string voxletId);
ReadMark voxletsMarkRead(app::AppContext& context, std::string authorId);

/// The looks, each with the read of its mark. `mark`: what the page listed (markOf its records),
/// or empty when it had not loaded. `.since(mark)` is the look alone, for settleSend. A voxlet of
/// a member not known (no id) has no list to read: nothing is read first, and a lost answer stays
/// unknown.
MarkedLook<sdk::models::MessageSuccessResponse> sentMessageLook(app::AppContext& context,
                                                                std::int64_t conversationId,
                                                                SentText<std::int64_t> sent,
                                                                std::optional<app::SendMark> mark);
MarkedLook<sdk::models::CommentSuccessResponse> postedCommentLook(app::AppContext& context,
                                                                  std::string voxletId,
                                                                  SentText<std::string> sent,
                                                                  std::optional<app::SendMark> mark);
MarkedLook<sdk::models::MessageSuccessResponse> sentVoiceMessageLook(app::AppContext& context,
                                                                     std::int64_t conversationId,
                                                                     SentTake sent,
                                                                     std::optional<app::SendMark> mark);
MarkedLook<sdk::models::CommentSuccessResponse> postedAudioCommentLook(app::AppContext& context,
                                                                       std::string voxletId, SentTake sent,
                                                                       std::optional<app::SendMark> mark);
MarkedLook<sdk::models::VoxletSuccessResponse> publishedVoxletLook(app::AppContext& context, SentVoxlet sent,
                                                                   std::optional<app::SendMark> mark);

} // namespace sonvela::ui
