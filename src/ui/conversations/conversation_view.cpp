/*
 * Shows one conversation: its message list, the box and recorder for answering, and a button for a
 * game table. The constructor sets up the helpers; initUi makes the controls, then starts the
 * reads, timers and live connections. Messages arrive by page load, by the reply to a send and by
 * live event, and meet in m_source.messages, while m_arrivedMeanwhile remembers those that came
 * during a replacing load. Text and voice share m_sending, so a new one waits for the last.
 * Replies that use the page go through replies() or check its token, since the page may close
 * first.
 */
#include "ui/conversations/conversation_view.h"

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
#include "kit/view_stack.h"
#include "platform/clock.h"
#include "playback/playback_controller.h"
#include "realtime/live_events.h"
#include "realtime/realtime_service.h"
#include "sdk/models/audio_file.h"
#include "sdk/models/conversation_actions.h"
#include "sdk/models/delete_records.h"
#include "sdk/requests/conversation_requests.h"
#include "text/conversation_text.h"
#include "text/length_limits.h"
#include "text/shortcut_text.h"
#include "text/voxlet_text.h"
#include "ui/link_items.h"
#include "ui/navigation.h"
#include "ui/report_content.h"
#include "ui/save_audio.h"
#include "ui/sending/kept_text_send.h"
#include "ui/sending/sent_lookups.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <spdlog/spdlog.h>

#include <filesystem>
#include <map>
#include <utility>

