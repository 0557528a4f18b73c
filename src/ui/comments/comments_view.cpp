/*
 * Runs the comments pane of one voxlet: it loads pages, follows live events, posts text and audio,
 * plays audio comments and builds their menu. Answers come back through replies().wrap, change the
 * comment store, and then refresh the list and the status. m_loads lets one page load out at a
 * time, while m_posting is shared by text and audio sends so that each sees the other. m_replyTo
 * holds the comment being answered until the reply posts, is cancelled or the composer is hidden.
 * initUi must follow construction, as it makes the controls, the event connections and the first
 * load.
 */
#include "ui/comments/comments_view.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "audio/content_player.h"
#include "auth/auth_manager.h"
#include "context/app_context.h"
#include "context/kept_takes.h"
#include "kit/accessibility.h"
#include "kit/context_helpers.h"
#include "kit/menus.h"
#include "kit/text_helpers.h"
#include "playback/playback_controller.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "sdk/models/audio_file.h"
#include "sdk/models/comment_response.h"
#include "sdk/models/delete_records.h"
#include "sdk/models/feed.h"
#include "sdk/models/reaction_toggle.h"
#include "sdk/requests/comment_requests.h"
#include "text/length_limits.h"
#include "text/readable_speech.h"
#include "text/shortcut_text.h"
#include "text/time_text.h"
#include "text/voxlet_text.h"
#include "ui/comments/comment_actions.h"
#include "ui/link_items.h"
#include "ui/navigation.h"
#include "ui/report_content.h"
#include "ui/save_audio.h"
#include "ui/sending/kept_text_send.h"
#include "ui/sending/sent_lookups.h"
#include "ui/voxlets/voxlet_actions.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <map>

