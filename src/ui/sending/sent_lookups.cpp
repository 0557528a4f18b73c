/*
 * Settles whether a message, comment or voxlet reached the service by reading the service's own
 * lists. A page reader made by pagesOf feeds two paths: markFromNewest reads one page to note what
 * is held, and markedLook builds a look that pagedLook drives back page by page. On a page,
 * findOnPage drops what newerThan doesn't count as new and gives the rest to a matcher of author
 * and content. The mark must be taken before the send goes out, or the send itself would count as
 * already held. Readers keep a pointer to the context, which must outlive them.
 */
#include "ui/sending/sent_lookups.h"

#include "sdk/models/feed.h"
#include "sdk/requests/comment_requests.h"
#include "sdk/requests/conversation_requests.h"
#include "sdk/requests/feed_requests.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sonvela::ui {

namespace {

using sdk::models::Comment;
using sdk::models::Message;
using sdk::models::Voxlet;

// A page of a look: enough to hold the send among what others wrote in the moments since.
constexpr std::int64_t kLookBack = 25;

// Only the ends are trimmed: "hi " sent and "hi" listed are the same, while a change of case or of
// inner spacing makes them differ. A record listed without text compares as an empty one.
bool sameText(const std::optional<std::string>& listed, const std::string& sent) {
    return format::trim(listed.value_or("")) == format::trim(sent);
}

// An unknown or non-finite length counts as a match, so the caller's other conditions decide
// alone.
bool sameLength(std::optional<std::int64_t> listed, std::optional<double> seconds) {
    if (!listed || !seconds || !std::isfinite(*seconds))
        return true; // nothing to tell them apart by
    // The limit itself still matches: a take of 13.5 seconds listed as 12 is 1.5 off and passes,
    // one of 13.6 doesn't.
    return std::abs(static_cast<double>(*listed) - *seconds) <= kLengthTolerance;
}

// Marks hold ids as text, so a message's number is written in decimal. markOfRecords and
// findOnPage must both take ids from idOf, because newerThan compares them as strings.
std::string idOf(const Message& message) {
    return std::to_string(message.id);
}
std::string idOf(const Comment& comment) {
    return comment.public_id;
}
std::string idOf(const Voxlet& voxlet) {
    return voxlet.public_id;
}

// One pass in any order: for a at 10:00, then b and c at 10:05, the mark ends with the time of b
// and the ids b and c.
template <typename Record> app::SendMark markOfRecords(const std::vector<Record>& listed) {
    app::SendMark mark;
    std::optional<format::TimePoint> newest;
    for (const auto& record : listed) {
        const auto at = format::parseTimestamp(record.created_at);
        // A record without a readable time can't be placed before or after anything, so it adds
        // neither a time nor an id.
        if (!at)
            continue;
        // A later time starts the id list afresh, since ids of an older moment no longer break
        // ties. The record that set it is added just below, where its time equals the newest.
        if (!newest || *at > *newest) {
            newest = at;
            mark.newestAt = record.created_at;
            mark.idsAtNewest.clear();
        }
        // Parsed times are compared, not their text, so one moment written in two ways still
        // counts as one.
        if (*at == *newest)
            mark.idsAtNewest.push_back(idOf(record));
    }
    return mark;
}

/// Walks one page (newest first) for the first record newer than the mark that `matches`.
template <typename Record, typename Matches>
PageFinding<Record> findOnPage(const std::vector<Record>& page, const app::SendMark& mark, Matches matches) {
    PageFinding<Record> finding;
    for (const auto& record : page) {
        // Not newer covers two cases: a time at or before the mark, which proves the page reached
        // it, and an unreadable time, which proves nothing and must not end the look.
        if (!newerThan(mark, record.created_at, idOf(record))) {
            // Everything after it is older still: the page reached what the service held before.
            if (format::parseTimestamp(record.created_at))
                finding.reachedMark = true;
            // The walk goes on past a held record because a new one may share its time: with b
            // held at 10:05, a page listing b and then d at 10:05 reaches the mark and can still
            // find d.
            continue;
        }
        // The first match stays, which is the newest of several alike. Later records are still
        // walked, for the mark only.
        if (!finding.found && matches(record))
            finding.found = record;
    }
    return finding;
}

// SentTake carries its reply target as text for messages and comments alike, so the number is
// converted before comparing. No parent stays empty and equals only a take that replies to
// nothing.
std::optional<std::string> decimalParent(const Message& message) {
    if (!message.parent_message_id)
        return std::nullopt;
    return std::to_string(*message.parent_message_id);
}

/// Calls the service for pages of `Page` made by `request(cursor)`.
template <typename Page, typename Request> ReadPage<Page> pagesOf(app::AppContext& context, Request request) {
    // The request maker is called anew for each cursor, so one reader can serve the mark and every
    // page of a look.
    return [ctx = &context, request = std::move(request)](const std::optional<std::string>& cursor,
                                                          std::function<void(Result<Page>)> done) {
        ctx->api->call<Page>(request(cursor), CancelToken(), std::move(done));
    };
}

ReadPage<sdk::models::ListMessagesResponse> messagePages(app::AppContext& context,
                                                         std::int64_t conversationId) {
    return pagesOf<sdk::models::ListMessagesResponse>(context, [conversationId](const auto& cursor) {
        // The order is asked for by name because findOnPage takes an old record as the end of what
        // is new. Listed oldest first, the first page would reach the mark and the look would stop
        // there.
        return sdk::listMessagesRequest(conversationId, cursor, kLookBack, std::string("newest"));
    });
}

ReadPage<sdk::models::ListCommentsResponse> commentPages(app::AppContext& context, std::string voxletId) {
    return pagesOf<sdk::models::ListCommentsResponse>(
        context, [voxletId = std::move(voxletId)](const auto& cursor) {
            return sdk::commentsRequest(voxletId, cursor, kLookBack);
        });
}

ReadPage<sdk::models::GetUserVoxletsResponse> voxletPages(app::AppContext& context, std::string authorId) {
    return pagesOf<sdk::models::GetUserVoxletsResponse>(context,
                                                        [authorId = std::move(authorId)](const auto& cursor) {
                                                            sdk::CursorQuery query;
                                                            query.cursor = cursor;
                                                            // With 25 records a page and at most 20 pages, a
                                                            // look goes back over up to 500 voxlets before it
                                                            // fails as too far.
                                                            query.limit = kLookBack;
                                                            return sdk::userVoxletsRequest(authorId, query);
                                                        });
}

/// The mark of the newest page that `pages` reads.
template <typename Page> ReadMark markFromNewest(ReadPage<Page> pages) {
    return [pages = std::move(pages)](std::function<void(Result<app::SendMark>)> done) {
        pages(std::nullopt, [done = std::move(done)](Result<Page> page) {
            // A failed read is passed on as a failure. An empty mark in its place would make every
            // old record look new, and an earlier text with the same words could pass for this
            // send.
            if (!page.ok())
                return done(page.error());
            done(markOf(page.value().data.items));
        });
    };
}

/// A look through `pages` that finds the send with `find(items, sent, mark)`.
template <typename Reply, typename Page, typename Sent, typename Find>
MarkedLook<Reply> markedLook(ReadPage<Page> pages, Sent sent, std::optional<app::SendMark> mark, Find find) {
    MarkedLook<Reply> look;
    look.mark = std::move(mark);
    // This takes a copy of the reader before the next statement moves it away; swapped, readMark
    // would be left with an emptied one.
    look.readMark = markFromNewest<Page>(pages);
    look.since = [pages = std::move(pages), sent = std::move(sent), find](const app::SendMark& mark) {
        // The finder holds its own copies of the send and the mark, since pages arrive long after
        // this call returns. The mark here is the one given to since, not the optional one stored
        // above.
        return pagedLook<Reply, Page>(
            pages, [sent, mark, find](const auto& items) { return find(items, sent, mark); });
    };
    return look;
}

} // namespace