namespace sonvela::ui {

using kit::fromUtf8;
using sdk::models::Message;

namespace {
constexpr std::int64_t kMessagesPage = 25;
// Sets the pace of two timers: the check for messages to mark as read and the poll of the game
// table.
constexpr std::chrono::milliseconds kConversationTick{1000};
const char* const kRecordLabel = "Record voice message";

/// The page of that conversation on the stack, if one is open there.
ConversationView* openConversationPage(kit::ViewStack& stack, std::int64_t conversationId) {
    for (auto* page : stack.pages())
        if (auto* view = dynamic_cast<ConversationView*>(page);
            view && view->conversationId() == conversationId)
            return view;
    return nullptr;
}

// A text of exactly 80 is returned whole; one of 81 is cut to its first 80 with an ellipsis added.
std::string previewOf(const Message& message) {
    // Cut by characters, not bytes, so a name in any script stays whole.
    const wxString text = fromUtf8(format::messageText(message));
    if (text.length() <= 80)
        return text.utf8_string();
    return (text.Left(80) + wxString::FromUTF8("…")).utf8_string();
}
} // namespace

// The callbacks given to m_voiceClip and m_takes capture this and reach controls that initUi
// creates later, so whatever they call must cope with a page whose controls aren't there yet, as
// updateKeptVoice does.
ConversationView::ConversationView(wxWindow* parent, app::AppContext& context, std::int64_t conversationId,
                                   const wxString& title, TimerFactory timers, const platform::Clock* clock)
    : kit::ViewPanel(parent), m_context(context), m_conversationId(conversationId), m_source(clock),
      m_clock(clock ? *clock : platform::systemClock()), m_timers(std::move(timers)),
      m_player(std::make_unique<audio::ContentPlayer>()),
      m_voiceClip(context, "sonvela-message", app::TakeKind::Message, std::to_string(conversationId), this,
                  [this](const std::string& message) { onRecordingError(message); }),
      m_takes(
          context, std::to_string(conversationId), replies(),
          {.recording = [this] { return m_voiceClip.isRecording(); },
           .busy = [this] { return m_sending; },
           .sending = [this](bool on) { m_sending = on; },
           .posted =
               [this](sdk::models::MessageSuccessResponse reply, const std::optional<std::string>& parent) {
                   appendMessages({std::move(reply).data});
                   // The take carries its parent as text, hence the conversion. Reply mode ends
                   // only if it still points at the message this clip answered; a target picked
                   // during the upload stays.
                   if (m_replyTarget && parent && std::to_string(m_replyTarget->id) == *parent)
                       clearReply();
               },
           .changed = [this] { updateKeptVoice(); },
           .mark =
               [this] {
                   // Without a loaded page there is no mark. An empty list at that point would say
                   // nothing about what the conversation holds.
                   return m_loaded ? std::optional(markOf(m_source.messages))
                                   : std::optional<app::SendMark>();
               },
           .timers = m_timers}) {
    setTitle(title);
    m_voiceClip.setPlaceName(title.utf8_string());
}

// Pending replies are cut off first, then the timer and the player are stopped. The playback
// controller has to forget the player before m_player is destroyed, or it would keep a pointer to
// a deleted object.
ConversationView::~ConversationView() {
    m_lifetimeToken.cancel();
    m_loadToken.cancel();
    retire();
    if (m_readTimer)
        m_readTimer->stop();
    m_player->stop();
    if (m_context.playback)
        m_context.playback->forgetSecondaryPlayer(m_player.get());
}

void ConversationView::speak(const std::string& text, int mode) {
    kit::speak(m_context, text, mode);
}

std::string ConversationView::myUserId() const {
    return m_context.auth ? m_context.auth->userId() : std::string();
}

// The order matters: the controls come first, since updateComposer and the load replies use them
// without a null check. Connections and timers follow, and the first reads start after the
// composer has its initial state.
void ConversationView::initUi() {
    m_game = addButton({.label = "Game", .onClick = [this] { openHeldTable(); }});
    m_game->Hide();
    m_source.avatars = m_context.avatars;
    m_source.myUserId = myUserId();
    m_list = addList({.caption = "Messages", .source = &m_source, .columns = MessageListSource::columns()});
    m_list->onSelect = [this](std::size_t row) {
        // Reaching the top row fetches the page before it. The m_loading test keeps repeated
        // selections of that row from asking again while a load is on its way.
        if (row == 0 && m_hasOlder && !m_loading)
            load(Page::Older);
    };
    m_list->onActivate = [this](std::size_t) {
        const auto* m = selectedMessage();
        if (!m)
            return;
        // Enter on a hidden message uncovers it, and a second Enter then starts the reply. System
        // messages can't be answered.
        if (isHiddenMessage(*m, m_source.revealedMessages))
            reveal(m->id);
        else if (!format::isSystemMessage(*m))
            startReply(*m);
    };
    m_list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
    m_list->onKey = [this](wxKeyEvent& event) { return onListKey(event); };
    m_actions = addButton({.label = fromUtf8("Message actions…"),
                           .onClick = [this] { showActions(); },
                           .focusable = false,
                           .section = "list_buttons"});
    m_status = addStatus({.text = fromUtf8("Loading messages…")});
    m_replying = addLabel({});
    m_composer = addTextbox({.caption = "Write a message", .multiline = true});
    m_composer->SetMinSize(FromDIP(wxSize(-1, 60)));
    // The recording key is on no menu: the box says it where the member is.
    kit::setAccessibleDescription(m_composer,
                                  fromUtf8("Enter sends the message. " + format::spokenShortcut("Ctrl+R", 0) +
                                           " records a voice message; pressed again, sends it."));
    // What is typed is kept as it is typed, so leaving the page (Escape, Back), an exit or a crash
    // loses nothing: the next page of the conversation shows it again.
    if (const auto draft = app::KeptTakes::of(m_context).textOf(myUserId(), app::TakeKind::Message,
                                                                std::to_string(m_conversationId));
        !draft.empty()) {
        // ChangeValue sends no text event, unlike SetValue, so showing the stored draft doesn't
        // count as typing.
        m_composer->ChangeValue(fromUtf8(draft));
        m_composer->SetInsertionPointEnd();
    }
    m_composer->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        keepDraft();
    });
    kit::bindSendKeys(
        *m_composer, [this] { sendText(); },
        [this] {
            // False tells the key binding that there was no reply to cancel. A running recording
            // comes first: there Escape discards the clip in handleKey, and the reply target
            // stays.
            if (!(m_replyTarget && !m_voiceClip.isRecording()))
                return false;
            clearReply();
            return true;
        });
    m_send = addButton({.label = "Send",
                        .onClick = [this] { sendText(); },
                        .focusable = false,
                        .section = "composer_buttons"});
    m_record = addButton({.label = kRecordLabel,
                          .onClick = [this] { toggleRecording(); },
                          .focusable = false,
                          .section = "composer_buttons"});
    // Kept work is reached by keyboard: in the Tab order, the page's menu and on Ctrl+Shift+R.
    m_sendAgain = addButton({.label = "Send voice message again",
                             .onClick = [this] { sendKeptVoice(); },
                             .section = "composer_buttons"});
    m_discardKept = addButton({.label = "Discard kept voice message",
                               .onClick = [this] { discardKeptVoice(); },
                               .section = "composer_buttons"});
    m_cancelReply = addButton({.label = "Cancel reply",
                               .onClick = [this] { clearReply(); },
                               .focusable = false,
                               .section = "composer_buttons"});
    m_cannotSend = addLabel({});
    m_replying->Hide();
    m_cancelReply->Hide();
    m_cannotSend->Hide();

    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // Skipped only when unhandled; without the Skip, ordinary typing would stop here and not
        // reach the box or the list.
        if (!handleKey(event))
            event.Skip();
    });
    if (m_context.realtime)
        m_realtimeConnection =
            m_context.realtime->events.connect([this](const realtime::Event& e) { onRealtime(e); });
    if (auto* playback = m_context.playback) {
        // This page has its own player, so it takes the current speed now and follows later
        // changes through the signal.
        m_player->setSpeed(playback->contentPlayer().speed());
        m_speedConnection =
            playback->speedChanged.connect([this](float speed) { m_player->setSpeed(speed); });
        m_stopAllConnection = playback->stopAllRequested.connect([this](bool& stopped) {
            // The flag is passed by reference and is only ever raised here, so another listener's
            // true isn't overwritten.
            if (playback::stopIfActive(*m_player))
                stopped = true;
            // With the id forgotten, the next Space on that message fetches the audio afresh and
            // starts at 0.0 instead of resuming.
            m_audioMessageId = 0;
        });
    }
    m_readTimer = m_timers(*this, [this] { markReadIfWatching(); });
    m_readTimer->start(kConversationTick, false);

    updateComposer();
    loadDetail();
    load(Page::First);

    // The table helper needs both services. Without them m_venueTable stays null, and the code
    // that can run regardless tests for that.
    if (m_context.api && m_context.realtime) {
        m_venueTable = std::make_unique<games::VenueTable>(*m_context.api, *m_context.realtime, place());
        // Connected before start(), so a change reported while starting isn't missed.
        m_tableConnection = m_venueTable->changed.connect([this] { updateGameButton(); });
        m_venueTable->start();
        m_tableTimer = m_timers(*this, [this] { m_venueTable->poll(); });
        m_tableTimer->start(kConversationTick, false);
    }
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        // Coming back from the table's own page brings the button up to date at once.
        if (event.IsShown() && m_venueTable)
            m_venueTable->refresh();
    });
}

wxWindow* ConversationView::focusTarget() {
    // Before initUi has made the list, the base class chooses the target.
    return m_list ? m_list->window() : kit::ViewPanel::focusTarget();
}

// Goes through the two gates instead of calling load directly, so the gates decide when the detail
// and the messages are read.
void ConversationView::reload() {
    m_detailReloads.request();
    m_messageReloads.request();
}

games::VenueTable::Place ConversationView::place() const {
    return {.hangoutId = {}, .conversationId = m_conversationId};
}

// ----- the detail and the composer -----