namespace sonvela::ui {

using kit::fromUtf8;
using sdk::models::Comment;

namespace {
constexpr std::int64_t kCommentsPage = 50;
// A live event asks for a shorter page than the 50 of a full load, since it only looks for what
// was just added.
constexpr std::int64_t kNewestSize = 20;
constexpr std::chrono::milliseconds kNewestRetry{1500};

std::string authorLabel(const Comment& comment) {
    return format::displayNameOf(comment.author) + ": audio comment";
}
} // namespace

// The clip and the takes get callbacks into this object. Some touch controls such as m_send, which
// exist only after initUi, so no send may begin before that.
CommentsView::CommentsView(wxWindow* parent, app::AppContext& context, sdk::models::Voxlet voxlet,
                           TimerFactory timers, const platform::Clock* clock)
    : kit::ViewPanel(parent), m_context(context), m_voxlet(std::move(voxlet)), m_source(context, clock),
      m_timers(std::move(timers)), m_player(std::make_unique<audio::ContentPlayer>()),
      m_clip(context, "sonvela-comment", app::TakeKind::Comment, m_voxlet.public_id, this,
             [this](const std::string& message) { onRecordingError(message); }),
      m_takes(
          context, m_voxlet.public_id, replies(),
          {.recording = [this] { return m_clip.isRecording(); },
           .busy = [this] { return m_posting; },
           .sending =
               [this](bool on) {
                   m_posting = on;
                   m_send->SetLabel(on ? kit::fromUtf8("Sending…") : wxString("Send"));
               },
           .posted =
               [this](sdk::models::CommentSuccessResponse reply, const std::optional<std::string>& parent) {
                   appendNewComments({std::move(reply).data});
                   // The member may have picked another comment to answer during the upload, so
                   // reply mode ends only if its target is still the one this clip answered.
                   if (m_replyTo && parent && *parent == m_replyTo->public_id)
                       cancelReply();
                   commentsChanged();
               },
           .changed = [this] { updateKeptAudio(); },
           .mark =
               [this] {
                   // Before the newest page has been listed there is nothing to compare with. The
                   // empty optional says so, where a mark of an empty list would claim that the
                   // voxlet had no comments.
                   return m_loaded ? std::optional(markOf(m_source.comments.items()))
                                   : std::optional<app::SendMark>();
               },
           .timers = m_timers}) {
    // Held in a member, so the question can be replaced by another function that answers without
    // showing a dialog.
    ask = [this](const kit::QuestionOptions& options) { return kit::askYesNo(this, options); };
    m_clip.setPlaceName(m_voxlet.title);
}

CommentsView::~CommentsView() {
    retire();
    m_player->stop();
    // Playback was handed a raw pointer to this pane's player, so it must forget that pointer
    // before m_player is freed with the other members.
    if (m_context.playback)
        m_context.playback->forgetSecondaryPlayer(m_player.get());
}

void CommentsView::initUi() {
    m_list = addList({.caption = "Comments", .source = &m_source, .columns = CommentListSource::columns()});
    m_list->onSelect = [this](std::size_t row) {
        // Row 0 is the oldest loaded comment, so landing on it asks for the page above. Nothing is
        // asked when the last answer said there is no more or while a page is still on its way.
        if (row == 0 && m_hasMore && !m_loads.loading())
            load(CommentPage::Older);
    };
    m_list->onActivate = [this](std::size_t) {
        if (const auto* c = selectedComment())
            startReply(*c);
    };
    m_list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
    m_list->onKey = [this](wxKeyEvent& event) { return onListKey(event); };
    m_actions = addButton({.label = kit::fromUtf8("Comment actions…"),
                           .onClick = [this] { showActions(); },
                           .focusable = false,
                           .section = "list_buttons"});
    m_status = addStatus({.text = kit::fromUtf8("Loading comments…")});
    m_replying = addLabel({});
    m_composer = addTextbox({.caption = "Write a comment", .multiline = true});
    // What is typed is kept as it is typed: leaving the pane, an exit or a crash loses none of it.
    if (const auto kept =
            app::KeptTakes::of(m_context).textOf(myUserId(), app::TakeKind::Comment, m_voxlet.public_id);
        !kept.empty()) {
        // ChangeValue sends no text event, so putting the draft back does not count as typing.
        m_composer->ChangeValue(kit::fromUtf8(kept));
        m_composer->SetInsertionPointEnd();
    }
    m_composer->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        keepDraft();
    });
    m_composer->SetMinSize(FromDIP(wxSize(-1, 60)));
    // The recording key is on no menu: the box says it where the member is.
    kit::setAccessibleDescription(
        m_composer, kit::fromUtf8("Enter posts the comment. " + format::spokenShortcut("Ctrl+R", 0) +
                                  " records an audio comment; pressed again, posts it."));
    kit::bindSendKeys(
        *m_composer, [this] { sendText(); },
        [this] {
            // The key cancels a reply only while no recording runs. During one, Escape belongs to
            // handleKey, which discards the recording and leaves the reply target as it is. False
            // means the key was not used.
            if (!(m_replyTo && !m_clip.isRecording()))
                return false;
            cancelReply();
            return true;
        });
    m_send = addButton({.label = "Send",
                        .onClick = [this] { sendText(); },
                        .focusable = false,
                        .section = "composer_buttons"});
    m_record = addButton({.label = "Record audio comment",
                          .onClick = [this] { toggleRecording(); },
                          .focusable = false,
                          .section = "composer_buttons"});
    // Kept work is reached by keyboard: in the Tab order, the pane's menu and on Ctrl+Shift+R.
    m_postAgain = addButton({.label = "Post audio comment again",
                             .onClick = [this] { postKeptAudio(); },
                             .section = "composer_buttons"});
    m_discardKept = addButton({.label = "Discard kept audio comment",
                               .onClick = [this] { discardKeptAudio(); },
                               .section = "composer_buttons"});
    m_cancelReply = addButton({.label = "Cancel reply",
                               .onClick = [this] { cancelReply(); },
                               .focusable = false,
                               .section = "composer_buttons"});
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // The hook sees a key before the focused control does, so the recording keys work from the
        // list and the box alike. A key that is not handled must be skipped, or it would not reach
        // the control.
        if (!handleKey(event))
            event.Skip();
    });
    m_closed = addLabel({});
    m_cancelReply->Hide();
    m_replying->Hide();
    // Has to come after the last control is made, because it shows, hides or labels nearly all of
    // the composer's controls, m_closed included.
    updateComposer();

    if (m_context.realtime) {
        // Only this voxlet's events count; the other payload fields are not read.
        m_newConnection = realtime::on<realtime::CommentNewEvent>(
            m_context.realtime->events, [this](const realtime::CommentNewEvent& e) {
                if (e.voxletPublicId != m_voxlet.public_id)
                    return;
                // Each event gets one second look of its own, so the flag is cleared before the
                // fetch that may use it up.
                m_newestRetried = false;
                fetchNewest();
                commentsChanged();
            });
        m_deleteConnection = realtime::on<realtime::CommentDeleteEvent>(
            m_context.realtime->events, [this](const realtime::CommentDeleteEvent& e) {
                if (e.voxletPublicId != m_voxlet.public_id)
                    return;
                // The reload replaces the whole list, so older pages loaded above the newest one
                // go too; reaching row 0 fetches them again. If a page is loading now, m_loads
                // keeps this request for later.
                load(CommentPage::Reload);
                commentsChanged();
            });
    }
    if (auto* playback = m_context.playback) {
        // The pane plays through its own player, which takes over the main player's speed now and
        // follows each later change through the signal.
        m_player->setSpeed(playback->contentPlayer().speed());
        m_speedConnection =
            playback->speedChanged.connect([this](float speed) { m_player->setSpeed(speed); });
        // The flag is only ever raised here. Other listeners may share it, and writing false would
        // wipe out their answer.
        m_stopConnection = playback->stopAllRequested.connect([this](bool& stopped) {
            if (playback::stopIfActive(*m_player))
                stopped = true;
            // Forgetting the id also drops an audio address still on its way: toggleAudio compares
            // ids when the answer comes, so the sound does not start after the stop.
            m_playingId.clear();
        });
    }
    m_newestTimer = m_timers(*this, [this] { fetchNewest(); });
    load(CommentPage::First);
}

