/*
 * Turns the library's numbers and protobuf records into the room layer's enums and objects. kindOf
 * goes by the library's named constants, while sourceOf and reasonOf keep the number and only
 * check its range, so those two enums must stay numbered as the library's are.
 */
#include "hangout/rtc/livekit_values.h"

#include "livekit_ffi.pb.h"

namespace sonvela::rtc::livekit {

TrackKind kindOf(int kind) {
    return kind == lkffi::KIND_AUDIO   ? TrackKind::Audio
           : kind == lkffi::KIND_VIDEO ? TrackKind::Video
                                       : TrackKind::Unknown;
}

// The last enumerator is the upper bound: 4 gives ScreenShareAudio, 5 or -1 gives Unknown. A
// source added behind it needs the bound moved.
TrackSource sourceOf(int source) {
    return source >= 0 && source <= static_cast<int>(TrackSource::ScreenShareAudio)
               ? static_cast<TrackSource>(source)
               : TrackSource::Unknown;
}

DisconnectReason reasonOf(int reason) {
    return reason >= 0 && reason <= static_cast<int>(DisconnectReason::RoomClosed)
               ? static_cast<DisconnectReason>(reason)
               : DisconnectReason::Unknown;
}

// Copies the record as it is now; a later mute has to be set on the object.
std::shared_ptr<TrackPublication> publicationOf(const lkffi::TrackPublicationInfo& info) {
    return std::make_shared<TrackPublication>(info.sid(), info.name(), kindOf(info.kind()),
                                              sourceOf(info.source()), info.muted());
}

std::shared_ptr<RemoteParticipant> remoteOf(const lkffi::ParticipantInfo& info) {
    return std::make_shared<RemoteParticipant>(info.identity(), info.name(), info.metadata());
}

bool isMicrophone(const TrackPublication& publication) {
    return publication.kind() == static_cast<int>(TrackKind::Audio) &&
           publication.source() == static_cast<int>(TrackSource::Microphone);
}

// An unset protobuf submessage reads as its default, so a data packet without a user part gives 0
// as well.
std::uint64_t unreadHandleOf(const lkffi::RoomEvent& event) {
    switch (event.message_case()) {
    case lkffi::RoomEvent::kDataPacketReceived:
        return event.data_packet_received().user().data().handle().id();
    case lkffi::RoomEvent::kByteStreamOpened:
        return event.byte_stream_opened().reader().handle().id();
    case lkffi::RoomEvent::kTextStreamOpened:
        return event.text_stream_opened().reader().handle().id();
    case lkffi::RoomEvent::kDataTrackPublished:
        return event.data_track_published().track().handle().id();
    default:
        return 0;
    }
}

} // namespace sonvela::rtc::livekit