void ConversationView::loadDetail(kit::ReloadGate::Ticket ticket) {
    if (!m_context.api)
        return;
    // The first read and a gated reload may overlap; an answer older than the newest request is
    // dropped, so a slow early answer never undoes a newer title or blocking state.
    m_context.api->call<sdk::models::ConversationDetailResponse>(
        sdk::conversationDetailRequest(m_conversationId), m_lifetimeToken,
        replies().latest(
            0, [this, ticket = std::move(ticket)](Result<sdk::models::ConversationDetailResponse> reply) {
                if (!reply.ok()) {
                    spdlog::warn("ui: conversation {}: {}", m_conversationId, reply.error().message);
                    return;
                }
                m_detail = std::move(reply).value().data;
                // When no title can be worked out from the detail, the one given by the opener
                // stays. The recorder gets the same name so its kept clips match the page.
                if (const auto title = detailTitle(*m_detail, myUserId())) {
                    setTitle(fromUtf8(*title));
                    m_voiceClip.setPlaceName(*title);
                }
                updateComposer();
            }));
}

bool ConversationView::canSend() const {
    // Until the detail has arrived, blocking is unknown and counts as not blocked, so the composer
    // is usable from the start. A refusal by the service then shows up as a failed send.
    return kit::signedIn(m_context) && !m_removed && !(m_detail && m_detail->is_messaging_blocked);
}

bool ConversationView::isOwnMessage(const Message& message) const {
    const std::string me = myUserId();
    // The empty test matters when signed out: myUserId() is then possibly empty too, and a message
    // without a sender id would pass for the member's own.
    return !message.sender.id.empty() && message.sender.id == me;
}

const Message* ConversationView::selectedMessage() const {
    const auto row = m_list ? m_list->selection() : std::nullopt;
    // The list may still report a row that a removal has taken away, so the row is checked against
    // the current count. The pointer returned leads into m_source.messages and is good only until
    // that vector changes.
    if (!row || *row >= m_source.count())
        return nullptr;
    return &m_source.messages[*row];
}

bool ConversationView::composerAreaHasFocus() const {
    const wxWindow* focus = wxWindow::FindFocus();
    return focus && (focus == m_composer || focus == m_send || focus == m_record || focus == m_cancelReply ||
                     focus == m_sendAgain || focus == m_discardKept);
}

void ConversationView::updateComposer() {
    const bool allowed = canSend();
    // Read before anything is hidden, because hiding the focused control loses the answer.
    const bool hadFocus = composerAreaHasFocus();
    if (!allowed) {
        if (m_voiceClip.isRecording())
            discardVoice(false);
        // Leaving reply mode may put the focus in the composer for a moment; the step at the end,
        // which relies on hadFocus, moves it on to the list.
        clearReply();
    }
    if (auto* caption = captionOf(m_composer))
        caption->Show(allowed);
    m_composer->Show(allowed);
    m_send->Show(allowed);
    m_record->Show(allowed);
    m_sendAgain->Show(allowed && m_takes.waiting() > 0);
    m_discardKept->Show(allowed && m_takes.waiting() > 0);
    // The label's text is also what startReply and toggleRecording speak when they refuse, so it
    // is set each time the composer state is worked out.
    m_cannotSend->SetLabel(fromUtf8(
        cannotSendReason(m_removed, m_detail && m_detail->is_messaging_blocked, kit::signedIn(m_context))));
    m_cannotSend->Show(!allowed);
    if (!allowed && hadFocus)
        m_list->focus();
    Layout();
}

// ----- loading and live updates -----

void ConversationView::load(Page page, kit::ReloadGate::Ticket ticket) {
    // A request for older messages is dropped while another load runs. A first page or a reload
    // instead cancels the running load and takes its place.
    if (page == Page::Older && m_loading)
        return;
    if (!m_context.api)
        return;
    m_loadToken.cancel();
    // A cancelled token stays cancelled, so the new request needs a fresh one.
    m_loadToken = CancelToken();
    m_loading = true;
    // From here until the reply, appendMessages also notes new messages in m_arrivedMeanwhile,
    // because the page being fetched may have been put together before they were sent.
    if (page != Page::Older)
        m_replacing = true;
    // Without a cursor the service starts at the newest message, which is what a first page or a
    // reload wants.
    const auto cursor = page == Page::Older ? m_olderCursor : std::nullopt;
    m_context.api->call<sdk::models::ListMessagesResponse>(
        sdk::listMessagesRequest(m_conversationId, cursor, kMessagesPage, std::string("newest")), m_loadToken,
        replies().wrap([this, page,
                        ticket = std::move(ticket)](Result<sdk::models::ListMessagesResponse> reply) {
            // The flags and the noted messages are cleared before the error check. Otherwise one
            // failed load would block older pages for good and leave stale messages for the next
            // merge.
            m_loading = false;
            // The rows already hold what arrived meanwhile; a replacing page merges with it.
            auto arrived = std::exchange(m_arrivedMeanwhile, {});
            m_replacing = false;
            if (!reply.ok()) {
                kit::reportStatus(m_context, m_status,
                                  "Couldn't load messages: " + fromUtf8(reply.error().message),
                                  a11y::kInterrupt);
                return;
            }
            auto data = std::move(reply).value().data;
            const std::size_t gained =
                mergeMessagePage(m_source.messages, page, std::move(data.items), arrived);
            m_hasOlder = data.has_more;
            m_olderCursor = data.next_cursor;
            m_list->refresh(true);
            // A first page puts the selection on the newest message. Later loads leave the
            // member's place alone and choose the last row only if there is no selection.
            if (m_source.count() > 0 && (page == Page::First || !m_list->selection()))
                m_list->select(m_source.count() - 1);
            updateStatus();
            // Only the rows actually gained are announced: a page of 25 of which 3 were already
            // listed is told as 22.
            if (page == Page::Older && gained > 0)
                speak(format::countNoun(static_cast<std::int64_t>(gained), "older message"), a11y::kQueue);
            // Set only after a successful merge. From now on the list can serve as the mark for a
            // send, and messages can be marked as read.
            m_loaded = true;
            markReadIfWatching();
        }));
}