// Empty for want of an auth manager; callers that compare ids test for empty first.
std::string CommentsView::myUserId() const {
    return m_context.auth ? m_context.auth->userId() : std::string();
}

// Saves what the box holds now under the member, the kind and the voxlet, the same three keys
// initUi reads it back with. Besides each text event, it runs after a send has taken the text and
// after a failure has put it back.
void CommentsView::keepDraft() {
    app::KeptTakes::of(m_context).keepText(myUserId(), app::TakeKind::Comment, m_voxlet.public_id,
                                           m_composer->GetValue().utf8_string(), m_voxlet.title);
}

void CommentsView::speak(const std::string& text, int mode) {
    kit::speak(m_context, text, mode);
}

bool CommentsView::handleKey(wxKeyEvent& event) {
    if (isCtrlR(event)) {
        toggleRecording();
        return true;
    }
    if (isCtrlShiftR(event)) {
        postKeptAudio();
        return true;
    }
    // Escape counts only without modifiers and during a recording. Otherwise the result is false,
    // and the key goes on to the composer, where it can cancel a reply.
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE && m_clip.isRecording()) {
        discardRecording(true);
        return true;
    }
    return false;
}

// True means the caller may go on and leave the text behind; false means the member chose to keep
// writing, and the focus is back in the box. Blank text, or a pane whose composer is not made yet,
// needs no question. The text itself is not cleared here.
bool CommentsView::confirmDiscardText() {
    if (!m_composer || m_composer->GetValue().Strip(wxString::both).empty())
        return true;
    if (ask({.title = "Discard comment",
             .message = "Discard the comment you are writing?",
             .okLabel = "Discard",
             .cancelLabel = "Keep writing",
             .warning = true}))
        return true;
    m_composer->SetFocus();
    return false;
}

// One command either starts a recording or ends it, and an ended one is sent or thrown away by its
// length: 0.9 seconds is discarded, exactly 1.0 is sent. The right to comment is tested first, so
// neither half works once comments are closed or the member is signed out.
void CommentsView::toggleRecording() {
    if (!canComment()) {
        speak(m_voxlet.comments_closed ? "Comments are closed" : "Sign in to comment", a11y::kQueue);
        return;
    }
    if (m_clip.isRecording()) {
        const double seconds = m_clip.stop();
        if (seconds < 1.0) {
            discardRecording(false);
            speak("Too short to post", a11y::kQueue);
            return;
        }
        sendAudio(seconds);
        return;
    }
    // Tested only on the way to a new recording. m_posting covers written comments too, so a clip
    // cannot begin while one of those is still being sent.
    if (m_posting) {
        speak("Wait for the last comment to post", a11y::kQueue);
        return;
    }
    // Ends the pane's own playback before the recording begins, so a playing comment does not
    // sound into it. It stays stopped even if the recording then fails to start.
    m_player->stop();
    if (const auto error = m_clip.start()) {
        speak("Couldn't record: " + *error, a11y::kInterrupt);
        return;
    }
    // Changed only after start has succeeded, so the button does not offer to stop a recording
    // that never began.
    m_record->SetLabel("Stop and post");
    speak(std::string(m_replyTo ? "Recording a reply. " : "Recording. ") +
              format::spokenShortcut("Ctrl+R", 0) + " posts it, Escape discards it.",
          a11y::kQueue);
}

void CommentsView::sendAudio(double seconds) {
    m_record->SetLabel("Record audio comment");
    // The target is taken now: the clip answers it even when reply mode ends during the upload.
    std::optional<std::string> parent;
    if (m_replyTo)
        parent = m_replyTo->public_id;
    // The finished clip passes to m_takes, which reports back through the callbacks set in the
    // constructor: sending changes the button, posted adds the row, and changed updates the two
    // buttons for kept audio.
    m_takes.sendNew(m_clip.release(), seconds, std::move(parent));
}

void CommentsView::postKeptAudio() {
    m_takes.sendAgain();
}

void CommentsView::discardKeptAudio() {
    m_takes.discardKept();
}

