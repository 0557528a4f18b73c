// The joined hangout's traffic besides the audio: realtime participant, role and chat events and
// the hangout's end, the chat itself, my hand, moderation and editing the hangout.

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "hangout/session/hangout_session.h"
#include "realtime/live_events.h"
#include "sdk/models/hangout.h"
#include "sdk/models/hangout_requests.h"
#include "sdk/requests/hangout_requests.h"
#include "text/hangout_text.h"
#include "text/readable_speech.h"
#include "text/voxlet_text.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace sonvela::hangout {

// The gate for events that name a hangout. The Idle check is needed because teardown() leaves
// m_hangoutId as it was: a late event of the hangout just left would otherwise still match. The
// log line comes after the checks, so events of other hangouts leave no trace here.
bool HangoutSession::ofThisHangout(const std::string& hangoutId, std::string_view type) const {
    if (m_state == HangoutState::Idle || hangoutId.empty() || hangoutId != m_hangoutId)
        return false;
    spdlog::info("hangout: realtime {}", type);
    return true;
}

void HangoutSession::onStateEvent(const realtime::HangoutStateEvent& event) {
    if (!ofThisHangout(event.hangoutId, realtime::kHangoutStateEvent))
        return;
    // A participant that did not read was logged by the realtime service; the whole state is
    // fetched again instead.
    if (!event.participant) {
        loadState();
        return;
    }
    const auto& participant = *event.participant;
    // Both flags are copied before applyParticipant() runs, since personEntry() hands out the
    // record itself: a reference kept from here would show the new values and no change could be
    // seen.
    const bool wasOnStage = personEntry(participant.profile.id).onStage;
    const bool wasRaised = personEntry(participant.profile.id).handRaised;
    applyParticipant(participant);
    const auto& record = personEntry(participant.profile.id);
    const bool nowOnStage = record.onStage;
    // Just the step from lowered to raised is said. An event that repeats a raised hand, or lowers
    // one, passes without a sentence, while a stage move is said in both directions.
    if (record.handRaised && !wasRaised)
        announceRaisedHand(record);
    if (nowOnStage != wasOnStage)
        announceStageMove(participant.profile.id, nowOnStage);
    changed.emit();
}

void HangoutSession::onRoleEvent(const realtime::HangoutRoleEvent& event) {
    if (!ofThisHangout(event.hangoutId, realtime::kHangoutRoleEvent))
        return;
    // Without a readable membership there is no role to set, so all memberships are loaded again.
    if (!event.membership) {
        loadMemberships();
        return;
    }
    personEntry(event.membership->profileId).role = event.membership->role;
    changed.emit();
}

void HangoutSession::onClosedEvent(const realtime::HangoutClosedEvent& event) {
    // The service tells everyone in a hangout that it ended, not only the host who ended it.
    if (m_state == HangoutState::Idle)
        return;
    // An event that names a hangout is settled by the name alone: another hangout's end is dropped
    // here and never reaches the request below.
    if (event.hangoutId) {
        if (ofThisHangout(*event.hangoutId, realtime::kHangoutClosedEvent))
            teardown(kEndedForEveryone);
        return;
    }
    // An end that names no hangout may be this one's: its details tell.
    spdlog::info("hangout: realtime {} without a hangout, asking", realtime::kHangoutClosedEvent);
    m_api.call<sdk::models::GetHangoutResponse>(sdk::hangoutDetailsRequest(m_hangoutId), m_cancelToken,
                                                [this](Result<sdk::models::GetHangoutResponse> reply) {
                                                    // A failed request or a hangout without closed_at
                                                    // leaves the member where they are; the room's own
                                                    // end still comes through onRoomEnd().
                                                    if (reply && reply.value().data.closed_at)
                                                        teardown(kEndedForEveryone);
                                                });
}

bool HangoutSession::hasChatLine(const std::string& id) const {
    // A line without an id can't be told apart from another: each is kept.
    return !id.empty() &&
           std::any_of(m_chat.begin(), m_chat.end(), [&](const ChatLine& l) { return l.id == id; });
}

// The signal passes the stored line, because the parameter has been moved from by then.
void HangoutSession::addChatLine(ChatLine line) {
    m_chat.push_back(std::move(line));
    chatReceived.emit(m_chat.back());
}

void HangoutSession::onChatEvent(const realtime::HangoutChatEvent& event) {
    if (!ofThisHangout(event.hangoutId, realtime::kHangoutChatEvent))
        return;
    // A message of mine can come twice, as this event and as the reply in sendChat(). Both check
    // the id, so whichever comes second adds nothing.
    if (hasChatLine(event.messageId))
        return;
    ChatLine line;
    line.id = event.messageId;
    line.senderId = event.senderId;
    line.text = format::trim(event.content);
    const auto fullName = event.senderFullName ? format::trim(*event.senderFullName) : std::string();
    const auto username = event.senderUsername.value_or("");
    // A full name of blanks trims to nothing and gives way to the username: "  " with "ana" shows
    // "ana", and with neither the line is from "Someone".
    line.senderName = !fullName.empty() ? fullName : !username.empty() ? username : "Someone";
    // The empty check keeps a line without a sender from passing as mine while selfId() is empty
    // too.
    line.mine = !line.senderId.empty() && line.senderId == selfId();
    // This flag and the spoken text are taken now because the line is moved into the chat before
    // they are used.
    const bool mine = line.mine;
    // A member's line is said cut, as a message is; the chat shows it whole.
    const auto spoken = line.senderName + ": " + format::readableSpeech(line.text);
    addChatLine(std::move(line));
    if (!mine) {
        playSound("chat");
        announce(spoken);
    }
}

