#include "ui/compose/page_takes.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "api/api_errors.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "kit/context_helpers.h"
#include "kit/replies.h"
#include "sdk/models/comment_response.h"
#include "sdk/models/create_requests.h"
#include "sdk/models/message.h"
#include "sdk/requests/comment_requests.h"
#include "sdk/requests/conversation_requests.h"
#include "text/time_text.h"
#include "ui/compose/voice_clip.h"
#include "ui/sending/checked_send.h"
#include "ui/sending/sent_lookups.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace sonvela::ui {
namespace {

using app::KeptTake;
using app::KeptTakes;
using app::TakeKind;

/// What differs between a voice message and an audio comment: the words, and the post.
template <typename Reply> struct TakeTraits;

template <> struct TakeTraits<sdk::models::MessageSuccessResponse> {
    static constexpr TakeKind kind = TakeKind::Message;
    static constexpr const char* sending = "Sending voice message";
    static constexpr const char* sent = "Voice message sent";
    static constexpr const char* notSent = "Voice message not sent: ";
    static constexpr const char* again = "Send voice message again";
    static constexpr const char* againDoes = "sends";
    static constexpr const char* wait = "Wait for the last message to send";
    static constexpr const char* laterPlace = "the conversation";
    static constexpr const char* discarded = "Kept voice message discarded";
    static std::optional<sdk::Request> post(const KeptTake& take, const std::string& audioFileId) {
        const auto conversation = app::decimalId(take.place);
        sdk::models::CreateMessageRequest body;
        body.audio_file_id = audioFileId;
        if (take.parent) {
            body.parent_message_id = app::decimalId(*take.parent);
            if (!body.parent_message_id)
                return std::nullopt;
        }
        if (!conversation)
            return std::nullopt;
        return sdk::postMessageRequest(*conversation, body);
    }
    /// Called only once `post` has made the request, so the place reads.
    static MarkedLook<sdk::models::MessageSuccessResponse> look(app::AppContext& context,
                                                                const KeptTake& take, SentTake sent) {
        return sentVoiceMessageLook(context, app::decimalId(take.place).value_or(0), std::move(sent),
                                    std::nullopt);
    }
};

template <> struct TakeTraits<sdk::models::CommentSuccessResponse> {
    static constexpr TakeKind kind = TakeKind::Comment;
    static constexpr const char* sending = "Posting audio comment";
    static constexpr const char* sent = "Audio comment posted";
    static constexpr const char* notSent = "Audio comment not posted: ";
    static constexpr const char* again = "Post audio comment again";
    static constexpr const char* againDoes = "posts";
    static constexpr const char* wait = "Wait for the last comment to post";
    static constexpr const char* laterPlace = "the voxlet";
    static constexpr const char* discarded = "Kept audio comment discarded";
    static std::optional<sdk::Request> post(const KeptTake& take, const std::string& audioFileId) {
        sdk::models::CreateCommentRequest body;
        body.audio_file_id = audioFileId;
        body.parent_comment_id = take.parent;
        return sdk::postCommentRequest(take.place, body);
    }
    static MarkedLook<sdk::models::CommentSuccessResponse> look(app::AppContext& context,
                                                                const KeptTake& take, SentTake sent) {
        return postedAudioCommentLook(context, take.place, std::move(sent), std::nullopt);
    }
};

/// Two sentences, the first given its stop when the service's words came without one.
std::string takeSentences(const std::string& first, const std::string& second) {
    auto text = api::sentenceOf(first);
    api::appendSentence(text, second);
    return text;
}

/// "It's kept: Send voice message again sends it.", with how many more wait beside it.
template <typename Reply> std::string keptText(std::size_t waiting) {
    using Traits = TakeTraits<Reply>;
    const std::string again = std::string(Traits::again) + " " + Traits::againDoes;
    if (waiting <= 1)
        return "It's kept: " + again + " it.";
    return "It's kept, with " + std::to_string(waiting - 1) + " more: " + again + " the oldest first.";
}

/// Uploads and posts the take `id`, marked on its way already. The store is reached only through a
/// weak reference: once the context has gone an answer does nothing. A post whose answer is late is
/// looked for as `sent` before it counts as failed, so a take that went out is never offered again.
template <typename Reply>
void uploadAndPost(app::AppContext& context, std::uint64_t id, std::optional<app::SendMark> mark,
                   SentTake sent, SendWatch watch, std::function<void(Result<Reply>)> onPage,
                   std::shared_ptr<bool> heard) {
    using Traits = TakeTraits<Reply>;
    const std::weak_ptr<KeptTakes> kept = KeptTakes::weakOf(context);
    const auto* found = KeptTakes::of(context).find(id);
    if (!found)
        return;
    const KeptTake take = *found;
    auto finish = [kept, ctx = &context, id, onPage = std::move(onPage), heard](Result<Reply> reply) mutable {
        const auto store = kept.lock();
        if (!store)
            return;
        // One whose fate no look learnt is offered again too, with a warning: the member decides.
        if (reply.ok())
            store->sent(id);
        else
            store->failed(id);
        const std::string reason = reply.ok() ? std::string() : failureWords(reply.error());
        onPage(std::move(reply)); // runs now when the page still stands
        if (*heard || reason.empty())
            return;
        kit::speak(
            *ctx,
            takeSentences(std::string(Traits::notSent) + reason,
                          std::string("It's kept for when you open ") + Traits::laterPlace + " again."),
            a11y::kInterrupt);
    };
    // One wait from the press to the post's answer: the upload's steps are part of the send.
    sdk::Request described;
    described.method = "POST";
    described.path = std::string("(") + Traits::sending + ": its upload, then its post)";
    auto wait = std::make_shared<AnswerWait>(context, described, watch);
    watch.begun = wait;
    VoiceClip::uploadReleased(
        context, take.file, take.seconds, [wait] { wait->stalled(); },
        [kept, ctx = &context, id, take, mark = std::move(mark), sent = std::move(sent), wait,
         watch = std::move(watch), finish = std::move(finish)](Result<std::string> audio) mutable {
            if (!audio.ok()) {
                wait->answered();
                finish(std::move(audio).error());
                return;
            }
            const auto store = kept.lock();
            if (!store)
                return;
            const auto request = Traits::post(take, audio.value());
            if (!request) {
                finish(Error{0, "internal", "The kept recording names no place it can go.", take.place});
                return;
            }
            // The post goes only once the disk holds that it may have gone, with what the service held
            // of the place before it: a crash after it is settled by a look at the next start that counts
            // only what is newer, never offered as plainly kept and sent twice.
            auto look = Traits::look(*ctx, take, std::move(sent));
            auto post = [ctx, kept, id, request = *request, since = std::move(look.since),
                         watch = std::move(watch),
                         finish = std::move(finish)](Result<app::SendMark> read) mutable {
                const auto store = kept.lock();
                if (!store)
                    return;
                if (!read.ok()) { // nothing went out
                    finish(read.error());
                    return;
                }
                auto sendNow = [ctx, kept, request = std::move(request), look = since(read.value()),
                                watch = std::move(watch), finish = std::move(finish)](Result<Unit>) mutable {
                    sendChecked<Reply>(*ctx, std::move(request), std::move(watch), wantedWhile(kept),
                                       std::move(look), std::move(finish));
                };
                store->posting(id, read.value(), std::move(sendNow));
            };
            if (mark)
                look.mark = std::move(mark);
            withMark(look, std::move(post));
        });
}

} // namespace