void CommentsView::updateKeptAudio() {
    // A change may be reported before initUi has made the buttons.
    if (!m_postAgain)
        return;
    const bool shown = canComment() && m_takes.waiting() > 0;
    const auto* focus = wxWindow::FindFocus();
    // The focus is moved while the buttons are still visible; hiding the focused one would leave
    // the keyboard without a place.
    if (!shown && (focus == m_postAgain || focus == m_discardKept))
        m_composer->SetFocus();
    m_postAgain->Show(shown);
    m_discardKept->Show(shown);
    Layout();
}

void CommentsView::discardRecording(bool announce) {
    m_clip.discard();
    m_record->SetLabel("Record audio comment");
    if (announce)
        speak("Audio comment discarded", a11y::kQueue);
}

void CommentsView::onRecordingError(const std::string& message) {
    // The member hears one message, not two: the plain discard words when the message is empty,
    // otherwise only the failure spoken below.
    discardRecording(message.empty());
    if (!message.empty())
        speak("Recording failed: " + message, a11y::kInterrupt);
}

// Asks for one page and merges the answer. Only Older sends the cursor; First and Reload go
// without it and so read from the newest comment.
void CommentsView::load(CommentPage page) {
    if (!m_loads.begin(page))
        return;
    const auto cursor = page == CommentPage::Older ? m_cursor : std::nullopt;
    m_context.api->call<sdk::models::ListCommentsResponse>(
        sdk::commentsRequest(m_voxlet.public_id, cursor, kCommentsPage), replies().token(),
        replies().wrap([this, page](Result<sdk::models::ListCommentsResponse> reply) {
            // Taken before the result is looked at, so a failed load also frees the gate;
            // otherwise one error would block all later pages.
            const auto next = m_loads.finish();
            if (!reply.ok()) {
                kit::reportStatus(m_context, m_status,
                                  "Couldn't load comments: " + fromUtf8(reply.error().message),
                                  a11y::kInterrupt);
            } else {
                auto data = std::move(reply).value().data;
                // True once the newest page has been listed. Send marks depend on it, and an older
                // page by itself would not show what the voxlet held last.
                m_loaded = m_loaded || page != CommentPage::Older;
                const std::size_t gained = m_source.comments.mergePage(page, std::move(data.items));
                // Both values follow every answer. After a reload they point behind the newest
                // page again, which matches the list that was just replaced.
                m_hasMore = data.has_more;
                m_cursor = data.next_cursor;
                m_list->refresh(true);
                // A first load goes to the newest comment, row 49 of 50, while a reload or older
                // page moves only when no row is selected. The empty test comes first because
                // count() - 1 would wrap round at zero.
                if (!m_source.comments.empty() && (page == CommentPage::First || !m_list->selection()))
                    m_list->select(m_source.count() - 1);
                updateStatus();
                // Counts what was really added: a page of 50 that overlaps the loaded comments by
                // 2 is spoken as 48.
                if (page == CommentPage::Older && gained > 0)
                    speak(format::countNoun(static_cast<std::int64_t>(gained), "older comment"),
                          a11y::kQueue);
            }
            // A deletion heard while this page loaded reloads now, so it is not lost.
            if (next)
                load(*next);
        }));
}

// Runs for a live event and again from the timer. It does not pass through m_loads, so it can
// overlap a page load; the store's id test keeps a comment from being listed twice.
void CommentsView::fetchNewest() {
    m_context.api->call<sdk::models::ListCommentsResponse>(
        sdk::commentsRequest(m_voxlet.public_id, std::nullopt, kNewestSize), replies().token(),
        replies().wrap([this](Result<sdk::models::ListCommentsResponse> reply) {
            // Fails without a word, since the member did not ask for this fetch; the next event
            // tries again.
            if (!reply.ok())
                return;
            auto items = std::move(reply).value().data.items;
            // The page comes newest first, but appendNew keeps the order it is given, so 9, 8, 7
            // must become 7, 8, 9.
            std::reverse(items.begin(), items.end());
            const auto added = appendNewComments(std::move(items));
            // Nothing is added either when the comment is already listed, for example one posted
            // from this pane whose own answer came first.
            if (added.empty()) {
                // The service may not list yet a comment whose event came first: one more look.
                if (!m_newestRetried) {
                    // Raised before the wait, so a second empty answer ends the search instead of
                    // starting the timer again.
                    m_newestRetried = true;
                    m_newestTimer->start(kNewestRetry, true);
                }
                return;
            }
            const std::string me = m_context.auth ? m_context.auth->userId() : std::string();
            for (const auto& c : added) {
                // The member's own comment is left out, as the pane speaks its posting elsewhere.
                // With an empty id nobody's is left out.
                if (!me.empty() && c.author.id == me)
                    continue;
                const std::string what =
                    isAudioComment(c) ? "an audio comment"
                                      : format::readableSpeech(format::trim(c.content.text.value_or("")));
                // The address test below singles out the last new comment. Of three that arrive
                // together while the list follows its end, the first two are spoken and the third
                // goes through sayOwnChange.
                const std::string text = format::displayNameOf(c.author) + " commented: " + what;
                // Followed onto the new last row of the focused list, a running screen reader reads it.
                if (m_followedLast && &c == &added.back())
                    kit::sayOwnChange(m_context, m_list->window(), text, a11y::kQueue);
                else
                    speak(text, a11y::kQueue);
            }
        }));
}

