#include "ui/sending/sent_lookups.h"

#include "sdk/models/feed.h"
#include "sdk/requests/comment_requests.h"
#include "sdk/requests/conversation_requests.h"
#include "sdk/requests/feed_requests.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"

#include <utility>

namespace sonvela::ui {

namespace {

// Enough to hold the send among what others wrote in the moments since.
constexpr std::int64_t kLookBack = 25;
// A voxlet stamped this much before the publish began may still be it: the two clocks differ.
constexpr std::chrono::minutes kClockGrace{5};

bool sameText(const std::optional<std::string>& listed, const std::string& sent) {
    return format::trim(listed.value_or("")) == format::trim(sent);
}

/// Gives `found` what a look at the newest page came to: its error, nothing, or the item that
/// `find` picks from it as the send's own reply.
template <typename Reply, typename Page, typename Find>
void answer(const Result<Page>& page, const std::function<void(Found<Reply>)>& found, Find find) {
    if (!page.ok())
        return found(page.error());
    auto item = find(page.value().data.items);
    if (!item)
        return found(std::optional<Reply>());
    Reply made;
    made.data = std::move(*item);
    made.success = true;
    found(std::optional(std::move(made)));
}

/// Reads the conversation's newest messages and finds the send among them with `find`.
template <typename Find>
Look<sdk::models::MessageSuccessResponse> newestMessagesLook(app::AppContext& context,
                                                             std::int64_t conversationId, Find find) {
    using Reply = sdk::models::MessageSuccessResponse;
    return [ctx = &context, conversationId, find = std::move(find)](std::function<void(Found<Reply>)> found) {
        ctx->api->call<sdk::models::ListMessagesResponse>(
            sdk::listMessagesRequest(conversationId, std::nullopt, kLookBack, std::string("newest")),
            CancelToken(), [find, found = std::move(found)](Result<sdk::models::ListMessagesResponse> page) {
                answer<Reply>(page, found, find);
            });
    };
}

/// Reads the voxlet's newest comments and finds the send among them with `find`.
template <typename Find>
Look<sdk::models::CommentSuccessResponse> newestCommentsLook(app::AppContext& context, std::string voxletId,
                                                             Find find) {
    using Reply = sdk::models::CommentSuccessResponse;
    return [ctx = &context, voxletId = std::move(voxletId),
            find = std::move(find)](std::function<void(Found<Reply>)> found) {
        ctx->api->call<sdk::models::ListCommentsResponse>(
            sdk::commentsRequest(voxletId, std::nullopt, kLookBack), CancelToken(),
            [find, found = std::move(found)](Result<sdk::models::ListCommentsResponse> page) {
                answer<Reply>(page, found, find);
            });
    };
}

} // namespace

std::optional<sdk::models::Message> findSentMessage(const std::vector<sdk::models::Message>& newest,
                                                    const SentText<std::int64_t>& sent) {
    for (const auto& message : newest)
        if (message.sender.id == sent.authorId && !sent.known.contains(message.id) &&
            message.parent_message_id == sent.parent && sameText(message.content.text, sent.text))
            return message;
    return std::nullopt;
}

std::optional<sdk::models::Comment> findPostedComment(const std::vector<sdk::models::Comment>& newest,
                                                      const SentText<std::string>& sent) {
    for (const auto& comment : newest)
        if (comment.author.id == sent.authorId && !sent.known.contains(comment.public_id) &&
            comment.parent_comment_public_id == sent.parent && sameText(comment.content.text, sent.text))
            return comment;
    return std::nullopt;
}

std::optional<sdk::models::Message> findSentVoiceMessage(const std::vector<sdk::models::Message>& newest,
                                                         const SentTake& sent) {
    for (const auto& message : newest) {
        const auto id = std::to_string(message.id);
        const auto parent = message.parent_message_id
                                ? std::optional(std::to_string(*message.parent_message_id))
                                : std::nullopt;
        if (message.sender.id == sent.authorId && message.content.type == "audio" &&
            !sent.known.contains(id) && parent == sent.parent)
            return message;
    }
    return std::nullopt;
}

std::optional<sdk::models::Comment> findPostedAudioComment(const std::vector<sdk::models::Comment>& newest,
                                                           const SentTake& sent) {
    for (const auto& comment : newest)
        if (comment.author.id == sent.authorId && comment.content.type == "audio" &&
            !sent.known.contains(comment.public_id) && comment.parent_comment_public_id == sent.parent)
            return comment;
    return std::nullopt;
}

std::optional<sdk::models::Voxlet> findPublishedVoxlet(const std::vector<sdk::models::Voxlet>& newest,
                                                       const std::string& authorId, const std::string& title,
                                                       std::chrono::system_clock::time_point since) {
    for (const auto& voxlet : newest) {
        if (voxlet.author.id != authorId || voxlet.title != title)
            continue;
        const auto made = format::parseTimestamp(voxlet.created_at);
        if (made && *made >= since - kClockGrace)
            return voxlet;
    }
    return std::nullopt;
}

Look<sdk::models::MessageSuccessResponse>
sentMessageLook(app::AppContext& context, std::int64_t conversationId, SentText<std::int64_t> sent) {
    return newestMessagesLook(context, conversationId, [sent = std::move(sent)](const auto& items) {
        return findSentMessage(items, sent);
    });
}

Look<sdk::models::CommentSuccessResponse> postedCommentLook(app::AppContext& context, std::string voxletId,
                                                            SentText<std::string> sent) {
    return newestCommentsLook(context, std::move(voxletId), [sent = std::move(sent)](const auto& items) {
        return findPostedComment(items, sent);
    });
}

Look<sdk::models::MessageSuccessResponse> sentVoiceMessageLook(app::AppContext& context,
                                                               std::int64_t conversationId, SentTake sent) {
    return newestMessagesLook(context, conversationId, [sent = std::move(sent)](const auto& items) {
        return findSentVoiceMessage(items, sent);
    });
}

Look<sdk::models::CommentSuccessResponse> postedAudioCommentLook(app::AppContext& context,
                                                                 std::string voxletId, SentTake sent) {
    return newestCommentsLook(context, std::move(voxletId), [sent = std::move(sent)](const auto& items) {
        return findPostedAudioComment(items, sent);
    });
}

Look<sdk::models::VoxletSuccessResponse> publishedVoxletLook(app::AppContext& context, std::string authorId,
                                                             std::string title,
                                                             std::chrono::system_clock::time_point since) {
    using Reply = sdk::models::VoxletSuccessResponse;
    return [ctx = &context, authorId = std::move(authorId), title = std::move(title),
            since](std::function<void(Found<Reply>)> found) {
        sdk::CursorQuery query;
        query.limit = kLookBack;
        ctx->api->call<sdk::models::GetUserVoxletsResponse>(
            sdk::userVoxletsRequest(authorId, query), CancelToken(),
            [authorId, title, since,
             found = std::move(found)](Result<sdk::models::GetUserVoxletsResponse> page) {
                answer<Reply>(page, found, [&](const auto& items) {
                    return findPublishedVoxlet(items, authorId, title, since);
                });
            });
    };
}

} // namespace sonvela::ui