template <typename Reply>
PageTakes<Reply>::PageTakes(app::AppContext& context, std::string place, kit::Replies& replies, Hooks hooks)
    : m_context(context), m_place(std::move(place)), m_replies(replies), m_hooks(std::move(hooks)) {
    m_changed = KeptTakes::of(m_context).changed.connect([this] {
        if (m_hooks.changed)
            m_hooks.changed();
    });
}

template <typename Reply> std::string PageTakes<Reply>::owner() const {
    return m_context.auth ? m_context.auth->userId() : std::string();
}

template <typename Reply> void PageTakes<Reply>::say(const std::string& text, int mode) const {
    kit::speak(m_context, text, mode);
}

template <typename Reply> std::size_t PageTakes<Reply>::waiting() const {
    return KeptTakes::of(m_context).at(TakeTraits<Reply>::kind, m_place, owner()).size();
}

template <typename Reply>
void PageTakes<Reply>::sendNew(std::uint64_t id, double seconds, std::optional<std::string> parent) {
    KeptTakes::of(m_context).recorded(id, seconds, std::move(parent));
    // Whether the page may send is asked now, as the take goes, not when its recording began.
    if (m_hooks.busy && m_hooks.busy()) {
        say(std::string(TakeTraits<Reply>::wait) + ". " + keptText<Reply>(waiting()), a11y::kQueue);
        return;
    }
    send(id);
}

template <typename Reply> void PageTakes<Reply>::sendAgain() {
    if (m_hooks.recording && m_hooks.recording()) {
        say("Stop recording first", a11y::kQueue);
        return;
    }
    if (m_hooks.busy && m_hooks.busy()) {
        say(TakeTraits<Reply>::wait, a11y::kQueue);
        return;
    }
    const auto kept = KeptTakes::of(m_context).at(TakeTraits<Reply>::kind, m_place, owner());
    if (!kept.empty())
        send(kept.front().id);
}

template <typename Reply> void PageTakes<Reply>::discardKept() {
    auto& store = KeptTakes::of(m_context);
    const auto kept = store.at(TakeTraits<Reply>::kind, m_place, owner());
    if (kept.empty())
        return;
    store.discard(kept.front().id);
    const std::size_t left = kept.size() - 1;
    say(std::string(TakeTraits<Reply>::discarded) +
            (left == 0 ? std::string()
                       : ". " + std::to_string(left) + (left == 1 ? " more is" : " more are") + " kept."),
        a11y::kQueue);
}

template <typename Reply> void PageTakes<Reply>::send(std::uint64_t id) {
    using Traits = TakeTraits<Reply>;
    auto& store = KeptTakes::of(m_context);
    const auto* take = store.find(id);
    if (!take || !store.beginSend(id)) // another page of the place sends it already
        return;
    const auto parent = take->parent;
    if (m_hooks.sending)
        m_hooks.sending(true);
    say(Traits::sending, a11y::kQueue);
    auto heard = std::make_shared<bool>(false);
    auto onPage = m_replies.wrap([this, parent, heard](Result<Reply> reply) {
        *heard = true;
        if (m_hooks.sending)
            m_hooks.sending(false);
        if (!reply.ok()) {
            say(takeSentences(std::string(Traits::notSent) + failureWords(reply.error()),
                              keptText<Reply>(waiting())),
                a11y::kInterrupt);
            return;
        }
        if (m_hooks.posted)
            m_hooks.posted(std::move(reply).value(), parent);
        say(Traits::sent, a11y::kQueue);
    });
    SentTake sent{owner(), parent, take->seconds > 0 ? std::optional(take->seconds) : std::nullopt};
    auto mark = m_hooks.mark ? m_hooks.mark() : std::nullopt;
    uploadAndPost<Reply>(m_context, id, std::move(mark), std::move(sent),
                         SendWatch{m_replies.token(), m_hooks.timers}, std::move(onPage), std::move(heard));
}

template class PageTakes<sdk::models::MessageSuccessResponse>;
template class PageTakes<sdk::models::CommentSuccessResponse>;

} // namespace sonvela::ui