std::vector<Comment> CommentsView::appendNewComments(std::vector<Comment> incoming) {
    const auto selection = m_list->selection();
    // Has to be worked out before the append, while count() is still the old one. With 10 rows, a
    // selection on row 9 follows the new comment down, and one on row 4 stays where the member is
    // reading. No selection counts as following.
    const bool followTail = !selection || *selection + 1 == m_source.count();
    // Cleared on each call, so fetchNewest reads the outcome of its own append and not of an
    // earlier one.
    m_followedLast = false;
    auto added = m_source.comments.appendNew(std::move(incoming));
    if (!added.empty()) {
        m_list->refresh(true);
        if (followTail) {
            m_list->select(m_source.count() - 1);
            m_followedLast = true;
        }
        updateStatus();
    }
    return added;
}

bool CommentsView::canComment() const {
    return !m_voxlet.comments_closed && kit::signedIn(m_context);
}

// The pointer leads into the store's vector, so it holds only until the comments next change.
// Anything that runs later must copy the comment or its id, as the menu handlers do. Null when no
// row is selected or the selection lies past the end.
const Comment* CommentsView::selectedComment() const {
    const auto row = m_list ? m_list->selection() : std::nullopt;
    if (!row || *row >= m_source.count())
        return nullptr;
    return &m_source.at(*row);
}

void CommentsView::updateVoxlet(const sdk::models::Voxlet& voxlet) {
    // Comments may have been closed or opened since the last copy, so the composer is decided anew
    // from this one.
    m_voxlet = voxlet;
    updateComposer();
}

bool CommentsView::composerHasFocus() const {
    const wxWindow* focus = wxWindow::FindFocus();
    return focus && (focus == m_composer || focus == m_send || focus == m_cancelReply);
}

void CommentsView::updateComposer() {
    const bool closed = m_voxlet.comments_closed;
    const bool signedIn = kit::signedIn(m_context);
    const bool can = !closed && signedIn;
    // Read before anything is hidden, because hiding the focused control can move the focus and
    // the answer would be lost.
    const bool hadFocus = composerHasFocus();
    if (auto* caption = captionOf(m_composer))
        caption->Show(can);
    m_composer->Show(can);
    m_send->Show(can);
    m_record->Show(can);
    m_postAgain->Show(can && m_takes.waiting() > 0);
    m_discardKept->Show(can && m_takes.waiting() > 0);
    if (!can) {
        // A recording that is still running could not be posted any more, since toggleRecording
        // refuses before it comes to its stop branch.
        if (m_clip.isRecording())
            discardRecording(false);
        // The target goes with the composer, so a Send after commenting opens again is not
        // silently a reply to a comment the member no longer sees named.
        m_cancelReply->Hide();
        m_replying->Hide();
        m_replyTo.reset();
    }
    // Closed is named first, because signing in would not help then.
    m_closed->SetLabel(closed ? "Comments are closed." : signedIn ? "" : "Sign in to comment.");
    m_closed->Show(!can);
    // The control that had the focus is hidden now, so the keyboard goes to the list, which stays
    // in view.
    if (hadFocus && !can)
        m_list->focus();
    Layout();
}

void CommentsView::startReply(const Comment& comment) {
    if (!canComment()) {
        speak(m_voxlet.comments_closed ? "Comments are closed" : "Sign in to reply", a11y::kQueue);
        return;
    }
    // A copy rather than a pointer, since the target must outlast a reload that replaces the list.
    // Replying to another comment simply overwrites it.
    m_replyTo = comment;
    const std::string name = format::displayNameOf(comment.author);
    m_replying->SetLabel(fromUtf8("Replying to " + name + ". Escape cancels."));
    m_replying->Show();
    m_cancelReply->Show();
    Layout();
    m_composer->SetFocus();
    speak("Replying to " + name, a11y::kQueue);
}

void CommentsView::cancelReply() {
    if (!m_replyTo)
        return;
    // Asked while the button is still visible. Only a member standing on it is moved to the box;
    // anywhere else the focus stays put.
    const bool onButton = wxWindow::FindFocus() == m_cancelReply;
    m_replyTo.reset();
    m_replying->Hide();
    m_cancelReply->Hide();
    Layout();
    if (onButton)
        m_composer->SetFocus();
}