app::SendMark markOf(const std::vector<Message>& listed) {
    return markOfRecords(listed);
}
app::SendMark markOf(const std::vector<Comment>& listed) {
    return markOfRecords(listed);
}
app::SendMark markOf(const std::vector<Voxlet>& listed) {
    return markOfRecords(listed);
}

bool newerThan(const app::SendMark& mark, const std::string& createdAt, const std::string& id) {
    const auto at = format::parseTimestamp(createdAt);
    // Answering false keeps such a record from being taken for the send.
    if (!at)
        return false;
    const auto held = format::parseTimestamp(mark.newestAt);
    if (!held) // the service held nothing (or nothing with a time): all it lists now is new
        return true;
    if (*at != *held)
        return *at > *held;
    // Times equal, so the id decides: with b and c held at 10:05, d at 10:05 is new and b is not.
    return std::find(mark.idsAtNewest.begin(), mark.idsAtNewest.end(), id) == mark.idsAtNewest.end();
}

// The parent must match too, so the same words sent as a reply and on their own are told apart.
PageFinding<Message> findSentMessage(const std::vector<Message>& page, const SentText<std::int64_t>& sent,
                                     const app::SendMark& mark) {
    return findOnPage(page, mark, [&](const Message& message) {
        return message.sender.id == sent.authorId && message.content.type != "audio" &&
               message.parent_message_id == sent.parent && sameText(message.content.text, sent.text);
    });
}

PageFinding<Comment> findPostedComment(const std::vector<Comment>& page, const SentText<std::string>& sent,
                                       const app::SendMark& mark) {
    return findOnPage(page, mark, [&](const Comment& comment) {
        return comment.author.id == sent.authorId && comment.content.type != "audio" &&
               comment.parent_comment_public_id == sent.parent && sameText(comment.content.text, sent.text);
    });
}

