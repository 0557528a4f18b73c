// People and roles: the records fed by the service's state and memberships and by the room's
// presence, the roster order, the permission tests and the spoken arrivals, departures and moves.

#include "api/api_client.h"
#include "core/json_depth.h"
#include "hangout/session/hangout_session.h"
#include "platform/clock.h"
#include "sdk/models/hangout.h"
#include "sdk/models/hangout_lists.h"
#include "sdk/requests/hangout_requests.h"
#include "text/voxlet_text.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>

namespace sonvela::hangout {
namespace {

constexpr auto kLeaveGrace = std::chrono::seconds(2);
constexpr auto kJoinLeaveSoundGap = std::chrono::milliseconds(1200);
constexpr auto kSpeakingWindow = std::chrono::seconds(2);
constexpr std::size_t kOwnMuteAsksKept = 8;

int rosterGroup(const HangoutPerson& p) {
    if (p.isOwner)
        return 0;
    if (p.onStage)
        return 1;
    if (p.handRaised)
        return 2;
    return 3;
}

} // namespace

int roleRank(const HangoutPerson& person) {
    if (person.isOwner || person.role == "owner")
        return 3;
    if (person.role == "admin")
        return 2;
    if (person.role == "mod")
        return 1;
    return 0;
}

std::string personName(const sdk::models::Profile& profile) {
    auto name = format::displayNameOf(profile);
    return name.empty() ? "Someone" : name;
}

namespace {

// The far end's metadata is outside data: a "handRaised" of another type is logged and gives no
// answer, so the update that carries it changes nothing.
std::optional<bool> handRaisedField(const std::string& metadata) {
    if (metadata.empty())
        return false;
    if (!jsonDepthWithin(metadata))
        return false;
    const auto value = nlohmann::json::parse(metadata, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return false;
    const auto it = value.find("handRaised");
    if (it == value.end())
        return false;
    if (!it->is_boolean()) {
        spdlog::warn("hangout: a participant's \"handRaised\" is {}, not a boolean; ignored",
                     it->type_name());
        return std::nullopt;
    }
    return it->get<bool>();
}

} // namespace

bool metadataHandRaised(const std::string& metadata) {
    return handRaisedField(metadata).value_or(false);
}

std::string listText(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

HangoutPerson& HangoutSession::personEntry(const std::string& identity) {
    auto& record = m_people[identity];
    if (record.identity.empty()) {
        record.identity = identity;
        record.isMe = identity == selfId();
        record.isOwner = !m_ownerId.empty() && identity == m_ownerId;
    }
    return record;
}

std::vector<HangoutPerson> HangoutSession::people() const {
    std::vector<HangoutPerson> out;
    for (const auto& [identity, record] : m_people) {
        if (!record.present)
            continue;
        auto copy = record;
        copy.volume = personVolume(identity);
        copy.centred = m_centredPeople.count(identity) > 0;
        if (copy.isMe) {
            copy.onStage = onStage();
            copy.muted = !m_publishing || m_micMuted;
            // The room's word of who speaks comes a moment late: the member's own ends with the mute.
            if (!sendingSound())
                copy.speaking = false;
        }
        out.push_back(std::move(copy));
    }
    std::sort(out.begin(), out.end(), [](const HangoutPerson& a, const HangoutPerson& b) {
        const int ga = rosterGroup(a), gb = rosterGroup(b);
        if (ga != gb)
            return ga < gb;
        return a.name < b.name;
    });
    return out;
}

const HangoutPerson* HangoutSession::person(const std::string& identity) const {
    const auto it = m_people.find(identity);
    return it == m_people.end() ? nullptr : &it->second;
}

bool HangoutSession::onStage() const {
    const auto* me = person(selfId());
    return me && (me->onStage || me->isOwner || me->role == "owner" || me->role == "admin");
}

bool HangoutSession::sendingSound() const {
    return m_publishing && (!m_micMuted || m_send->isSending());
}

bool HangoutSession::handRaised() const {
    const auto* me = person(selfId());
    return me && me->handRaised;
}

bool HangoutSession::isModerator() const {
    const auto* me = person(selfId());
    return me && roleRank(*me) > 0;
}

bool HangoutSession::isOwner() const {
    const auto* me = person(selfId());
    return me && roleRank(*me) == 3;
}

bool HangoutSession::canManageRoles() const {
    const auto* me = person(selfId());
    return me && roleRank(*me) > 1;
}

bool HangoutSession::canModerate(const HangoutPerson& target) const {
    const auto* me = person(selfId());
    if (!me || target.isMe)
        return false;
    const int mine = roleRank(*me);
    return mine > 0 && roleRank(target) < mine;
}

bool HangoutSession::canBan(const HangoutPerson& target) const {
    const auto* me = person(selfId());
    if (!me || target.isMe || target.isOwner)
        return false;
    const int mine = roleRank(*me);
    return mine >= 2 && roleRank(target) < mine;
}

void HangoutSession::applyParticipant(const sdk::models::HangoutParticipant& participant) {
    auto& record = personEntry(participant.profile.id);
    record.name = personName(participant.profile);
    record.avatarUrl = participant.profile.avatar_url.value_or("");
    record.onStage = participant.is_speaker;
    record.handRaised = participant.hand_state == "raised";
}

void HangoutSession::checkPublishing() {
    if (m_state == HangoutState::Connected && onStage() && !m_publishing)
        takeTheStage(true, true);
}

void HangoutSession::loadState() {
    m_api.call<sdk::models::ListHangoutStateResponse>(
        sdk::hangoutStateRequest(m_hangoutId), m_cancelToken,
        [this](Result<sdk::models::ListHangoutStateResponse> reply) {
            if (!reply) {
                // Without it the room shows who is here, but not who is on the stage or has a hand up.
                spdlog::warn("hangout: the state of {} couldn't be read ({} {})", m_hangoutId,
                             reply.error().status, reply.error().code);
                if (!m_stateUnreadSaid)
                    announce("Couldn't read who is on the stage: " + reply.error().message);
                m_stateUnreadSaid = true;
                return;
            }
            m_stateUnreadSaid = false;
            for (const auto& participant : reply.value().data.participants)
                applyParticipant(participant);
            checkPublishing();
            changed.emit();
        });
}

void HangoutSession::loadMemberships() {
    m_api.call<sdk::models::ListMembershipsResponse>(
        sdk::hangoutMembershipsRequest(m_hangoutId), m_cancelToken,
        [this](Result<sdk::models::ListMembershipsResponse> reply) {
            if (!reply)
                return;
            for (const auto& membership : reply.value().data.memberships) {
                auto& record = personEntry(membership.profile_id);
                record.role = membership.role;
                if (record.name.empty())
                    record.name = personName(membership.profile);
                if (record.avatarUrl.empty())
                    record.avatarUrl = membership.profile.avatar_url.value_or("");
            }
            checkPublishing();
            changed.emit();
        });
}

void HangoutSession::onPersonJoined(const RtcPerson& person, bool alreadyHere) {
    // Only a comeback within the grace undoes the leave. One after it, before a tick has ended the
    // grace, finds the leave still waiting: it is said first, and this is an arrival like any other.
    bool back = false;
    if (const auto leaving = m_leaving.find(person.identity); leaving != m_leaving.end()) {
        back = now() < leaving->second;
        m_leaving.erase(leaving);
        if (!back)
            announceLeft(person.identity);
    }
    spdlog::info("hangout: {} {} ({})", person.identity,
                 back          ? "back"
                 : alreadyHere ? "already here"
                               : "joined",
                 !person.hasMic    ? "no mic"
                 : person.micMuted ? "mic muted"
                                   : "mic on");
    auto& record = personEntry(person.identity);
    const bool wasPresent = record.present;
    record.present = true;
    if (record.name.empty())
        record.name = person.name.empty() ? person.identity : person.name;
    record.muted = !person.hasMic || person.micMuted;
    record.handRaised = metadataHandRaised(person.metadata);
    if (!wasPresent && !alreadyHere && settled()) {
        const bool stage = record.onStage || record.isOwner;
        playSoundThrottled(stage ? "join-stage" : "join-audience");
        announce(record.name + (stage ? " joined the stage." : " joined the audience."));
    }
    changed.emit();
}

void HangoutSession::onPersonLeft(const std::string& identity) {
    const auto it = m_people.find(identity);
    if (it == m_people.end() || !it->second.present || m_leaving.count(identity))
        return;
    spdlog::info("hangout: {} left", identity);
    it->second.speaking = false;
    m_leaving[identity] = now() + kLeaveGrace;
    if (m_room)
        m_room->detachVoice(identity);
    stage().removeVoice(identity);
    changed.emit();
}

void HangoutSession::announceLeft(const std::string& identity) {
    const auto it = m_people.find(identity);
    if (it == m_people.end() || !it->second.present)
        return;
    auto& record = it->second;
    record.present = false;
    if (settled()) {
        const bool stage = record.onStage || record.isOwner;
        playSoundThrottled(stage ? "leave-stage" : "leave-audience");
        announce(record.name + (stage ? " left the stage." : " left the audience."));
    }
    changed.emit();
}

void HangoutSession::playSoundThrottled(const std::string& name) {
    const auto at = now();
    if (at - m_lastJoinLeaveSoundAt < kJoinLeaveSoundGap && m_lastJoinLeaveSoundAt != TimePoint{})
        return;
    m_lastJoinLeaveSoundAt = at;
    playSound(name);
}

void HangoutSession::onMetadataChanged(const std::string& identity, const std::string& metadata) {
    const auto field = handRaisedField(metadata);
    if (!field)
        return;
    auto& record = personEntry(identity);
    const bool raised = *field;
    if (raised && !record.handRaised)
        announceRaisedHand(record);
    record.handRaised = raised;
    changed.emit();
}

// Said once per raise, by whichever comes first of the room's metadata and the service's event: the
// second finds the hand already up.
void HangoutSession::announceRaisedHand(const HangoutPerson& record) {
    if (!record.onStage && !record.isMe && settled())
        announce(record.name + " raised their hand.");
}

void HangoutSession::onMuteChanged(const std::string& identity, bool muted) {
    spdlog::info("hangout: {} mic {}", identity, muted ? "muted" : "on");
    personEntry(identity).muted = muted;
    changed.emit();
}

void HangoutSession::askedOwnTrack(bool muted, bool publish) {
    // A new track answers only for itself: word of the one before it is never its echo.
    if (publish)
        m_ownMuteAsks.clear();
    m_ownMuteAsks.push_back(muted);
    // A room that never echoes would keep them all; a word is answered long before this many more.
    if (m_ownMuteAsks.size() > kOwnMuteAsksKept)
        m_ownMuteAsks.pop_front();
}

// The room also reports the mutes the session asked for, late at times (a publish's muted track is
// told after the member may have unmuted it). A word is the echo of the oldest ask still unanswered
// that carries it, which also answers every ask before it; a word that answers no ask came from
// outside (a moderator's mute) however soon after the member's own.
void HangoutSession::onOwnTrackMuted(bool muted) {
    spdlog::info("hangout: own microphone track {}", muted ? "muted" : "unmuted");
    if (const auto echo = std::find(m_ownMuteAsks.begin(), m_ownMuteAsks.end(), muted);
        echo != m_ownMuteAsks.end()) {
        m_ownMuteAsks.erase(m_ownMuteAsks.begin(), echo + 1);
        return;
    }
    const bool asked = m_lastTrackMuted.value_or(m_micMuted && !m_send->isSending());
    if (!m_publishing || !m_room || asked == muted)
        return;
    if (!muted) {
        // Unmuted from outside while the member has it muted: muted again, as the member left it.
        m_room->setMicMuted(true);
        askedOwnTrack(true, false);
        return;
    }
    m_lastTrackMuted = true;
    m_micMuted = true;
    m_send->micMuted.store(true);
    pauseQuietCapture();
    announce("Your microphone was muted by the hangout: Control Shift M to talk.");
    changed.emit();
}

void HangoutSession::onActiveSpeakers(const std::vector<std::string>& identities) {
    // While no sound comes nobody is heard, whatever the room's last word on speakers was.
    for (auto& [identity, record] : m_people)
        record.speaking =
            !m_soundStopped && std::find(identities.begin(), identities.end(), identity) != identities.end();
    changed.emit();
}

void HangoutSession::announceStageMove(const std::string& identity, bool toStage) {
    auto& record = personEntry(identity);
    record.onStage = toStage;
    if (record.isMe) {
        if (toStage) {
            // Said as it is: a microphone already published keeps its mute, one still to open
            // opens muted, or as the member left it when a rejoin brings it back. Said once a join:
            // the service's word may come after the join's own (an owner is on the stage from the
            // start).
            const bool muted = m_publishing ? m_micMuted : m_muteBeforeRejoin.value_or(true);
            if (!m_micStateSaid)
                announce(micStateText("You moved to the stage. ", muted));
            m_micStateSaid = true;
            if (m_state == HangoutState::Connected && !m_publishing)
                startPublishing(true);
        } else {
            announce("You moved to the audience.");
            stopPublishing();
            // Back on the stage later, the microphone starts muted again, and that is said again.
            m_muteBeforeRejoin.reset();
            m_micStateSaid = false;
        }
        return;
    }
    if (settled())
        announce(record.name + (toStage ? " moved to the stage." : " moved to the audience."));
}

std::string HangoutSession::speakingText() const {
    const auto at = now();
    std::vector<std::string> names;
    for (const auto& p : people()) {
        bool speaks = p.speaking;
        if (!speaks) {
            TimePoint heard{};
            if (p.isMe) {
                if (m_room && sendingSound())
                    heard = m_room->lastMicSound();
            } else if (auto voice = m_soundStopped ? nullptr : stage().voice(p.identity)) {
                heard = TimePoint(std::chrono::nanoseconds(voice->lastHeard.load()));
            }
            speaks = heard != TimePoint{} && at - heard < kSpeakingWindow;
        }
        if (speaks)
            names.push_back(p.isMe ? "You" : p.name);
    }
    if (names.empty())
        return "Nobody is speaking";
    if (names.size() == 1)
        return names[0] + (names[0] == "You" ? " are speaking" : " is speaking");
    return listText(names) + " are speaking";
}

} // namespace sonvela::hangout