void CommentsView::sendText() {
    // Enter does nothing during a recording: the clip has to be posted or discarded first, so the
    // two kinds of comment do not mix.
    if (m_clip.isRecording())
        return;
    if (m_posting) {
        speak("Wait for the last comment to post", a11y::kQueue);
        return;
    }
    // Refused here, with the text left in the box, so it can be shortened rather than lost.
    if (const auto refusal = format::overLimitText(
            "comment", format::kCommentTextLimit, m_composer->GetValue().Strip(wxString::both).utf8_string());
        !refusal.empty()) {
        speak(refusal, a11y::kInterrupt);
        return;
    }
    // The box gives up the text here. From now on it lives in the request and in the record
    // postComment makes, and a failed answer puts it back.
    const std::string text = kit::takeText(*m_composer);
    if (text.empty()) {
        speak("Write something first", a11y::kQueue);
        return;
    }
    // Set before the request goes out, so a second Enter is turned away by the test above. The
    // answer's handler clears it.
    m_posting = true;
    m_send->SetLabel(kit::fromUtf8("Sending…"));
    sdk::models::CreateCommentRequest request;
    request.text_content = text;
    if (m_replyTo)
        request.parent_comment_id = m_replyTo->public_id;
    postComment(std::move(request));
    keepDraft(); // the box's record goes only after the sent text's own record was asked for
}

void CommentsView::postComment(sdk::models::CreateCommentRequest request) {
    const std::string text = request.text_content.value_or("");
    const auto parent = request.parent_comment_id;
    // Shared by the two handlers below. It turns true only if the pane's handler really ran, which
    // tells the outer one whether the failure has already been spoken.
    auto heard = std::make_shared<bool>(false);
    auto onPane =
        replies().wrap([this, text, parent, heard](Result<sdk::models::CommentSuccessResponse> reply) {
            *heard = true;
            m_posting = false;
            m_send->SetLabel("Send");
            if (!reply.ok()) {
                // Put before whatever was typed while the comment was on its way, so neither text
                // is lost.
                kit::prependText(*m_composer, text); // as the store holds it again
                keepDraft();
                speak("Comment not posted: " + failureWords(reply.error()), a11y::kInterrupt);
                return;
            }
            appendNewComments({std::move(reply).value().data});
            if (m_replyTo && parent && *parent == m_replyTo->public_id)
                cancelReply();
            commentsChanged();
            speak("Comment posted", a11y::kQueue);
        });
    // The text is kept on disk from the press until the service answers for it, so a comment that did
    // not post comes back in the voxlet's comment box (this pane, or the next one) instead of being
    // lost. A lost answer is settled by reading the comments back to what the voxlet held as the send
    // began (what the pane lists, or read first when it had not loaded): a comment that posted is
    // never given back.
    app::KeptText kept;
    kept.kind = app::TakeKind::Comment;
    kept.place = m_voxlet.public_id;
    kept.placeName = m_voxlet.title;
    kept.owner = myUserId();
    kept.text = text;
    kept.parent = parent;
    SentText<std::string> sent{myUserId(), text, parent};
    auto mark = m_loaded ? std::optional(markOf(m_source.comments.items())) : std::nullopt;
    // The last callback holds the context and not the pane, because the answer can come after the
    // pane is gone. It offers the answer to the pane first and speaks a failure itself only when
    // nobody heard it.
    sendKeptText<sdk::models::CommentSuccessResponse>(
        m_context, std::move(kept), sdk::postCommentRequest(m_voxlet.public_id, request),
        SendWatch{replies().token(), m_timers},
        postedCommentLook(m_context, m_voxlet.public_id, std::move(sent), std::move(mark)),
        [onPane, heard, ctx = &m_context](Result<sdk::models::CommentSuccessResponse> reply) mutable {
            // Both values are read out before the reply is moved into the pane's handler, after
            // which it must not be asked again.
            const bool failed = !reply.ok();
            const std::string reason = failed ? failureWords(reply.error()) : std::string();
            onPane(std::move(reply)); // runs now when the pane still stands
            if (*heard || !failed)
                return;
            kit::speak(*ctx,
                       "Comment not posted: " + reason +
                           ". It will be back in the comment box when you open the voxlet again.",
                       a11y::kInterrupt);
        });
}

void CommentsView::commentsChanged() {
    if (onCommentsChanged)
        onCommentsChanged();
}

void CommentsView::setStatus(const wxString& text) {
    m_status->SetLabelText(text);
}

void CommentsView::updateStatus() {
    const auto n = static_cast<std::int64_t>(m_source.count());
    // Only the empty list is reported with a speech mode; a count changes the label alone, such as
    // "50 comments, more available".
    if (n == 0) {
        kit::reportStatus(m_context, m_status, "No comments yet", a11y::kQueue);
        return;
    }
    setStatus(fromUtf8(format::countNoun(n, "comment") + (m_hasMore ? ", more available" : "")));
}