// A take has no text to compare. If its length is unknown, the newest new audio message by the
// author with the same reply target is taken for it.
PageFinding<Message> findSentVoiceMessage(const std::vector<Message>& page, const SentTake& sent,
                                          const app::SendMark& mark) {
    return findOnPage(page, mark, [&](const Message& message) {
        return message.sender.id == sent.authorId && message.content.type == "audio" &&
               decimalParent(message) == sent.parent &&
               sameLength(message.content.duration_seconds, sent.seconds);
    });
}

PageFinding<Comment> findPostedAudioComment(const std::vector<Comment>& page, const SentTake& sent,
                                            const app::SendMark& mark) {
    return findOnPage(page, mark, [&](const Comment& comment) {
        return comment.author.id == sent.authorId && comment.content.type == "audio" &&
               comment.parent_comment_public_id == sent.parent &&
               sameLength(comment.content.duration_seconds, sent.seconds);
    });
}

// Without a reply target, the title and the length tell an author's voxlets apart.
PageFinding<Voxlet> findPublishedVoxlet(const std::vector<Voxlet>& page, const SentVoxlet& sent,
                                        const app::SendMark& mark) {
    return findOnPage(page, mark, [&](const Voxlet& voxlet) {
        return voxlet.author.id == sent.authorId && sameText(voxlet.title, sent.title) &&
               sameLength(voxlet.duration_seconds, sent.seconds);
    });
}

ReadMark conversationMarkRead(app::AppContext& context, std::int64_t conversationId) {
    return markFromNewest(messagePages(context, conversationId));
}

ReadMark commentsMarkRead(app::AppContext& context, std::string voxletId) {
    return markFromNewest(commentPages(context, std::move(voxletId)));
}

ReadMark voxletsMarkRead(app::AppContext& context, std::string authorId) {
    return markFromNewest(voxletPages(context, std::move(authorId)));
}

MarkedLook<sdk::models::MessageSuccessResponse> sentMessageLook(app::AppContext& context,
                                                                std::int64_t conversationId,
                                                                SentText<std::int64_t> sent,
                                                                std::optional<app::SendMark> mark) {
    return markedLook<sdk::models::MessageSuccessResponse>(
        messagePages(context, conversationId), std::move(sent), std::move(mark),
        [](const auto& items, const auto& s, const auto& m) { return findSentMessage(items, s, m); });
}

MarkedLook<sdk::models::CommentSuccessResponse> postedCommentLook(app::AppContext& context,
                                                                  std::string voxletId,
                                                                  SentText<std::string> sent,
                                                                  std::optional<app::SendMark> mark) {
    return markedLook<sdk::models::CommentSuccessResponse>(
        commentPages(context, std::move(voxletId)), std::move(sent), std::move(mark),
        [](const auto& items, const auto& s, const auto& m) { return findPostedComment(items, s, m); });
}

// Reads the same conversation list as sentMessageLook; the finder alone separates voice from text.
MarkedLook<sdk::models::MessageSuccessResponse> sentVoiceMessageLook(app::AppContext& context,
                                                                     std::int64_t conversationId,
                                                                     SentTake sent,
                                                                     std::optional<app::SendMark> mark) {
    return markedLook<sdk::models::MessageSuccessResponse>(
        messagePages(context, conversationId), std::move(sent), std::move(mark),
        [](const auto& items, const auto& s, const auto& m) { return findSentVoiceMessage(items, s, m); });
}

MarkedLook<sdk::models::CommentSuccessResponse> postedAudioCommentLook(app::AppContext& context,
                                                                       std::string voxletId, SentTake sent,
                                                                       std::optional<app::SendMark> mark) {
    return markedLook<sdk::models::CommentSuccessResponse>(
        commentPages(context, std::move(voxletId)), std::move(sent), std::move(mark),
        [](const auto& items, const auto& s, const auto& m) { return findPostedAudioComment(items, s, m); });
}

MarkedLook<sdk::models::VoxletSuccessResponse> publishedVoxletLook(app::AppContext& context, SentVoxlet sent,
                                                                   std::optional<app::SendMark> mark) {
    using Reply = sdk::models::VoxletSuccessResponse;
    if (sent.authorId.empty()) {
        // Nobody known to list the voxlets of: nothing to read first, and a lost answer stays unknown.
        MarkedLook<Reply> unknown;
        // The mark is filled in, whatever the caller passed, because readMark is not set on this
        // path.
        unknown.mark = app::SendMark{};
        unknown.since = [](const app::SendMark&) -> Look<Reply> {
            return [](std::function<void(Found<Reply>)> found) {
                // An error and not an empty result, which would claim that the voxlet isn't there.
                found(Error{0, "no_member", "Sonvela doesn't know whose voxlets to read", {}});
            };
        };
        return unknown;
    }
    // Made in its own statement because arguments are evaluated in no fixed order: inside the call
    // below, sent could be moved from before its authorId is read.
    auto pages = voxletPages(context, sent.authorId);
    return markedLook<Reply>(
        std::move(pages), std::move(sent), std::move(mark),
        [](const auto& items, const auto& s, const auto& m) { return findPublishedVoxlet(items, s, m); });
}

} // namespace sonvela::ui
