#pragma once
// The library's numbered values and records as the room layer's, for the backend's sources.

#include "hangout/rtc/participant.h"

#include <cstdint>
#include <memory>

namespace sonvela::lkffi {
class TrackPublicationInfo;
class ParticipantInfo;
class RoomEvent;
} // namespace sonvela::lkffi

namespace sonvela::rtc::livekit {

TrackKind kindOf(int kind);
TrackSource sourceOf(int source);
/// The library's reasons beyond the layer's own are an unknown reason.
DisconnectReason reasonOf(int reason);
std::shared_ptr<TrackPublication> publicationOf(const lkffi::TrackPublicationInfo& info);
std::shared_ptr<RemoteParticipant> remoteOf(const lkffi::ParticipantInfo& info);
bool isMicrophone(const TrackPublication& publication);
/// The handle an event nothing reads hands over (a data packet's buffer, a byte or text stream's
/// reader, a data track), else 0.
std::uint64_t unreadHandleOf(const lkffi::RoomEvent& event);

} // namespace sonvela::rtc::livekit