// Kept audio belongs to the voxlet and not to a row, so the menu can exist without a selection.
// Null means there is nothing to offer, and showActions then opens no menu.
std::unique_ptr<wxMenu> CommentsView::makeActionsMenu() {
    const auto* selected = selectedComment();
    const bool kept = canComment() && m_takes.waiting() > 0;
    if (!selected && !kept)
        return nullptr;
    auto menu = std::make_unique<wxMenu>();
    if (selected)
        appendCommentActions(*menu, *selected);
    if (kept) {
        if (menu->GetMenuItemCount() > 0)
            menu->AppendSeparator();
        kit::appendMenuItem(*menu, "Post audio comment &again\tCtrl+Shift+R", [this] { postKeptAudio(); });
        kit::appendMenuItem(*menu, "&Discard kept audio comment", [this] { discardKeptAudio(); });
    }
    return menu;
}

// Collects the facts, lets commentActions choose and order the items, and gives each a handler.
// The handlers capture copies of the comment or its id, because the reference leads into the
// store, which an answer may change before an item is chosen.
void CommentsView::appendCommentActions(wxMenu& menu, const sdk::models::Comment& comment) {
    CommentActionFacts facts;
    facts.signedIn = kit::signedIn(m_context);
    facts.me = m_context.auth ? m_context.auth->userId() : std::string();
    facts.commentsClosed = m_voxlet.comments_closed;
    facts.recording = m_clip.isRecording();
    // The id stays set after a pause or at the end of the sound, so the player's state is needed
    // as well; a paused comment gets Play.
    facts.playingThis =
        m_playingId == comment.public_id && m_player->status().state == audio::ContentPlayer::Playing;
    facts.reactionTypesKnown = !m_context.reactionTypes.empty();
    facts.voxletAuthorId = m_voxlet.author.id;
    facts.canModerate = canModerate;

    for (const auto action : commentActions(comment, facts)) {
        switch (action) {
        case CommentAction::Reply:
            kit::appendMenuItem(menu, "&Reply\tEnter", [this, comment] { startReply(comment); });
            break;
        case CommentAction::StopAndPost:
            kit::appendMenuItem(menu, "Stop and post the a&udio comment\tCtrl+R",
                                [this] { toggleRecording(); });
            break;
        case CommentAction::AudioReply:
            kit::appendMenuItem(menu, "A&udio reply", [this, comment] {
                // Reply mode comes first, so the recording is announced as a reply and sendAudio
                // finds the target when it ends.
                startReply(comment);
                toggleRecording();
            });
            break;
        case CommentAction::Play:
        case CommentAction::Pause:
            kit::appendMenuItem(menu, action == CommentAction::Pause ? "&Pause\tSpace" : "&Play\tSpace",
                                [this, comment] { toggleAudio(comment); });
            break;
        case CommentAction::SaveAudio:
            kit::appendMenuItem(menu, kit::fromUtf8("&Save audio…"), [this, comment] {
                saveAudio(this, m_context, replies().token(), m_voxlet.title + " comment",
                          sdk::commentAudioRequest(comment.public_id));
            });
            break;
        case CommentAction::React: {
            // The parent menu takes ownership in AppendSubMenu, so the submenu is not deleted
            // here.
            auto* submenu = new wxMenu;
            for (const auto& type : m_context.reactionTypes) {
                const bool selectedType = comment.my_reaction_type_name == type.name;
                kit::appendMenuItem(
                    *submenu,
                    voxletActions::menuLabel(format::reactionLabel(type, std::nullopt, selectedType)),
                    [this, id = comment.public_id, name = type.name] { react(id, name); });
            }
            menu.AppendSubMenu(submenu, "Re&act");
            break;
        }
        case CommentAction::ViewProfile:
            kit::appendMenuItem(menu, "&View profile",
                                [this, authorId = comment.author.id] { openProfile(m_context, authorId); });
            break;
        case CommentAction::CopyText:
            kit::appendMenuItem(menu, "&Copy text", [this, comment] { copyText(comment); });
            break;
        case CommentAction::Links:
            appendLinkItems(menu, this, *m_context.announcer, commentText(comment));
            break;
        case CommentAction::GoToReplied:
            // The dereference holds because commentActions offers this item only when the parent
            // id is set.
            kit::appendMenuItem(menu, "&Go to the comment it replies to",
                                [this, parent = *comment.parent_comment_public_id] { goToReplied(parent); });
            break;
        case CommentAction::Delete:
            kit::appendMenuItem(menu, "&Delete", [this, id = comment.public_id] { remove(id); });
            break;
        case CommentAction::Report:
            kit::appendMenuItem(menu, kit::fromUtf8("Repor&t…"), [this, id = comment.public_id] {
                reportContent(this, m_context, replies().token(), "comment", id, "this comment");
            });
            break;
        }
    }
}