// Sending needs Connected, so a message written while the hangout reconnects is refused at once
// and not queued. The callback may be empty; otherwise it gets false for a refusal or an error and
// true once the service has accepted the message.
void HangoutSession::sendChat(const std::string& text, std::function<void(bool)> done) {
    if (m_state != HangoutState::Connected) {
        announceNow("Message not sent: not connected");
        if (done)
            done(false);
        return;
    }
    m_api.call<sdk::models::SendHangoutChatResponse>(
        sdk::hangoutChatRequest(m_hangoutId, text), m_cancelToken,
        [this, done = std::move(done)](Result<sdk::models::SendHangoutChatResponse> reply) {
            if (!reply) {
                announceNow("Message not sent: " + reply.error().message);
                if (done)
                    done(false);
                return;
            }
            const auto& message = reply.value().data.message;
            spdlog::info("hangout: chat {} sent", message.id);
            if (!hasChatLine(message.id))
                addChatLine(
                    ChatLine{message.id, message.sender.id, "You", format::trim(message.content), true});
            if (done)
                done(true);
        });
}

// The record changes after the service agrees, so a refused request leaves the hand as it was and
// the member hears the error instead.
void HangoutSession::setHandRaised(bool raised) {
    if (m_state != HangoutState::Connected)
        return;
    m_api.call<sdk::Empty>(sdk::hangoutHandRequest(m_hangoutId, raised ? "raised" : "none"), m_cancelToken,
                           [this, raised](Result<sdk::Empty> reply) {
                               if (!reply) {
                                   announceNow(reply.error().message);
                                   return;
                               }
                               // When this reply comes before the live event of the same raise,
                               // onStateEvent() finds the hand already up and doesn't announce it
                               // a second time.
                               personEntry(selfId()).handRaised = raised;
                               announceNow(raised ? "You raised your hand." : "You lowered your hand.");
                               changed.emit();
                           });
}

// The shared path of the moderation commands. The failure text opens the sentence and the
// service's message ends it, as in "Couldn't ban them: ...". Success is silent and changes no
// record here: onStateEvent() and onRoleEvent() do that when the service tells of it.
void HangoutSession::act(const std::string& failure, sdk::Request request) {
    // Without a joined hangout the request would name the last one's id.
    if (m_state == HangoutState::Idle)
        return;
    m_api.call<sdk::Empty>(std::move(request), m_cancelToken, [this, failure](Result<sdk::Empty> reply) {
        if (!reply)
            announce(failure + ": " + reply.error().message);
    });
}

// The same "none" that setHandRaised() sends for the member's own hand; the third argument names
// whose hand is meant.
void HangoutSession::lowerHand(const std::string& identity) {
    act("Couldn't lower their hand", sdk::hangoutHandRequest(m_hangoutId, "none", identity));
}

// This and the next two commands share one request and differ in its verb: "approve", "demote" or
// "kick".
void HangoutSession::bringToStage(const std::string& identity) {
    act("Couldn't bring them to the stage", sdk::hangoutTargetRequest(m_hangoutId, "approve", identity));
}

void HangoutSession::moveToAudience(const std::string& identity) {
    act("Couldn't move them to the audience", sdk::hangoutTargetRequest(m_hangoutId, "demote", identity));
}

void HangoutSession::remove(const std::string& identity) {
    act("Couldn't remove them", sdk::hangoutTargetRequest(m_hangoutId, "kick", identity));
}

// An empty duration is handed on as empty and not turned into a number here.
void HangoutSession::ban(const std::string& identity, std::optional<std::int64_t> minutes) {
    act("Couldn't ban them", sdk::hangoutBanRequest(m_hangoutId, identity, minutes));
}

void HangoutSession::setRole(const std::string& identity, const std::string& role) {
    act("Couldn't change their role", sdk::hangoutRoleRequest(m_hangoutId, identity, role));
}

// The request runs under the caller's token, not m_cancelToken, so a teardown doesn't cancel it.
void HangoutSession::edit(const std::string& title, const std::string& description, CancelToken token,
                          std::function<void(bool)> done) {
    const bool titleChanged = title != m_title;
    const bool descriptionChanged = description != m_description;
    // Nothing to save counts as saved: the caller gets true without a request.
    if (!titleChanged && !descriptionChanged) {
        if (done)
            done(true);
        return;
    }
    // Just the changed fields are filled in. With a new description and the same title, the title
    // goes as nullopt; a description that was cleared goes as an empty string, which differs from
    // nullopt.
    m_api.call<sdk::models::HangoutSuccessResponse>(
        sdk::editHangoutRequest(m_hangoutId, titleChanged ? std::optional(title) : std::nullopt,
                                descriptionChanged ? std::optional(description) : std::nullopt),
        std::move(token), [this, done = std::move(done)](Result<sdk::models::HangoutSuccessResponse> reply) {
            if (!reply) {
                announceNow("Couldn't save: " + reply.error().message);
                if (done)
                    done(false);
                return;
            }
            // The fields take the service's answer, not the typed text, with the title formatted
            // as join() does it. The next edit compares against these values.
            m_title = format::hangoutTitle(reply.value().data.title);
            m_description = reply.value().data.description.value_or("");
            changed.emit();
            if (done)
                done(true);
        });
}

} // namespace sonvela::hangout