// Adds messages that aren't listed yet and returns those, so the caller can tell news from a
// repeat. This is what lets the reply to a send and the live event for the same message arrive in
// either order.
std::vector<Message> ConversationView::appendMessages(std::vector<Message> incoming) {
    const auto selection = m_list->selection();
    // Judged before the rows change. With 10 rows, a selection on row 9 follows, as 9 + 1 == 10,
    // while one on row 4 stays where the member is reading. No selection also follows.
    const bool follow = !selection || *selection + 1 == m_source.count();
    // Tells onRealtime whether this very call moved the selection, so it must be reset even when
    // nothing is added.
    m_followedLast = false;
    auto added = appendNewMessages(m_source.messages, std::move(incoming));
    if (m_replacing)
        m_arrivedMeanwhile.insert(m_arrivedMeanwhile.end(), added.begin(), added.end());
    if (!added.empty()) {
        m_list->refresh(true);
        if (follow) {
            m_list->select(m_source.count() - 1);
            m_followedLast = true;
        }
        updateStatus();
    }
    return added;
}

void ConversationView::setStatus(const wxString& text) {
    m_status->SetLabelText(text);
}

void ConversationView::updateStatus() {
    const auto n = static_cast<std::int64_t>(m_source.count());
    // An empty conversation is reported through the announcing helper, while a count changes only
    // the label; otherwise each new message would bring a spoken total as well.
    if (n == 0) {
        kit::reportStatus(m_context, m_status, "No messages yet", a11y::kQueue);
        return;
    }
    setStatus(fromUtf8(format::countNoun(n, "message") + (m_hasOlder ? ", more available" : "")));
}

// Empty for another kind of event and for a new-message event whose message couldn't be read.
// onRealtime has already ruled out the first, so it takes empty as a reason to reload.
std::optional<Message> parseMessageEvent(const realtime::Event& event) {
    // The realtime service read "message" once (and logged a payload of the wrong shape).
    const auto* created = event.get<realtime::MessageNewEvent>();
    if (!created || !created->message)
        return std::nullopt;
    return *created->message;
}

void ConversationView::onRealtime(const realtime::Event& event) {
    if (const auto* created = event.get<realtime::MessageNewEvent>()) {
        // Live events aren't limited to this conversation, so each branch compares ids before it
        // acts.
        if (created->conversationId != m_conversationId)
            return;
        const auto message = parseMessageEvent(event);
        if (!message) {
            // The event proves that something new exists even though its content is unusable, so
            // the list is read again.
            m_messageReloads.request();
            return;
        }
        const auto added = appendMessages({*message});
        // Spoken only if the row is new, comes from someone else and the page is in front. The
        // member's own message from another device is added silently.
        if (!added.empty() && !isOwnMessage(*message) && isWatching()) {
            // Followed onto the new row of the focused list, a running screen reader reads the row.
            if (m_followedLast)
                kit::sayOwnChange(m_context, m_list->window(), format::messagePreview(*message),
                                  a11y::kQueue);
            else
                speak(format::messagePreview(*message), a11y::kQueue);
        }
        markReadIfWatching();
    } else if (const auto* deleted = event.get<realtime::MessageDeleteEvent>()) {
        if (deleted->conversationId != m_conversationId)
            return;
        // Removed from the noted messages too; if not, a replacing page still on its way would
        // merge the deleted message back in.
        removeMessage(m_arrivedMeanwhile, deleted->messageId);
        if (removeMessage(m_source.messages, deleted->messageId)) {
            m_list->refresh(true);
            updateStatus();
        }
    } else if (const auto* updated = event.get<realtime::ConversationUpdatedEvent>()) {
        if (updated->conversationId == m_conversationId)
            m_detailReloads.request();
    } else if (const auto* removedEvent = event.get<realtime::ConversationRemovedEvent>()) {
        if (removedEvent->conversationId != m_conversationId)
            return;
        // Nothing in this page sets it back, so sending stays closed until the conversation is
        // opened again.
        m_removed = true;
        updateComposer();
        speak("You're no longer in this group.", a11y::kQueue);
    }
}

bool ConversationView::isWatching() const {
    // The helpers take a non-const window; nothing is changed through the pointer.
    auto* self = const_cast<ConversationView*>(this);
    auto* stack = kit::findViewStack(self);
    // Three things must hold: the page is on top of its stack, it is shown in its window, and that
    // window is the active one. A message arriving behind another program is therefore neither
    // spoken nor marked as read.
    if (!stack || stack->top() != this)
        return false;
    if (!isShownInTopLevel(this))
        return false;
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(self));
    return top && top->IsActive();
}

// Runs on each tick as well as after a load or a live message, so returning to the window marks
// messages as read within about a second. It costs little when m_readMarks finds nothing due.
void ConversationView::markReadIfWatching() {
    if (!m_loaded || !isWatching() || !m_context.api)
        return;
    const auto due = m_readMarks.due(newestFromOthers(m_source.messages, myUserId()), m_clock.now());
    if (!due)
        return;
    // Remembers which message the request was sent for, as newer ones may be listed by the time a
    // failure is recorded.
    const std::int64_t id = *due;
    m_context.api->call<sdk::models::MarkReadResponse>(
        sdk::markConversationReadRequest(m_conversationId), m_lifetimeToken,
        replies().wrap([this, id](Result<sdk::models::MarkReadResponse> reply) {
            if (!reply.ok()) {
                const auto& error = reply.error();
                // Not there any more, or no longer ours: asking again cannot help.
                if (m_removed || error.status == 403 || error.status == 404) {
                    // 403 and 404 are final, as is having been removed from the group; without the
                    // stop, the timer would bring the same request back again and again.
                    m_readMarks.stop();
                    spdlog::warn("ui: mark conversation {} read: {}; not asked again", m_conversationId,
                                 error.message);
                    return;
                }
                // Sent again after a pause that grows while the service keeps refusing: the member did
                // read these messages. One warning per run of failures.
                const auto pause = m_readMarks.nextPause();
                if (m_readMarks.failed(id, m_clock.now()))
                    spdlog::warn("ui: mark conversation {} read: {}", m_conversationId, error.message);
                else
                    spdlog::debug("ui: mark conversation {} read failed again, next try in {} s: {}",
                                  m_conversationId, pause.count(), error.message);
                return;
            }
            m_readMarks.succeeded();
            m_context.refreshCounts();
        }));
}