void CommentsView::showActions() {
    // PopupMenu returns once the menu is dismissed, so the menu may be freed at the end of this
    // block.
    if (auto menu = makeActionsMenu())
        m_list->window()->PopupMenu(menu.get());
}

void CommentsView::react(const std::string& commentId, const std::string& reactionType) {
    m_context.api->call<sdk::models::ToggleReactionResponse>(
        sdk::commentReactionRequest(commentId, reactionType), replies().token(),
        replies().wrap([this, commentId, reactionType](Result<sdk::models::ToggleReactionResponse> reply) {
            if (!reply.ok()) {
                speak("Couldn't react: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            // The counts in the row come from a fresh read of the comment, which takes the place
            // of the stored one. The outcome is spoken without waiting for that read.
            m_context.api->call<sdk::models::CommentSuccessResponse>(
                sdk::commentRequest(commentId), replies().token(),
                replies().wrap([this](Result<sdk::models::CommentSuccessResponse> fresh) {
                    // The reaction itself went through, so a failed read is not reported and the
                    // row keeps its former counts.
                    if (!fresh.ok())
                        return;
                    m_source.comments.replace(fresh.value().data);
                    m_list->refresh(true);
                }));
            const auto& outcome = reply.value().data;
            speak(format::reactionOutcomeText(outcome.action, outcome.reaction_type, reactionType),
                  a11y::kQueue);
        }));
}

void CommentsView::remove(const std::string& commentId) {
    m_context.api->call<sdk::models::DeletedResponse>(
        sdk::deleteCommentRequest(commentId), replies().token(),
        replies().wrap([this, commentId](Result<sdk::models::DeletedResponse> reply) {
            if (!reply.ok()) {
                speak("Couldn't delete: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            // The row goes only after the service has agreed. If a live event has already reloaded
            // the list without it, this finds nothing and changes nothing.
            m_source.comments.remove(commentId);
            m_list->refresh(true);
            updateStatus();
            speak("Comment deleted", a11y::kQueue);
            commentsChanged();
        }));
}

void CommentsView::copyText(const Comment& comment) {
    if (kit::copyToClipboard(fromUtf8(commentText(comment))))
        speak("Copied", a11y::kQueue);
    else
        speak("Couldn't use the clipboard", a11y::kInterrupt);
}

void CommentsView::goToReplied(const std::string& parentId) {
    // Only loaded rows can be found, so a reply to a comment on an older page not fetched yet ends
    // in the spoken message.
    if (!m_list->selectKey(parentId))
        speak("That comment isn't loaded", a11y::kQueue);
}

bool CommentsView::onListKey(wxKeyEvent& event) {
    // Space is taken only for an audio comment and without modifiers; false leaves it to the list.
    if (event.GetKeyCode() != WXK_SPACE || event.HasAnyModifiers())
        return false;
    const auto* c = selectedComment();
    if (!c || !isAudioComment(*c))
        return false;
    toggleAudio(*c);
    return true;
}

void CommentsView::toggleAudio(const Comment& comment) {
    using State = audio::ContentPlayer::State;
    // The player's state counts only for the comment it was last used for. With one comment
    // playing, Space on another gives Idle here, so the other's audio is requested instead of the
    // first being paused.
    const int state = m_playingId == comment.public_id ? m_player->status().state : State::Idle;
    if (state == State::Playing) {
        m_player->pause();
        speak("Paused", a11y::kQueue);
        return;
    }
    auto* playback = m_context.playback;
    // The main playback gives way to the comment. The state is tested because togglePause on a
    // paused player would start it.
    if (playback && playback->contentPlayer().status().state == State::Playing)
        playback->togglePause();
    const std::string label = authorLabel(comment);
    // The player still has this comment open, so it goes on or starts over without asking for the
    // address again.
    if (state == State::Paused || state == State::Finished) {
        m_player->play();
        if (playback)
            playback->setSecondaryPlayer(m_player.get(), label);
        return;
    }
    // Set before the request, so the answer can tell whether this comment is still the one wanted.
    m_playingId = comment.public_id;
    m_context.api->call<sdk::models::AudioUrlSuccessResponse>(
        sdk::commentAudioRequest(comment.public_id), replies().token(),
        replies().wrap(
            [this, id = comment.public_id, label](Result<sdk::models::AudioUrlSuccessResponse> reply) {
                // Another comment was chosen or everything was stopped while the address was on
                // its way, so this answer is dropped.
                if (m_playingId != id)
                    return;
                if (!reply.ok()) {
                    speak("Couldn't play: " + reply.error().message, a11y::kInterrupt);
                    return;
                }
                m_player->open(reply.value().data.signedUrl, 0);
                if (m_context.playback)
                    m_context.playback->setSecondaryPlayer(m_player.get(), label);
            }));
}

} // namespace sonvela::ui
