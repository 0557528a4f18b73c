/*
 * Subscribes a plain two-text callback to one event type among the service's events.
 */
#include "realtime/audio_status.h"

#include "realtime/live_events.h"
#include "realtime/realtime_service.h"

namespace sonvela::realtime {

Connection forwardAudioStatus(RealtimeService& service,
                              std::function<void(const std::string&, const std::string&)> notify) {
    // The lambda takes ownership of `notify` because it outlives this call's parameter.
    return on<AudioStatusEvent>(service.events, [notify = std::move(notify)](const AudioStatusEvent& event) {
        notify(event.audioFileId, event.status);
    });
}

} // namespace sonvela::realtime