// ----- sending -----

void ConversationView::startReply(const Message& message) {
    if (!canSend()) {
        speak(m_cannotSend->GetLabel().utf8_string(), a11y::kQueue);
        return;
    }
    // A copy, not a pointer into the list, because rows can be added or deleted while the reply is
    // being written.
    m_replyTarget = message;
    const std::string sender = format::messageSender(message.sender);
    m_replying->SetLabel(fromUtf8("Replying to " + sender + ": " + previewOf(message)));
    m_replying->Show();
    m_cancelReply->Show();
    Layout();
    m_composer->SetFocus();
    speak("Replying to " + sender, a11y::kQueue);
}

void ConversationView::clearReply() {
    // Makes the call harmless when no reply is open, which updateComposer and the cancel key rely
    // on.
    if (!m_replyTarget)
        return;
    m_replyTarget.reset();
    m_replying->Hide();
    // Asked before the button is hidden, so the focus can be moved to the box instead of being
    // left on a control that is gone.
    const bool onButton = wxWindow::FindFocus() == m_cancelReply;
    m_cancelReply->Hide();
    Layout();
    if (onButton && m_composer->IsShown())
        m_composer->SetFocus();
}

// The checks that can refuse come before takeText empties the box, so a refusal leaves the text
// where it was. Enter does nothing during a recording; Ctrl+R ends that.
void ConversationView::sendText() {
    if (m_voiceClip.isRecording())
        return;
    if (m_sending) {
        speak("Wait for the last message to send", a11y::kQueue);
        return;
    }
    // Refused here, with the text left in the box, so it can be shortened rather than lost.
    if (const auto refusal = format::overLimitText(
            "message", format::kMessageTextLimit, m_composer->GetValue().Strip(wxString::both).utf8_string());
        !refusal.empty()) {
        speak(refusal, a11y::kInterrupt);
        return;
    }
    const std::string text = kit::takeText(*m_composer);
    if (text.empty()) {
        speak("Write something first", a11y::kQueue);
        return;
    }
    sdk::models::CreateMessageRequest request;
    request.text_content = text;
    if (m_replyTarget)
        request.parent_message_id = m_replyTarget->id;
    postMessage(request);
    keepDraft(); // the box's record goes only after the sent text's own record was asked for
}

// The record is found by member, kind and conversation, so each conversation has one draft per
// member. The title is stored along with it.
void ConversationView::keepDraft() {
    app::KeptTakes::of(m_context).keepText(myUserId(), app::TakeKind::Message,
                                           std::to_string(m_conversationId),
                                           m_composer->GetValue().utf8_string(), title().utf8_string());
}

// Puts an unsent text in front of anything typed since, then stores the whole box, so the record
// on disk matches what is shown.
void ConversationView::giveBack(const std::string& text) {
    kit::prependText(*m_composer, text);
    keepDraft();
}

void ConversationView::postMessage(const sdk::models::CreateMessageRequest& request) {
    m_sending = true;
    m_send->SetLabel(fromUtf8("Sending…"));
    // Copied because the callbacks below run long after the caller's request has gone.
    const std::string text = request.text_content.value_or("");
    const auto parent = request.parent_message_id;
    // Tells the outer callback whether the page dealt with the reply. The wrapped onPage does
    // nothing once the page has gone, so the flag stays false and the outer callback has to report
    // a failure itself. It is shared because both callbacks may outlive this function.
    auto heard = std::make_shared<bool>(false);
    auto onPage =
        replies().wrap([this, text, parent, heard](Result<sdk::models::MessageSuccessResponse> reply) {
            *heard = true;
            m_sending = false;
            m_send->SetLabel("Send");
            if (!reply.ok()) {
                giveBack(text);
                speak("Message not sent: " + failureWords(reply.error()), a11y::kInterrupt);
                return;
            }
            // A live event may have listed the message already; then nothing is added, but the
            // success is still spoken.
            appendMessages({std::move(reply).value().data});
            // Compared with the parent that was sent: if the member has meanwhile begun answering
            // another message, that reply stays open.
            if (m_replyTarget && parent && m_replyTarget->id == *parent)
                clearReply();
            speak("Message sent", a11y::kQueue);
        });
    // The text is kept on disk from the press until the service answers for it: one that did not go
    // out comes back into its conversation's box (this page, a newer page of it, or the kept text the
    // next one shows), never lost. A lost answer is settled by reading the conversation back to what
    // it held as the send began (what the page lists, or read first when it had not loaded): a
    // message that went out is never given back.
    app::KeptText kept;
    kept.kind = app::TakeKind::Message;
    kept.place = std::to_string(m_conversationId);
    kept.placeName = title().utf8_string();
    kept.owner = myUserId();
    kept.text = text;
    // Kept as text like the other ids in the record, and left empty for a message that answers
    // nothing.
    if (parent)
        kept.parent = std::to_string(*parent);
    SentText<std::int64_t> sent{myUserId(), text, parent};
    // What was listed when the send began. It is empty before the first load, and then there is no
    // watch on the list either, since there is nothing to compare with.
    auto mark = m_loaded ? std::optional(markOf(m_source.messages)) : std::nullopt;
    SendWatch watch{replies().token(), m_timers};
    if (mark) {
        // Listed already by a live event, the message plainly went: its slow answer is not news.
        watch.shown = [this, token = replies().token(), sent, since = *mark] {
            // The token is tested first: this may be called after the page has closed, when
            // m_source no longer exists.
            return !token.isCancelled() && findSentMessage(m_source.messages, sent, since).found.has_value();
        };
    }
    sendKeptText<sdk::models::MessageSuccessResponse>(
        m_context, std::move(kept), sdk::postMessageRequest(m_conversationId, request), std::move(watch),
        sentMessageLook(m_context, m_conversationId, std::move(sent), std::move(mark)),
        [onPage, heard, ctx = &m_context, id = m_conversationId,
         text](Result<sdk::models::MessageSuccessResponse> reply) mutable {
            // Both are worked out before the reply is moved into onPage, after which it may not be
            // read.
            const bool failed = !reply.ok();
            const std::string reason = failed ? failureWords(reply.error()) : std::string();
            onPage(std::move(reply)); // on the UI thread it runs now, when the page still stands
            // Suppose the member closes the page and the send then fails: onPage doesn't run,
            // *heard is false and failed is true, so the text goes to a reopened page, if there is
            // one, and the failure is spoken. With the first page still open, *heard is true and
            // this ends here.
            if (*heard || !failed)
                return;
            // The store holds the text for the box again; a newer page of the conversation shows it
            // as the store has it, before what was typed there since.
            if (auto* page = ctx->stack ? openConversationPage(*ctx->stack, id) : nullptr)
                page->giveBack(text);
            kit::speak(*ctx, "Message not sent: " + reason + ". It's back in the conversation's message box.",
                       a11y::kInterrupt);
        });
}

// Needs no page: it asks for a direct conversation with one person and opens whatever id comes
// back. The callback holds copies of the user id and the context pointer, because the caller may
// be gone by then.
void ConversationView::openDirect(app::AppContext& context, const std::string& userId, CancelToken cancel) {
    if (!context.api)
        return;
    sdk::models::CreateConversationRequest body;
    body.type = "direct";
    body.participant_ids = {userId};
    app::AppContext* ctx = &context;
    // The context outlives every screen; the caller's token says whether the answer is still wanted.
    context.api->call<sdk::models::CreateConversationResponse>(
        sdk::createConversationRequest(body), cancel,
        [ctx, userId](Result<sdk::models::CreateConversationResponse> reply) {
            if (!reply.ok()) {
                kit::speak(*ctx, "Can't send message: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            const auto& conversation = reply.value().data.conversation;
            openConversation(*ctx, conversation.id, fromUtf8(directTitle(conversation, userId)));
        });
}

// ----- voice messages -----

bool ConversationView::handleKey(wxKeyEvent& event) {
    if (isCtrlR(event)) {
        toggleRecording();
        return true;
    }
    if (isCtrlShiftR(event)) {
        sendKeptVoice();
        return true;
    }
    if (event.GetKeyCode() == 'I' && event.GetModifiers() == wxMOD_CONTROL) {
        openConversationInfo(m_context, m_conversationId);
        return true;
    }
    // Claimed only during a recording, so at other times Escape keeps its usual meaning,
    // cancelling a reply or leaving the page.
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE && m_voiceClip.isRecording()) {
        discardVoice(true);
        return true;
    }
    return false;
}

// One command both starts a recording and sends it. The permission check comes first, and
// m_sending is tested only when starting.
void ConversationView::toggleRecording() {
    if (!canSend()) {
        speak(m_cannotSend->GetLabel().utf8_string(), a11y::kQueue);
        return;
    }
    if (m_voiceClip.isRecording()) {
        const double seconds = m_voiceClip.stop();
        // A clip of 0.9 seconds is discarded and called too short; one of exactly 1.0 is sent.
        if (seconds >= 1.0) {
            sendVoice(seconds);
            return;
        }
        discardVoice(false);
        speak("Too short to send", a11y::kQueue);
        return;
    }
    if (m_sending) {
        speak("Wait for the last message to send", a11y::kQueue);
        return;
    }
    // A message still playing here could be picked up by the microphone.
    m_player->stop();
    // start() returns an error text on failure and nothing on success, so the label changes only
    // once recording is under way.
    if (const auto error = m_voiceClip.start()) {
        speak("Couldn't record: " + *error, a11y::kInterrupt);
        return;
    }
    m_record->SetLabel("Stop and send");
    speak("Recording. " + format::spokenShortcut("Ctrl+R", 0) + " sends it, Escape discards it.",
          a11y::kQueue);
}

void ConversationView::discardVoice(bool announce) {
    m_voiceClip.discard();
    m_record->SetLabel(kRecordLabel);
    if (announce)
        speak("Voice message discarded", a11y::kQueue);
}

void ConversationView::onRecordingError(const std::string& message) {
    // An empty message means there is no reason to give, so the discard itself is announced.
    // Otherwise the failure is spoken instead, and the member hears one sentence, not two.
    discardVoice(message.empty());
    if (!message.empty())
        speak("Recording failed: " + message, a11y::kInterrupt);
}

void ConversationView::sendVoice(double seconds) {
    m_record->SetLabel(kRecordLabel);
    // The target is taken now: the clip answers it even when reply mode ends during the upload.
    std::optional<std::string> parent;
    if (m_replyTarget)
        parent = std::to_string(m_replyTarget->id);
    // The clip is handed over to m_takes, which sends it, raises and lowers m_sending through its
    // callback, and passes the reply to the posted callback set in the constructor.
    m_takes.sendNew(m_voiceClip.release(), seconds, std::move(parent));
}

void ConversationView::sendKeptVoice() {
    m_takes.sendAgain();
}

void ConversationView::discardKeptVoice() {
    m_takes.discardKept();
}

void ConversationView::updateKeptVoice() {
    // Null until initUi has made the buttons; m_takes can report a change before that.
    if (!m_sendAgain)
        return;
    const bool shown = canSend() && m_takes.waiting() > 0;
    // Focus leaves the two buttons before they are hidden, so that keyboard users don't lose their
    // place.
    const auto* focus = wxWindow::FindFocus();
    if (!shown && (focus == m_sendAgain || focus == m_discardKept))
        m_composer->SetFocus();
    m_sendAgain->Show(shown);
    m_discardKept->Show(shown);
    Layout();
}

// Pauses, resumes or opens a voice message, depending on whether the page's single player already
// holds it.
void ConversationView::toggleAudio(const Message& message) {
    using State = audio::ContentPlayer::State;
    // The player's state counts only if it holds this message; for any other it is taken as Idle,
    // which leads to a fresh open.
    const int state = m_audioMessageId == message.id ? m_player->status().state : State::Idle;
    if (state == State::Playing) {
        m_player->pause();
        speak("Paused", a11y::kQueue);
        return;
    }
    auto* playback = m_context.playback;
    // The main player is paused so the two don't sound together.
    if (playback && playback->contentPlayer().status().state == State::Playing)
        playback->togglePause();
    const std::string label = format::messageSender(message.sender) + ": voice message";
    // The audio is already open, so it goes on without another request to the service.
    if (state == State::Paused || state == State::Finished) {
        m_player->play();
        if (playback)
            playback->setSecondaryPlayer(m_player.get(), label);
        return;
    }
    // Set before the request, so it names the latest choice. If message 7 is asked for and then 9,
    // the reply for 7 finds 9 here and is dropped.
    m_audioMessageId = message.id;
    m_context.api->call<sdk::models::AudioUrlSuccessResponse>(
        sdk::messageAudioRequest(message.id), m_lifetimeToken,
        replies().wrap([this, id = message.id, label](Result<sdk::models::AudioUrlSuccessResponse> reply) {
            if (m_audioMessageId != id)
                return;
            if (!reply.ok()) {
                speak("Couldn't play: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            m_player->open(reply.value().data.signedUrl, 0.0);
            if (m_context.playback)
                m_context.playback->setSecondaryPlayer(m_player.get(), label);
        }));
}

// ----- the actions menu -----

bool ConversationView::onListKey(wxKeyEvent& event) {
    if (event.GetModifiers() != wxMOD_NONE)
        return false;
    const auto* m = selectedMessage();
    if (!m)
        return false;
    const int key = event.GetKeyCode();
    // A hidden message can't be played by Space until it is revealed, in keeping with Enter, which
    // reveals it first.
    if (key == WXK_SPACE && isVoiceMessage(*m) && !isHiddenMessage(*m, m_source.revealedMessages)) {
        toggleAudio(*m);
        return true;
    }
    // On someone else's message Delete is left unhandled, so no question is asked.
    if (key == WXK_DELETE && isOwnMessage(*m)) {
        remove(m->id);
        return true;
    }
    return false;
}

void ConversationView::reveal(std::int64_t messageId) {
    // Revealing is remembered by message id, not by row, so it holds when older messages shift the
    // rows.
    m_source.revealedMessages.insert(messageId);
    m_list->refresh(true);
}

std::unique_ptr<wxMenu> ConversationView::makeActionsMenu() {
    auto menu = std::make_unique<wxMenu>();
    // With no selection or a system message, the menu has just the entries for the whole
    // conversation.
    if (const auto* m = selectedMessage(); m && !format::isSystemMessage(*m))
        appendMessageActions(*menu, *m);
    // The line is drawn only if message actions stand above it, so the menu doesn't open with a
    // separator.
    if (menu->GetMenuItemCount() > 0)
        menu->AppendSeparator();
    if (canSend()) {
        kit::appendMenuItem(*menu,
                            m_voiceClip.isRecording() ? "Stop and send the &voice message\tCtrl+R"
                                                      : "Record a &voice message\tCtrl+R",
                            [this] { toggleRecording(); });
        if (m_takes.waiting() > 0) {
            kit::appendMenuItem(*menu, "Send voice message &again\tCtrl+Shift+R",
                                [this] { sendKeptVoice(); });
            kit::appendMenuItem(*menu, "&Discard kept voice message", [this] { discardKeptVoice(); });
        }
        kit::appendMenuItem(*menu, fromUtf8("Start a &game…"), [this] { startGame(); });
    }
    kit::appendMenuItem(*menu, fromUtf8("Conversation &info…\tCtrl+I"),
                        [this] { openConversationInfo(m_context, m_conversationId); });
    return menu;
}

void ConversationView::showActions() {
    auto menu = makeActionsMenu();
    // PopupMenu returns after the menu is closed, so the local pointer keeps it alive while it is
    // shown.
    if (menu->GetMenuItemCount() > 0)
        m_list->window()->PopupMenu(menu.get());
}

// Gathers what is true of the message now and lets messageActions decide which entries there are
// and in what order; the switch only ties each one to its handler.
void ConversationView::appendMessageActions(wxMenu& menu, const Message& message) {
    MessageMenuFacts facts;
    facts.own = isOwnMessage(message);
    facts.hidden = isHiddenMessage(message, m_source.revealedMessages);
    facts.canSend = canSend();
    facts.playingThis =
        m_audioMessageId == message.id && m_player->status().state == audio::ContentPlayer::State::Playing;
    for (const auto action : messageActions(message, facts)) {
        switch (action) {
        case MessageAction::Show:
            kit::appendMenuItem(menu, "&Show message\tEnter", [this, id = message.id] { reveal(id); });
            break;
        case MessageAction::Play:
        case MessageAction::Pause:
            // The handlers take a copy of the message or its id, since a live event may change the
            // list while the menu is open.
            kit::appendMenuItem(menu, action == MessageAction::Pause ? "&Pause\tSpace" : "&Play\tSpace",
                                [this, message] { toggleAudio(message); });
            break;
        case MessageAction::SaveAudio:
            kit::appendMenuItem(
                menu, fromUtf8("&Save audio…"), [this, id = message.id, title = voiceMessageTitle(message)] {
                    saveAudio(this, m_context, m_lifetimeToken, title, sdk::messageAudioRequest(id));
                });
            break;
        case MessageAction::Reply:
            kit::appendMenuItem(menu, "&Reply\tEnter", [this, message] { startReply(message); });
            break;
        case MessageAction::JumpToOriginal:
            kit::appendMenuItem(menu, "&Jump to original message",
                                [this, id = message.replied_to->id] { jumpTo(id); });
            break;
        case MessageAction::ViewProfile:
            kit::appendMenuItem(menu, fromUtf8(viewProfileLabel(message)),
                                [this, id = message.sender.id] { openProfile(m_context, id); });
            break;
        case MessageAction::Copy:
            kit::appendMenuItem(menu, "&Copy message", [this, message] { copyMessage(message); });
            break;
        case MessageAction::Links:
            // The link entries need the announcer by reference, so they are left out when there is
            // none.
            if (m_context.announcer)
                appendLinkItems(menu, this, *m_context.announcer, format::messageText(message));
            break;
        case MessageAction::Report:
            kit::appendMenuItem(menu, fromUtf8("Repor&t message…"), [this, id = message.id] {
                reportContent(this, m_context, m_lifetimeToken, "message", std::to_string(id),
                              "this message");
            });
            break;
        case MessageAction::Delete:
            kit::appendMenuItem(menu, fromUtf8("&Delete message…\tDelete"),
                                [this, id = message.id] { remove(id); });
            break;
        }
    }
}

void ConversationView::copyMessage(const Message& message) {
    if (kit::copyToClipboard(fromUtf8(format::messageText(message))))
        speak("Copied", a11y::kQueue);
    else
        speak("Couldn't use the clipboard", a11y::kInterrupt);
}

void ConversationView::jumpTo(std::int64_t messageId) {
    // Rows are found by message id in decimal. A message on an older page isn't fetched; the
    // member is told it isn't loaded and the selection stays.
    if (!m_list->selectKey(std::to_string(messageId)))
        speak("That message isn't loaded", a11y::kQueue);
}

// The row goes only after the service has confirmed, so a failed delete leaves the list as it was.
void ConversationView::remove(std::int64_t messageId) {
    kit::QuestionOptions question{.title = "Delete this message?",
                                  .message = "It's removed for everyone in the conversation.",
                                  .okLabel = "Delete",
                                  .cancelLabel = "Cancel",
                                  .warning = true};
    if (!ask(this, question))
        return;
    m_context.api->call<sdk::models::DeletedResponse>(
        sdk::deleteMessageRequest(messageId), m_lifetimeToken,
        replies().wrap([this, messageId](Result<sdk::models::DeletedResponse> reply) {
            if (!reply.ok()) {
                speak("Couldn't delete: " + reply.error().message, a11y::kInterrupt);
                return;
            }
            removeMessage(m_source.messages, messageId);
            // As with a live deletion, a load under way must not bring the message back.
            removeMessage(m_arrivedMeanwhile, messageId);
            m_list->refresh(true);
            updateStatus();
            speak("Message deleted", a11y::kQueue);
        }));
}

// ----- the game table -----

void ConversationView::updateGameButton() {
    // The first update only shows what was there when the page opened. Taking the old value before
    // setting the flag keeps that one silent.
    const bool wasUpdated = m_gameButtonUpdated;
    m_gameButtonUpdated = true;
    const auto& table = m_venueTable->table();
    const auto label = gameButtonLabel(table, m_venueTable->yourTurn());
    if (!label) {
        // The focus moves to the list before the button is hidden, or it would be lost.
        if (wxWindow::FindFocus() == m_game)
            m_list->focus();
        if (m_game->IsShown()) {
            m_game->Hide();
            Layout();
        }
        // Forgotten with the table, so whatever table comes next counts as new.
        m_lastTableId.clear();
        return;
    }
    // Set only if it differs, so a change that leaves the wording alone doesn't touch the control.
    if (m_game->GetLabel() != fromUtf8(*label))
        m_game->SetLabel(fromUtf8(*label));
    if (!m_game->IsShown()) {
        m_game->Show();
        Layout();
    }
    // Say the last id was A and table B arrives in the "lobby" state from another member: it is
    // announced once, and later changes to B are silent because B is stored below. A table of
    // one's own isn't announced.
    if (wasUpdated && table->publicId != m_lastTableId &&
        (table->status == "lobby" || table->status == "active") && table->creatorId != myUserId())
        speak(table->creatorName + " opened a " + table->name + " table.", a11y::kQueue);
    m_lastTableId = table->publicId;
}

void ConversationView::openHeldTable() {
    if (m_venueTable && m_venueTable->table())
        openGameTable(m_context, m_venueTable->table()->publicId, fromUtf8(m_venueTable->table()->name));
}

void ConversationView::startGame() {
    // Because one branch is nullopt, the expression makes a new optional, which the reference
    // keeps alive to the end of the if. The table's fields therefore stay valid even if
    // m_venueTable changes while the page is opened.
    if (const auto& table = m_venueTable ? m_venueTable->table() : std::nullopt;
        table && (table->status == "lobby" || table->status == "active")) {
        speak("This conversation already has a " + table->name + " table.", a11y::kQueue);
        openGameTable(m_context, table->publicId, fromUtf8(table->name));
        return;
    }
    // While the detail hasn't loaded, the conversation counts as not being a group.
    const bool group = m_detail && m_detail->type == "group";
    startVenueGame(this, m_context, place(), group, m_lifetimeToken,
                   replies().wrap([this](const std::string& tableId, const std::string& gameName) {
                       // Refreshed before leaving, so this page learns of the new table without
                       // waiting for the next poll.
                       if (m_venueTable)
                           m_venueTable->refresh();
                       openGameTable(m_context, tableId, fromUtf8(gameName));
                   }));
}

// ----- the opener -----

void openConversation(app::AppContext& context, std::int64_t conversationId, const wxString& title) {
    auto* stack = context.stack;
    if (!stack)
        return;
    // If the conversation is already in front, it just gets the focus back, and its list and
    // half-written text stay as they are.
    if (auto* top = dynamic_cast<ConversationView*>(stack->top());
        top && top->conversationId() == conversationId) {
        stack->restoreFocus();
        return;
    }
    // The key is built from the conversation id, which lets the stack recognise the page. The
    // factory captures locals by reference, so it must run before this function returns.
    kit::openPage(*stack, kit::pageKey("conversation", std::to_string(conversationId)),
                  [&] { return new ConversationView(stack, context, conversationId, title); });
}

} // namespace sonvela::ui
